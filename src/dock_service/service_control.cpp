#include "dock_service/service_control.h"

#include <new>

#include "dock_service/control_window.h"
#include "dock_service/device_classes.h"
#include "dock_service/dock_functions.h"
#include "dock_service/port_devices.h"
#include "dock_service/resource.h"
#include "dock_service/session_processes.h"
#include "dockdev/dock_dev_list.h"
#include "dockdev/dock_devices.h"
#include "dockdev/pci_root_bus.h"
#include "process_local.h"
#include "shared/control_driver.h"
#include "shared/names.h"

namespace {

ProcessLocal<ServiceProcess> state(ServiceProcess{NULL, SW_SHOWNORMAL, NULL, NULL, NULL, NULL, 0, FALSE, FALSE});

// The control window's class icon.
const WORD kServiceIcon = 200;

// The control driver: the device and driver service whose presence the service requires, and the
// device that answers register calls.
const char kControlDriverService[] = "KORVG";

// Every status report differs only in its state and check point.
void ReportStatus(DWORD current_state, DWORD check_point) {
  ServiceProcess& service = Service();
  SERVICE_STATUS status;
  ZeroMemory(&status, sizeof(status));
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS;
  status.dwCurrentState = current_state;
  status.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
  status.dwWin32ExitCode = 0;
  status.dwServiceSpecificExitCode = 0;
  status.dwCheckPoint = check_point;
  status.dwWaitHint = 3000;
  service.last_state = current_state;
  SetServiceStatus(service.status_handle, &status);
}

// Asks the control window to close without waiting for it: the window thread may be busy with a
// dock operation and handles the request when it returns to its message loop.
void CloseControlWindow() {
  HWND window = Service().control_window;
  if (window) SendNotifyMessageA(window, WM_CLOSE, 0, 0);
}

void SetStopEvent() {
  HANDLE stop = Service().stop_event;
  if (stop) SetEvent(stop);
}

void WINAPI ControlHandler(DWORD control) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
      ReportStatus(SERVICE_STOP_PENDING, 2);
      CloseControlWindow();
      SetStopEvent();
      break;
    case SERVICE_CONTROL_INTERROGATE:
      ReportStatus(Service().last_state, 0);
      break;
    case SERVICE_CONTROL_SHUTDOWN:
      CloseControlWindow();
      SetStopEvent();
      break;
    default:
      break;
  }
}

// Runs on a pool thread once the service main routine has finished.
VOID CALLBACK ReportStopped(PVOID, BOOLEAN) {
  ServiceProcess& service = Service();
  if (!service.running) return;
  ReportStatus(SERVICE_STOPPED, 0);
  service.running = FALSE;
}

void WINAPI ServiceMain(DWORD, LPSTR*) {
  ServiceProcess& service = Service();
  service.status_handle = RegisterServiceCtrlHandlerA(QXESRV_SERVICE_NAME, ControlHandler);
  if (!service.status_handle) return;
  service.running = TRUE;
  ReportStatus(SERVICE_START_PENDING, 0);
  service.stop_event = CreateEventA(NULL, FALSE, FALSE, NULL);
  if (service.stop_event) {
    ReportStatus(SERVICE_START_PENDING, 1);
    HANDLE thread = CreateThread(NULL, 0, ControlThread, NULL, 0, NULL);
    if (thread) {
      ReportStatus(SERVICE_RUNNING, 0);
      WaitForSingleObject(service.stop_event, INFINITE);
      // The control thread may be deep in a dock operation: keep the manager informed every
      // 100 ms and keep asking the window to close until the thread has ended.
      DWORD check_point = 3;
      for (;;) {
        const DWORD waited = WaitForSingleObject(thread, 100);
        CloseControlWindow();
        ReportStatus(SERVICE_STOP_PENDING, check_point++);
        if (waited != WAIT_TIMEOUT) break;
      }
      DWORD exit_code = 0;
      GetExitCodeThread(thread, &exit_code);
      CloseHandle(thread);
    }
    HANDLE stop = service.stop_event;
    service.stop_event = NULL;
    CloseHandle(stop);
  }
  SetEvent(service.stopped_report_event);
}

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

// A register-call request: open, read or write the item, close. Only a register session this
// request opened itself is closed, so that another program's open session survives. Returns the
// answer of the read or write in `out`; 0 when the device or the call failed.
BOOL RegisterCallRequest(DWORD call, DWORD value, DWORD out[6]) {
  HANDLE device = CreateFileA(KORVD_DEVICE, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (device == INVALID_HANDLE_VALUE) return FALSE;
  DWORD opened[6];
  const BOOL open_ok = RegisterCall(device, REGISTER_OPEN, REGISTER_ITEM_DOCKING_SERVICE, 0, opened);
  const BOOL ok = RegisterCall(device, call, REGISTER_ITEM_DOCKING_SERVICE, value, out);
  if (open_ok && LOWORD(opened[0]) == REGISTER_STATUS_OPENED) {
    DWORD closed[6];
    RegisterCall(device, REGISTER_CLOSE, REGISTER_ITEM_DOCKING_SERVICE, 0, closed);
  }
  CloseHandle(device);
  return ok;
}

BOOL DockingServiceSwitchOn() {
  DWORD out[6];
  if (!RegisterCallRequest(REGISTER_READ, 0, out)) return FALSE;
  return (out[0] & 0xFF00) == 0 && LOWORD(out[2]) != 0;
}

void TurnDockingServiceSwitchOn() {
  DWORD out[6];
  RegisterCallRequest(REGISTER_WRITE, 1, out);
}

template <class T>
void DestroyObject(T*& object) {
  delete object;
  object = NULL;
}

// The device objects go in a fixed order: the IEEE 1394 driver handle first, then the dock
// device list, which the others were built from.
void DestroyDeviceObjects() {
  DockDeviceState& dock = DockDevices();
  DeviceClassState& classes = DeviceClasses();
  if (classes.ieee1394_ports) classes.ieee1394_ports->Close1394Driver();
  DestroyObject(dock.dock_dev_list);
  DestroyObject(dock.pci_root_bus);
  DestroyObject(classes.ieee1394_ports);
  DestroyObject(classes.parallel);
  DestroyObject(classes.dock_pci);
  DestroyObject(classes.usb_ports);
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

ServiceProcess& Service() { return state.get(); }

void RunService() {
  ServiceProcess& service = Service();
  service.show_command = SW_HIDE;
  service.stopped_report_event = CreateEventA(NULL, FALSE, FALSE, NULL);
  if (!service.stopped_report_event) return;
  HANDLE wait = NULL;
  if (RegisterWaitForSingleObject(&wait, service.stopped_report_event, ReportStopped, NULL, INFINITE,
                                  WT_EXECUTEDEFAULT)) {
    CHAR name[] = QXESRV_SERVICE_NAME;
    SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {NULL, NULL}};
    StartServiceCtrlDispatcherA(table);
    UnregisterWaitEx(wait, NULL);
  }
  CloseHandle(service.stopped_report_event);
  service.stopped_report_event = NULL;
}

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
  DockDeviceState& dock = DockDevices();
  if (!dock.dock_dev_list) dock.dock_dev_list = new (std::nothrow) CDockDevList;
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

void StopServiceFromInside() {
  HWND window = Service().control_window;
  if (window) PostMessageA(window, WM_CLOSE, 0, 0);
  SetStopEvent();
}
