// The setup program's installation: the chosen features' files from the media folder, the
// services and their parameters, the per-session programs, the keys, the support driver through
// the uninstall helper, the service list the removal reads, and the firmware's docking-service
// switch. Everything goes through the calls a setup on Windows makes; each step is traced.
#include <windows.h>

#include "maker/maker.h"
#include "maker/setup_internal.h"

namespace ambrix::notebook::setup {

namespace {

// One registry DWORD and its default. create_service hands each pair to set_dword_unless_present,
// so the number here counts only where the name is still missing.
struct ParameterValue {
  const char* name;
  DWORD value;
};

// Every value is written, so the services' and the applet's different defaults never meet.
constexpr ParameterValue kDockServiceValues[] = {
    {"EjectAndSleepMode", 1},      {"EnableWarmUndockService", 1}, {"EnableWakeOnCheck", 0},
    {"EnableLPTControl", 1},       {"NotifyUndockComplete", 1},    {"NotifyDockWhenDC", 1},
    {"Enable1394CapCheck", 0},     {"WarningBatteryPercent", 10},  {"LogonStatus", 0},
};

// On a machine where HotEnable was set to 0, installing again leaves it 0, and only names not yet
// present get the numbers below.
constexpr ParameterValue kSwapbayValues[] = {
    {"Enable", 1}, {"HotEnable", 1}, {"WarmEnable", 1}, {"SpFailFlg", 0}, {"DbgMsgLevel", 1},
};

// One row drives three steps: creating the service, listing it in service.ini and starting it.
// `feature` decides whether the row applies. `values` only points at its array, so that array must
// live as long as the row; both are static here.
struct SuiteService {
  const char* feature;
  const char* name;
  const char* program;
  const char* parameters;
  std::span<const ParameterValue> values;
};

// The order of the rows is the order in which services are created, numbered in service.ini and
// started. Since the removal follows that list, reordering rows changes the removal as well.
const SuiteService kServices[] = {
    {"dock-service", kDockServiceName, "QXESRV3.exe", kDockServiceParameters, kDockServiceValues},
    {"swapbay", kSwapbayServiceName, "qxeswb32.exe", kSwapbayParameters, kSwapbayValues},
};

std::string in_product_folder(const char* name) { return std::string(kProductFolder) + "\\" + name; }

// Creates each level in turn, because CreateDirectoryA makes only the last one. The search starts
// at 3 to step over "C:\": for "C:\Program Files\Quilmet\QXE3" it makes "C:\Program Files", then
// "C:\Program Files\Quilmet", then the whole path. The caller reports GetLastError after a false
// return, so no other system call belongs in between.
bool create_folders(const std::string& path) {
  for (size_t at = path.find('\\', 3); ; at = path.find('\\', at + 1)) {
    const std::string part = path.substr(0, at);
    if (!CreateDirectoryA(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    // At npos, substr has returned the whole path, so the last folder is made by now. Returning
    // here also keeps `at + 1` from wrapping round to 0.
    if (at == std::string::npos) return true;
  }
}

// Stops at the first file that cannot be copied; files copied before it stay in place.
bool copy_files(const InstallChoice& choice) {
  for (const ProductFile& file : product_files()) {
    if (*file.feature && !has(choice, file.feature)) continue;
    const std::string from = media_path(file);
    // Only a file without a feature may be absent from the media. A missing file of a chosen
    // feature goes on to CopyFileA, fails there and ends the installation.
    if (GetFileAttributesA(from.c_str()) == INVALID_FILE_ATTRIBUTES && !*file.feature) {
      trace(std::string(file.name) + " is not on the media, left out");
      continue;
    }
    // FALSE lets the copy replace an existing file, which installing over an earlier installation
    // needs.
    if (!CopyFileA(from.c_str(), installed_path(file).c_str(), FALSE)) {
      trace("cannot copy " + from + ", error " + std::to_string(GetLastError()));
      return false;
    }
    trace("copied " + installed_path(file));
  }
  return true;
}

// Opens (or creates) a key below HKEY_LOCAL_MACHINE with full access; null, traced, on failure.
HKEY create_key(const std::string& subkey, SECURITY_ATTRIBUTES* security = nullptr) {
  HKEY key = nullptr;
  // Levels missing above the key are created too. `security` takes effect only when the key is
  // new; an existing key keeps its own. The error is the return value, not GetLastError.
  const LONG error = RegCreateKeyExA(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_ALL_ACCESS, security, &key, nullptr);
  if (error == ERROR_SUCCESS) return key;
  trace("cannot create HKLM\\" + subkey + ", error " + std::to_string(error));
  return nullptr;
}

void set_string(HKEY key, const char* name, const std::string& text, DWORD type = REG_SZ) {
  // The size counts the terminating null, which the registry stores with a string: "no" is written
  // as 3 bytes.
  RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>(text.size() + 1));
}

void set_dword(HKEY key, const char* name, DWORD value) {
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Values already there are the user's settings from an earlier installation: they stay.
void set_dword_unless_present(HKEY key, const char* name, DWORD value) {
  // With no buffers passed, the query only tests whether the name exists; the type and data of a
  // value found are not looked at.
  if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) set_dword(key, name, value);
}

bool create_service(SC_HANDLE manager, const SuiteService& service) {
  // The quotes keep the space in "Program Files" from splitting the path from its argument.
  const std::string command = "\"" + in_product_folder(service.program) + "\" /Service";
  SC_HANDLE created = CreateServiceA(manager, service.name, service.name, SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS, SERVICE_AUTO_START,
                                     SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr, nullptr, nullptr,
                                     nullptr);
  // An existing service is no failure. It keeps its configuration, including its command line, and
  // the code below still fills in parameters it lacks.
  if (!created && GetLastError() != ERROR_SERVICE_EXISTS) {
    trace(std::string("cannot create the service ") + service.name + ", error " + std::to_string(GetLastError()));
    return false;
  }
  if (created) CloseServiceHandle(created);
  trace(std::string(created ? "created the service " : "kept the service ") + service.name);
  HKEY parameters = create_key(machine_subkey(service.parameters));
  if (!parameters) return false;
  for (const ParameterValue& value : service.values) set_dword_unless_present(parameters, value.name, value.value);
  RegCloseKey(parameters);
  return true;
}

bool create_services(SC_HANDLE manager, const InstallChoice& choice) {
  for (const SuiteService& service : kServices)
    if (has(choice, service.feature) && !create_service(manager, service)) return false;
  return true;
}

void register_event_source() {
  HKEY source = create_key(machine_subkey(kSwapbayEventSource));
  if (!source) return;
  set_string(source, "EventMessageFile", in_product_folder("qxeswb32.exe"), REG_EXPAND_SZ);
  // The three bits are 1, 2 and 4, so the value written is 7.
  set_dword(source, "TypesSupported", EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE);
  RegCloseKey(source);
}

// Unlike service parameters, these values are rewritten by every installation. "QXESRV3" becomes
// the quoted path followed by " /Logon"; "QXEEJME", whose arguments are empty, gets the quoted
// path alone. A failure here does not stop the installation.
void register_run_entries(const InstallChoice& choice) {
  HKEY run = create_key(machine_subkey(kRunKey));
  if (!run) return;
  for (const RunEntry& entry : run_entries()) {
    if (!has(choice, entry.feature)) continue;
    std::string command = "\"" + in_product_folder(entry.program) + "\"";
    if (*entry.arguments) command += std::string(" ") + entry.arguments;
    set_string(run, entry.value, command);
  }
  RegCloseKey(run);
}

// The keeper runs as the logged-on user, who may be no administrator. Users read and write
// profile values and create the profile keys (which the keeper protects itself); the root key's
// own security and its deletion stay with administrators and the system, as for the rest of HKLM.
void create_profile_store() {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID administrators = nullptr;
  PSID system = nullptr;
  PSID everyone = nullptr;
  // The count is the number of subauthorities used: two for the administrators' alias
  // (S-1-5-32-544), one each for the system (S-1-5-18) and everyone (S-1-1-0).
  AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                           &administrators);
  AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system);
  AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
  // Room enough for three entries: an 8-byte header and entries of 24, 20 and 20 bytes take 72
  // bytes.
  BYTE acl_bytes[256];
  PACL acl = reinterpret_cast<PACL>(acl_bytes);
  SECURITY_DESCRIPTOR descriptor;
  SECURITY_ATTRIBUTES security{sizeof security, &descriptor, FALSE};
  // The order matters: the list must be initialized before entries are added, and the descriptor
  // before it takes the list. The first two entries are inherited by keys created below the store;
  // the one for everyone applies to the store alone. If a step fails, the store is not created,
  // rather than created with other security.
  const bool built =
      administrators && system && everyone && InitializeAcl(acl, sizeof acl_bytes, ACL_REVISION) &&
      AddAccessAllowedAceEx(acl, ACL_REVISION, CONTAINER_INHERIT_ACE, KEY_ALL_ACCESS, administrators) &&
      AddAccessAllowedAceEx(acl, ACL_REVISION, CONTAINER_INHERIT_ACE, KEY_ALL_ACCESS, system) &&
      AddAccessAllowedAce(acl, ACL_REVISION, KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, everyone) &&
      InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
      SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
  // The keys above the store keep the security they inherit; only the store itself is opened up.
  const std::string store = machine_subkey(kDisplayProfilesKey);
  // Creating the parent first, without `security`, leaves the store as the only key the call below
  // creates with the list.
  HKEY parent = create_key(store.substr(0, store.rfind('\\')));
  if (parent) RegCloseKey(parent);
  HKEY key = built ? create_key(store, &security) : nullptr;
  if (key) RegCloseKey(key);
  if (!key) trace("cannot create the display profile store");
  // The list holds copies of the SIDs, and they are no longer needed once the key exists.
  for (PSID sid : {administrators, system, everyone})
    if (sid) FreeSid(sid);
}

// Both flags are either 1 or absent. Deleting them clears what an earlier installation left;
// deleting an absent value merely returns an error, which is ignored.
void write_installation_key(const InstallChoice& choice) {
  HKEY key = create_key(machine_subkey(kInstallationKey));
  if (!key) return;
  set_string(key, "ImagePath", in_product_folder("qxeinst.dll"));
  if (has(choice, "dock-service")) set_dword(key, "QXEDockMode", 1);
  else RegDeleteValueA(key, "QXEDockMode");
  if (choice.upgrade) set_dword(key, "InstallUpGrade", 1);
  else RegDeleteValueA(key, "InstallUpGrade");
  RegCloseKey(key);
}

void hide_second_applet() {
  HKEY key = create_key(machine_subkey(kControlPanelDontLoad));
  if (!key) return;
  // The Control Panel lists every applet of the system folder but those this key names.
  set_string(key, "qxeprpj.cpl", "no");
  RegCloseKey(key);
}

using DriverCall = BOOL(WINAPI*)(LPCSTR, LPCSTR);

// The outcome is only traced, so the installation goes on without the driver. A helper lacking the
// export counts as FALSE.
void install_support_driver(const std::string& dll) {
  HMODULE helper = load_uninstall_helper(dll);
  if (!helper) return;
  const auto load = reinterpret_cast<DriverCall>(GetProcAddress(helper, "LoadAndStartDeviceDriver"));
  const BOOL started = load ? load(kSupportDriverName, kSupportDriverFile) : FALSE;
  trace(std::string("LoadAndStartDeviceDriver ") + kSupportDriverName + " returned " + std::to_string(started));
  FreeLibrary(helper);
}

// The removal stops and deletes these services, in this order.
bool write_service_list(const InstallChoice& choice) {
  // Numbers go to chosen services only, without gaps: both features give Service1=QXESRV and
  // Service2=QXESWB, while swapbay alone gives Service1=QXESWB.
  std::string text = "[Services]\r\n";
  int number = 0;
  for (const SuiteService& service : kServices)
    if (has(choice, service.feature))
      text += "Service" + std::to_string(++number) + "=" + service.name + "\r\n";
  const std::string path = std::string(kSetupFolder) + "\\service.ini";
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    trace("cannot write " + path + ", error " + std::to_string(GetLastError()));
    return false;
  }
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  // `written` stays 0 when the write fails, so this catches both a failed and a partial write.
  return written == text.size();
}

