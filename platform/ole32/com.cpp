// ole32: apartments, in-process object creation, task memory and proxy security.
#include <objbase.h>
#include <windows.h>

#include <cstdlib>

#include "machine/api.h"
#include "ole32/com_runtime.h"

using namespace ambrix;

namespace {

using DllGetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID rclsid, REFIID riid, LPVOID* ppv);

ComRuntime& runtime(Thread& self) { return self.machine().extension<ComRuntime>(); }

// The class's DLL loaded into the calling process (once; COM keeps it loaded).
HMODULE load_server(Thread& self, const std::string& dll_path) {
  ComRuntime& com = runtime(self);
  if (HMODULE loaded = com.loaded_server(self.process().id(), dll_path)) return loaded;
  HMODULE module = LoadLibraryA(dll_path.c_str());
  if (module) com.set_loaded_server(self.process().id(), dll_path, module);
  return module;
}

HRESULT get_class_object(Thread& self, REFCLSID rclsid, DWORD context, REFIID riid, LPVOID* ppv) {
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  const std::string* dll_path = runtime(self).inproc_server(rclsid);
  if (!dll_path || !self.machine().find_image(*dll_path)) return REGDB_E_CLASSNOTREG;
  HMODULE module = load_server(self, *dll_path);
  if (!module) return CO_E_DLLNOTFOUND;
  auto entry = reinterpret_cast<DllGetClassObjectFn>(GetProcAddress(module, "DllGetClassObject"));
  if (!entry) return CO_E_ERRORINDLL;
  return entry(rclsid, riid, ppv);
}

}  // namespace

extern "C" {

HRESULT STDAPICALLTYPE CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
  Thread* self = api_enter();
  if (!self) return E_UNEXPECTED;
  if (pvReserved) return E_INVALIDARG;
  return runtime(*self).initialize(*self, (dwCoInit & COINIT_APARTMENTTHREADED) == 0);
}

HRESULT STDAPICALLTYPE CoInitialize(LPVOID pvReserved) {
  return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

void STDAPICALLTYPE CoUninitialize(void) {
  Thread* self = api_enter();
  if (!self) return;
  runtime(*self).uninitialize(*self);
}

HRESULT STDAPICALLTYPE CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid,
                                        LPVOID* ppv) {
  Thread* self = api_enter();
  if (!self) return E_UNEXPECTED;
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (!runtime(*self).initialized(*self)) return CO_E_NOTINITIALIZED;
  return get_class_object(*self, rclsid, dwClsContext, riid, ppv);
}

HRESULT STDAPICALLTYPE CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                                        LPVOID* ppv) {
  Thread* self = api_enter();
  if (!self) return E_UNEXPECTED;
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (ambrix::injected_fault("CoCreateInstance", ERROR_NOT_ENOUGH_MEMORY)) return E_OUTOFMEMORY;
  if (!runtime(*self).initialized(*self)) return CO_E_NOTINITIALIZED;
  IClassFactory* factory = nullptr;
  HRESULT hr = get_class_object(*self, rclsid, dwClsContext, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  factory->Release();
  return hr;
}

// Task memory is plain heap memory; the runtime counts the blocks.
LPVOID STDAPICALLTYPE CoTaskMemAlloc(SIZE_T cb) {
  void* block = ProcessHeap::allocate(calling_heap(), cb, false);
  if (ComRuntime* com = ComRuntime::current(); com && block) com->block_allocated();
  return block;
}

LPVOID STDAPICALLTYPE CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
  if (!pv) return CoTaskMemAlloc(cb);
  if (cb == 0) {
    CoTaskMemFree(pv);
    return nullptr;
  }
  return ProcessHeap::reallocate(calling_heap(), pv, cb);
}

void STDAPICALLTYPE CoTaskMemFree(LPVOID pv) {
  if (!pv) return;
  if (ComRuntime* com = ComRuntime::current()) com->block_freed();
  ProcessHeap::free_block(pv);
}

HRESULT STDAPICALLTYPE CoSetProxyBlanket(IUnknown* pProxy, DWORD dwAuthnSvc, DWORD dwAuthzSvc,
                                         OLECHAR* pServerPrincName, DWORD dwAuthnLevel, DWORD dwImpLevel,
                                         RPC_AUTH_IDENTITY_HANDLE pAuthInfo, DWORD dwCapabilities) {
  if (!pProxy) return E_INVALIDARG;
  IClientSecurity* security = nullptr;
  HRESULT hr = pProxy->QueryInterface(IID_IClientSecurity, reinterpret_cast<void**>(&security));
  if (FAILED(hr)) return hr;
  hr = security->SetBlanket(pProxy, dwAuthnSvc, dwAuthzSvc, pServerPrincName, dwAuthnLevel, dwImpLevel, pAuthInfo,
                            dwCapabilities);
  security->Release();
  return hr;
}

}  // extern "C"
