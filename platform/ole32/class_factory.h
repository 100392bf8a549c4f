// The class object of an in-process DLL that serves one class: DllGetClassObject hands out a
// SingleClassFactory, whose CreateInstance makes a new object and asks it for the interface the
// caller wants. `Product` is the object's class and `Interface` one of its COM interfaces.
#pragma once

#include <objbase.h>

#include "ole32/com_object.h"

namespace ambrix {

template <class Product, class Interface>
class SingleClassFactory final : public IClassFactory, private ComObject {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return query(riid, ppv, {{&IID_IClassFactory, static_cast<IClassFactory*>(this)}});
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return add_ref(); }
  ULONG STDMETHODCALLTYPE Release() override { return release(); }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    Interface* object = new Product;
    const HRESULT hr = object->QueryInterface(riid, ppvObject);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

  // The body of a one-class DLL's DllGetClassObject.
  static HRESULT get_class_object(REFCLSID rclsid, REFCLSID served, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (rclsid != served) return CLASS_E_CLASSNOTAVAILABLE;
    IClassFactory* factory = new SingleClassFactory;
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
  }
};

}  // namespace ambrix