// The control driver's register protocol: open, write the item, close; each a block of words.
bool register_call(HANDLE device, uint16_t call, uint16_t value = 0) {
  DWORD block[6] = {call, maker::kItemDockingService, value, 0, 0, 0};
  DWORD answer[6] = {};
  DWORD returned = 0;
  // The request succeeding is not enough: the driver puts its verdict in the first word, and a
  // status such as kStatusAlreadyOpen makes this false.
  return DeviceIoControl(device, maker::kIoctlRegisterCall, block, sizeof block, answer, sizeof answer, &returned,
                         nullptr) &&
         (answer[0] == maker::kStatusOpened || answer[0] == maker::kStatusDone);
}

void switch_docking_service_on() {
  const std::string path = std::string("\\\\.\\") + maker::kControlDeviceD;
  HANDLE device = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) {
    trace("no control driver: the docking-service switch stays as it is");
    return;
  }
  // The write is sent only after a successful open. The result of the close does not affect
  // `done`.
  const bool done = register_call(device, maker::kRegisterOpen) && register_call(device, maker::kRegisterWrite, 1);
  register_call(device, maker::kRegisterClose);
  CloseHandle(device);
  trace(done ? "docking-service switch on" : "the docking-service switch could not be set");
}

void start_services(SC_HANDLE manager, const InstallChoice& choice) {
  for (const SuiteService& service : kServices) {
    if (!has(choice, service.feature)) continue;
    SC_HANDLE handle = OpenServiceA(manager, service.name, SERVICE_START);
    // A service already running counts as started, as can happen when installing over an earlier
    // installation.
    const bool started = handle && (StartServiceA(handle, 0, nullptr) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING);
    trace(std::string(started ? "started the service " : "could not start the service ") + service.name);
    if (handle) CloseServiceHandle(handle);
  }
}

