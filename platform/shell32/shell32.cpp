// shell32: the DLL image, its class factory for the shell link class, and the shell's GUIDs.
#include <objbase.h>
#include <shlobj.h>

#include "shell32/shell32_image.h"
#include "shell32/shell_link.h"

extern "C" {

const CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IShellLinkA = {0x000214EE, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

}  // extern "C"

namespace ambrix {

namespace {

class ShellLinkFactory final : public IClassFactory, private ComObject {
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
    IShellLinkA* link = new shell32::ShellLink;
    const HRESULT hr = link->QueryInterface(riid, ppvObject);
    link->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != CLSID_ShellLink) return CLASS_E_CLASSNOTAVAILABLE;
  IClassFactory* factory = new ShellLinkFactory;
  const HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

// Links handed out may outlive their creator's last call into the DLL, so it stays loaded.
HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }

}  // namespace

Image shell32_image() {
  Image image;
  image.path = kShell32Path;
  image.is_dll = true;
  image.exports = {
      {"DllCanUnloadNow", 0, reinterpret_cast<FARPROC>(&DllCanUnloadNow)},
      {"DllGetClassObject", 0, reinterpret_cast<FARPROC>(&DllGetClassObject)},
      {"SHGetFolderPathA", 0, reinterpret_cast<FARPROC>(&SHGetFolderPathA)},
      {"SHGetPathFromIDListA", 0, reinterpret_cast<FARPROC>(&SHGetPathFromIDListA)},
      {"SHGetSpecialFolderLocation", 0, reinterpret_cast<FARPROC>(&SHGetSpecialFolderLocation)},
      {"SHGetSpecialFolderPathA", 0, reinterpret_cast<FARPROC>(&SHGetSpecialFolderPathA)},
  };
  return image;
}

}  // namespace ambrix
