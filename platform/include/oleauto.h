// OLE Automation helpers: BSTR allocation and VARIANT lifetime.
#pragma once

#include "oaidl.h"

#define WINOLEAUTAPI STDAPI
#define WINOLEAUTAPI_(type) STDAPI_(type)

// A new BSTR holding `psz` up to its terminator; NULL for a NULL string or when out of memory.
WINOLEAUTAPI_(BSTR) SysAllocString(const OLECHAR* psz);
// A new BSTR of `ui` characters copied from `strIn` (left zeroed when strIn is NULL).
WINOLEAUTAPI_(BSTR) SysAllocStringLen(const OLECHAR* strIn, UINT ui);
WINOLEAUTAPI_(void) SysFreeString(BSTR bstrString);
WINOLEAUTAPI_(UINT) SysStringLen(BSTR pbstr);
WINOLEAUTAPI_(UINT) SysStringByteLen(BSTR bstr);

WINOLEAUTAPI_(void) VariantInit(VARIANTARG* pvarg);
// Frees what the variant owns (a BSTR, an interface reference) and leaves it VT_EMPTY.
WINOLEAUTAPI VariantClear(VARIANTARG* pvarg);
WINOLEAUTAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