std::string listed(const std::vector<std::string>& features) {
  std::string text;
  for (const std::string& feature : features) text += (text.empty() ? "" : ", ") + feature;
  return text.empty() ? "nothing" : text;
}

// Installing takes an administrator: whoever cannot change the services is told so before anything
// is written.
SC_HANDLE open_service_manager(const InstallChoice& choice) {
  // Asking for all access doubles as the administrator check, since Windows refuses it to ordinary
  // users.
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (manager) return manager;
  trace("cannot open the service control manager, error " + std::to_string(GetLastError()));
  // A message box waits for someone to dismiss it, so a preinstallation leaves only the trace.
  if (!choice.preinstall) {
    const std::string text = std::string("To install ") + kProductName + ", log on as a user who is an administrator.";
    MessageBoxA(nullptr, text.c_str(), (std::string(kProductName) + " Setup").c_str(), MB_OK | MB_ICONSTOP);
  }
  return nullptr;
}

// Files come before the services and Run values that name them, and services start last, when
// their parameters, the support driver and the switch have been dealt with. Folders, files,
// services and the service list can fail the installation; the other steps only trace or ignore
// their failures. Nothing is rolled back on failure.
int install_with(SC_HANDLE manager, const InstallChoice& choice, const std::string& dll) {
  if (!create_folders(kProductFolder)) {
    trace("cannot create " + std::string(kProductFolder) + ", error " + std::to_string(GetLastError()));
    return kFailed;
  }
  if (!copy_files(choice) || !create_services(manager, choice)) return kFailed;
  if (has(choice, "swapbay")) register_event_source();
  register_run_entries(choice);
  if (has(choice, "display-keeper")) create_profile_store();
  if (has(choice, "settings-applet")) hide_second_applet();
  write_installation_key(choice);
  if (has(choice, "dock-service")) install_support_driver(dll);
  if (!write_service_list(choice)) return kFailed;
  if (has(choice, "dock-service")) switch_docking_service_on();
  // The services start now; the per-session programs start at each user's next logon.
  if (!choice.preinstall) start_services(manager, choice);
  trace("installed");
  return 0;
}

}  // namespace

// Owns the service manager handle for the whole installation and closes it whether install_with
// succeeds or not. Returns 0 or kFailed.
int install(const InstallChoice& choice, const std::string& dll) {
  trace("installing " + listed(choice.features) + (choice.upgrade ? " (upgrade)" : ""));
  SC_HANDLE manager = open_service_manager(choice);
  if (!manager) return kFailed;
  const int result = install_with(manager, choice, dll);
  CloseServiceHandle(manager);
  return result;
}

}  // namespace ambrix::notebook::setup
