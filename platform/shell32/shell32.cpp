// shell32: the DLL image, its class factory for the shell link class, and the shell's GUIDs.
#include <objbase.h>
#include <shlobj.h>

#include "ole32/class_factory.h"
#include "shell32/control_panel.h"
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

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return SingleClassFactory<shell32::ShellLink, IShellLinkA>::get_class_object(rclsid, CLSID_ShellLink, riid, ppv);
}

// Links handed out may outlive their creator's last call into the DLL, so it stays loaded.
HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }

}  // namespace

Image shell32_image() {
  Image image;
  image.path = kShell32Path;
  image.is_dll = true;
  image.exports = {
      {"Control_RunDLL", 0, reinterpret_cast<FARPROC>(&control_panel::Control_RunDLL)},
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
