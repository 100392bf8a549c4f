#include "dock_service/wake_check.h"

#include <objbase.h>
#include <oleauto.h>
#include <wbemidl.h>

#include "dock_service/dock_functions.h"
#include "dock_service/port_devices.h"
#include "dockdev/dock_dev_list.h"
#include "dockdev/dock_devices.h"
#include "process_local.h"

namespace {

const long kFetchTimeoutMs = 2000;
const int kInstanceNameSize = 260;

// Authentication settings the WDM classes need: they impersonate their caller.
const DWORD kAuthnWinNt = 10;
const DWORD kAuthzNone = 0;
const DWORD kAuthnLevelConnect = 3;
const DWORD kImpLevelImpersonate = 3;
const DWORD kNoCapabilities = 0;

// The WMI objects of one run; each is released when it was obtained. The run releases them before
// it leaves COM; the destructor only acts for a run that its process's end cut short.
struct WmiSession {
  IWbemLocator* locator;
  IWbemServices* services;
  IEnumWbemClassObject* instances;
  ~WmiSession();
};

void ReleaseSession(WmiSession* session) {
  if (session->instances) session->instances->Release();
  if (session->services) session->services->Release();
  if (session->locator) session->locator->Release();
  session->instances = NULL;
  session->services = NULL;
  session->locator = NULL;
}

WmiSession::~WmiSession() { ReleaseSession(this); }

BOOL SetImpersonatingBlanket(IWbemServices* services) {
  IClientSecurity* security = NULL;
  if (FAILED(services->QueryInterface(IID_IClientSecurity, reinterpret_cast<void**>(&security)))) return FALSE;
  const HRESULT set = security->SetBlanket(services, kAuthnWinNt, kAuthzNone, NULL, kAuthnLevelConnect,
                                           kImpLevelImpersonate, NULL, kNoCapabilities);
  security->Release();
  return SUCCEEDED(set);
}

// Connects to "Root\Wmi" and opens an enumeration of the wake settings; FALSE on any failure.
BOOL OpenWakeEnumeration(WmiSession* session) {
  if (FAILED(CoCreateInstance(CLSID_WbemLocator, NULL, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                              reinterpret_cast<void**>(&session->locator))))
    return FALSE;
  BSTR name_space = SysAllocString(WSTR("Root\\Wmi"));
  const HRESULT connected =
      name_space ? session->locator->ConnectServer(name_space, NULL, NULL, NULL, 0, NULL, NULL, &session->services)
                 : E_OUTOFMEMORY;
  SysFreeString(name_space);
  if (FAILED(connected) || !session->services) return FALSE;
  if (!SetImpersonatingBlanket(session->services)) return FALSE;
  BSTR class_name = SysAllocString(WSTR("MSPower_DeviceWakeEnable"));
  const HRESULT opened =
      class_name ? session->services->CreateInstanceEnum(class_name, 0, NULL, &session->instances) : E_OUTOFMEMORY;
  SysFreeString(class_name);
  return SUCCEEDED(opened) && session->instances;
}

// Reads "InstanceName" as ANSI into `name`. -1: the read failed, which ends the enumeration;
// 0: not a string; 1: read.
int ReadInstanceName(IWbemClassObject* instance, LPSTR name) {
  VARIANT value;
  VariantInit(&value);
  if (FAILED(instance->Get(WSTR("InstanceName"), 0, &value, NULL, NULL))) return -1;
  int read = 0;
  if (value.vt == VT_BSTR && value.bstrVal) {
    name[0] = '\0';
    if (WideCharToMultiByte(CP_ACP, 0, value.bstrVal, -1, name, kInstanceNameSize, NULL, NULL) == 0)
      name[kInstanceNameSize - 1] = '\0';  // too long: keep what fitted
    read = 1;
  }
  VariantClear(&value);
  return read;
}

BOOL IsWakeEnabled(IWbemClassObject* instance) {
  VARIANT value;
  VariantInit(&value);
  if (FAILED(instance->Get(WSTR("Enable"), 0, &value, NULL, NULL))) return FALSE;
  const BOOL enabled = value.vt == VT_BOOL && value.boolVal == VARIANT_TRUE;
  VariantClear(&value);
  return enabled;
}

// Puts the name of every instance enabled for wake in front of `list`.
void CollectWakeEnabled(IEnumWbemClassObject* instances, LPSTR* list) {
  for (;;) {
    IWbemClassObject* instance = NULL;
    ULONG returned = 0;
    const HRESULT fetched = instances->Next(kFetchTimeoutMs, 1, &instance, &returned);
    if (FAILED(fetched) || returned == 0 || !instance) break;
    CHAR name[kInstanceNameSize];
    const int read = ReadInstanceName(instance, name);
    if (read == 1 && IsWakeEnabled(instance)) PushFrontMultiString(list, name);
    instance->Release();
    if (read < 0) break;
  }
}

DWORD FindListedDockDevice(LPCSTR list) {
  if (!list || !list[0]) return 0;
  const DWORD below_pci = FindWakeDeviceBelowDockPci(list);
  if (below_pci) return below_pci;
  return FindWakeDeviceOnPorts(list);
}

}  // namespace

DWORD WINAPI HasWakeEnabledDockDevice(LPVOID) {
  const HRESULT com = CoInitialize(NULL);
  BuildDockDeviceLists();
  WmiSession session = {NULL, NULL, NULL};
  DWORD result = 0;
  if (OpenWakeEnumeration(&session)) {
    LPSTR list = NewMultiString();
    if (list) {
      CollectWakeEnabled(session.instances, &list);
      result = FindListedDockDevice(list);
      FreeMultiString(list);
    }
  }
  ReleaseSession(&session);
  if (SUCCEEDED(com)) CoUninitialize();
  FreeDockDeviceLists();
  return result;
}
