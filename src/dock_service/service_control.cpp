#include "dock_service/service_control.h"

#include "process_local.h"

namespace {
ProcessLocal<ServiceProcess> state(ServiceProcess{NULL, SW_SHOWNORMAL, NULL, NULL, NULL, NULL, 0, FALSE, FALSE});
}

ServiceProcess& Service() { return state.get(); }
void RunService() {}
DWORD WINAPI ControlThread(LPVOID) { return 0; }
void StopServiceFromInside() {}
