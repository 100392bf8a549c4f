// wbemprox: the DLL that serves the WMI locator class, and the GUIDs of the WMI interfaces.
#include <wbemcli.h>

#include "ole32/class_factory.h"
#include "wbem/wbem_objects.h"
#include "wbem/wbemprox_image.h"

extern "C" {

const CLSID CLSID_WbemLocator = {0x4590F811, 0x1D3A, 0x11D0, {0x89, 0x1F, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
const IID IID_IWbemLocator = {0xDC12A687, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
const IID IID_IWbemServices = {0x9556DC99, 0x828C, 0x11CF, {0xA3, 0x7E, 0x00, 0xAA, 0x00, 0x32, 0x40, 0xC7}};
const IID IID_IWbemClassObject = {0xDC12A681, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
const IID IID_IEnumWbemClassObject = {0x027947E1, 0xD731, 0x11CE, {0xA3, 0x57, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
const IID IID_IWbemContext = {0x44ACA674, 0xE8FC, 0x11D0, {0xA0, 0x7C, 0x00, 0xC0, 0x4F, 0xB6, 0x88, 0x20}};
const IID IID_IWbemCallResult = {0x44ACA675, 0xE8FC, 0x11D0, {0xA0, 0x7C, 0x00, 0xC0, 0x4F, 0xB6, 0x88, 0x20}};
const IID IID_IWbemObjectSink = {0x7C857801, 0x7381, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
const IID IID_IWbemQualifierSet = {0xDC12A680, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};

}  // extern "C"

namespace ambrix {

namespace {

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return SingleClassFactory<WbemLocator, IWbemLocator>::get_class_object(rclsid, CLSID_WbemLocator, riid, ppv);
}

// The locator's objects may live on after their creator's last release, so the DLL stays.
HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }

}  // namespace

Image wbemprox_image() {
  Image image;
  image.path = "C:\\WINDOWS\\system32\\wbem\\wbemprox.dll";
  image.is_dll = true;
  image.exports = {
      {"DllCanUnloadNow", 0, reinterpret_cast<FARPROC>(&DllCanUnloadNow)},
      {"DllGetClassObject", 0, reinterpret_cast<FARPROC>(&DllGetClassObject)},
  };
  return image;
}

}  // namespace ambrix
