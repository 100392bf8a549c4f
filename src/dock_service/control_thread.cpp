#include "dock_service/control_thread.h"

#include <new>

#include "dock_service/control_window.h"
#include "dock_service/device_classes.h"
#include "dock_service/dock_functions.h"
#include "dock_service/port_devices.h"
#include "dock_service/register_calls.h"
#include "dock_service/resource.h"
#include "dock_service/service_control.h"
#include "dock_service/session_processes.h"
#include "dockdev/dock_dev_list.h"
#include "dockdev/dock_devices.h"
#include "dockdev/pci_root_bus.h"
#include "shared/control_driver.h"
#include "shared/names.h"

namespace {

// The control window's class icon.
const WORD kServiceIcon = 200;

// The driver service of the control driver, whose presence the service requires.
const char kControlDriverService[] = "KORVG";

BOOL RegisterControlClass(HINSTANCE module) {
  WNDCLASSA window_class;
  ZeroMemory(&window_class, sizeof(window_class));
  window_class.lpfnWndProc = ControlWindowProc;
  window_class.hInstance = module;
  window_class.hIcon = LoadIconA(module, MAKEINTRESOURCEA(kServiceIcon));
  window_class.hCursor = NULL;
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  window_class.lpszMenuName = "";
  window_class.lpszClassName = QXESRV_CLASS;
  return RegisterClassA(&window_class) != 0;
}

// The control driver is present when its driver service runs and its device opens.
BOOL ControlDriverPresent() {
  SC_HANDLE manager = OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT);
  if (!manager) return FALSE;
  BOOL running = FALSE;
  SC_HANDLE driver = OpenServiceA(manager, kControlDriverService, SERVICE_QUERY_STATUS);
  if (driver) {
    SERVICE_STATUS status;
    running = QueryServiceStatus(driver, &status) && status.dwCurrentState == SERVICE_RUNNING;
    CloseServiceHandle(driver);
  }
  CloseServiceHandle(manager);
  if (!running) return FALSE;
  HANDLE device = CreateFileA(KORVG_DEVICE, 0, 0, NULL, OPEN_EXISTING, 0, NULL);
  if (device == INVALID_HANDLE_VALUE) return FALSE;
  CloseHandle(device);
  return TRUE;
}

// The device objects go in a fixed order: the IEEE 1394 driver handle first, then the dock
// device list, which the others were built from.
void DestroyDeviceObjects() {
  if (C1394PortDevices* ieee1394_ports = Ieee1394Ports()) ieee1394_ports->Close1394Driver();
  delete ReplaceDockDevList(NULL);
  delete ReplacePciRootBus(NULL);
  delete ReplaceIeee1394Ports(NULL);
  delete ReplaceParallelPort(NULL);
  delete ReplaceDockPciFunctions(NULL);
  delete ReplaceUsbPorts(NULL);
}

// The window thread owns the device objects. It destroys them in order when its loop ends; this
// also destroys them when the process ends under it, which leaves the loop unfinished.
struct DeviceObjectsOwner {
  ~DeviceObjectsOwner() { DestroyDeviceObjects(); }
};

DWORD FailureExit() {
  SetStopEvent();
  return 0;
}

}  // namespace

DWORD WINAPI ControlThread(LPVOID) {
  ServiceProcess& service = Service();
  HINSTANCE module = service.module ? service.module : GetModuleHandleA(NULL);
  if (!RegisterControlClass(module)) return FailureExit();
  if (!ControlDriverPresent()) {
    ShowSessionMessage(IDS_DRIVER_NOT_WORKING, NULL, MB_ICONHAND);
    return FailureExit();
  }
  if (!DockingServiceSwitchOn()) {
    TurnDockingServiceSwitchOn();
    return FailureExit();
  }
  DeviceObjectsOwner owner;
  if (!DockDevList()) ReplaceDockDevList(new (std::nothrow) CDockDevList);
  service.window_alive = TRUE;
  HWND window = CreateWindowExA(0, QXESRV_CLASS, QXESRV_WINDOW_TITLE, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, module, NULL);
  if (!window) {
    service.window_alive = FALSE;
    DestroyDeviceObjects();
    return FailureExit();
  }
  service.control_window = window;
  ShowWindow(window, service.show_command);
  UpdateWindow(window);
  MSG message;
  ZeroMemory(&message, sizeof(message));
  while (GetMessageA(&message, NULL, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  service.window_alive = FALSE;
  DestroyDeviceObjects();
  return static_cast<DWORD>(message.wParam);
}
