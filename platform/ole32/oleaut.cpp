// oleaut32: BSTR allocation and VARIANT lifetime.
//
// A BSTR points at its first character; the DWORD before it holds the string's length in bytes,
// and a NUL character follows the string. The block starts 8 bytes before the characters so that
// the characters keep the heap's alignment.
#include <oleauto.h>

#include <cstdlib>
#include <cstring>
#include <limits>

#include "machine/api.h"
#include "ole32/com_runtime.h"

using namespace ambrix;

namespace {

constexpr size_t kHeaderBytes = 8;

char* block_of(BSTR bstr) { return reinterpret_cast<char*>(bstr) - kHeaderBytes; }

DWORD byte_length(BSTR bstr) {
  DWORD bytes = 0;
  std::memcpy(&bytes, reinterpret_cast<char*>(bstr) - sizeof(DWORD), sizeof bytes);
  return bytes;
}

size_t string_length(const OLECHAR* text) {
  size_t length = 0;
  while (text[length]) ++length;
  return length;
}

}  // namespace

extern "C" {

BSTR STDAPICALLTYPE SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  // The byte length must fit the DWORD prefix.
  if (ui > (std::numeric_limits<DWORD>::max() - kHeaderBytes) / sizeof(OLECHAR) - 1) return nullptr;
  const DWORD bytes = ui * sizeof(OLECHAR);
  char* block = static_cast<char*>(ProcessHeap::allocate(calling_heap(), kHeaderBytes + bytes + sizeof(OLECHAR), false));
  if (!block) return nullptr;
  std::memcpy(block + kHeaderBytes - sizeof(DWORD), &bytes, sizeof bytes);
  BSTR bstr = reinterpret_cast<BSTR>(block + kHeaderBytes);
  if (strIn)
    std::memcpy(bstr, strIn, bytes);
  else
    std::memset(bstr, 0, bytes);
  bstr[ui] = 0;
  if (ComRuntime* com = ComRuntime::current()) com->block_allocated();
  return bstr;
}

BSTR STDAPICALLTYPE SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  const size_t length = string_length(psz);
  if (length > std::numeric_limits<UINT>::max()) return nullptr;
  return SysAllocStringLen(psz, static_cast<UINT>(length));
}

void STDAPICALLTYPE SysFreeString(BSTR bstrString) {
  if (!bstrString) return;
  if (ComRuntime* com = ComRuntime::current()) com->block_freed();
  ProcessHeap::free_block(block_of(bstrString));
}

UINT STDAPICALLTYPE SysStringByteLen(BSTR bstr) { return bstr ? byte_length(bstr) : 0; }

UINT STDAPICALLTYPE SysStringLen(BSTR pbstr) { return pbstr ? byte_length(pbstr) / sizeof(OLECHAR) : 0; }

void STDAPICALLTYPE VariantInit(VARIANTARG* pvarg) {
  if (!pvarg) return;
  pvarg->vt = VT_EMPTY;
  pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
}

HRESULT STDAPICALLTYPE VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  const VARTYPE vt = pvarg->vt;
  if (vt & VT_BYREF) {
    // A reference owns nothing.
  } else if (vt & VT_ARRAY) {
    return DISP_E_BADVARTYPE;  // no safe arrays on this machine
  } else {
    switch (vt) {
      case VT_BSTR:
        SysFreeString(pvarg->bstrVal);
        break;
      case VT_UNKNOWN:
      case VT_DISPATCH:
        // An IDispatch begins with IUnknown's methods, so both release the same way.
        if (pvarg->punkVal) pvarg->punkVal->Release();
        break;
      case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE:
      case VT_ERROR: case VT_BOOL: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8:
      case VT_INT: case VT_UINT:
        break;
      default:
        return DISP_E_BADVARTYPE;
    }
  }
  VariantInit(pvarg);
  return S_OK;
}

HRESULT STDAPICALLTYPE VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (pvargDest == pvargSrc) return S_OK;
  const HRESULT hr = VariantClear(pvargDest);
  if (FAILED(hr)) return hr;
  VARIANT copy = *pvargSrc;
  if (!(copy.vt & VT_BYREF)) {
    if (copy.vt == VT_BSTR && copy.bstrVal) {
      copy.bstrVal = SysAllocStringLen(copy.bstrVal, SysStringLen(copy.bstrVal));
      if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((copy.vt == VT_UNKNOWN || copy.vt == VT_DISPATCH) && copy.punkVal) {
      copy.punkVal->AddRef();
    }
  }
  *pvargDest = copy;
  return S_OK;
}

}  // extern "C"
