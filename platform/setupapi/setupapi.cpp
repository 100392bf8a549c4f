// setupapi: the eject request, over the configuration manager's device tree.
#include <setupapi.h>
#include <windows.h>

#include "cfgmgr32/removal_request.h"
#include "setupapi/setupapi_image.h"

using namespace ambrix;

extern "C" {

CONFIGRET WINAPI CM_Request_Device_EjectW(DEVINST dnDevInst, PPNP_VETO_TYPE pVetoType, LPWSTR pszVetoName,
                                          ULONG ulNameLength, ULONG ulFlags) {
  return remove_with_veto("CM_Request_Device_EjectW", dnDevInst, pVetoType, pszVetoName, ulNameLength, ulFlags, true);
}

}  // extern "C"

namespace ambrix {

Image setupapi_image() {
  Image image;
  image.path = "C:\\WINDOWS\\system32\\setupapi.dll";
  image.is_dll = true;
  image.exports = {
      {"CM_Request_Device_EjectW", 0, reinterpret_cast<FARPROC>(&CM_Request_Device_EjectW)},
  };
  return image;
}

}  // namespace ambrix
