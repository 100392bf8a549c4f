// ServiceConfig: one service's configuration as the service control manager keeps it, and its
// home in the registry.
//
// Windows keeps the database under HKLM\SYSTEM\CurrentControlSet\Services\<name> (Type, Start,
// ErrorControl, ImagePath, DisplayName, ObjectName, Group), reads it when the manager starts and
// writes it whenever a service is created, marked for deletion (DeleteFlag) or deleted. The manager
// does the same here, so that a program reading those keys sees the services.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace ambrix {
class RegistryStore;
}

namespace ambrix::services {

inline constexpr const char* kServicesKey = "HKLM\\SYSTEM\\CurrentControlSet\\Services";
inline constexpr const char* kControlKey = "HKLM\\SYSTEM\\CurrentControlSet\\Control";
inline constexpr const char* kLocalSystem = "LocalSystem";

struct ServiceConfig {
  std::string name;
  std::string display_name;  // empty: the name
  DWORD type = SERVICE_WIN32_OWN_PROCESS;
  DWORD start_type = SERVICE_DEMAND_START;
  DWORD error_control = SERVICE_ERROR_NORMAL;
  std::string image_path;  // the command line, arguments included
  std::string account = kLocalSystem;  // ObjectName; empty for a driver
  std::string group;
};

bool is_driver(DWORD type);
bool is_win32(DWORD type);
bool interactive(DWORD type);

// Why a configuration cannot be created: ERROR_INVALID_NAME, ERROR_INVALID_PARAMETER, or
// ERROR_SUCCESS. Service names are at most 256 characters and hold no slash or backslash; the
// type is one driver or Win32 type (interactive only with LocalSystem); boot and system start are
// for drivers only.
DWORD validate_config(const ServiceConfig& config);

// Case-insensitive comparison, as the manager compares service and display names.
bool same_name(const std::string& a, const std::string& b);
// "LocalSystem" and the other names Windows accepts for it (an empty name among them).
bool is_local_system(const std::string& account);
// An account name as the machine knows it: ".\\Alice" is "Alice".
std::string local_account_name(const std::string& account);

std::string service_key(const std::string& name);
void write_config(RegistryStore& registry, const ServiceConfig& config);
// Every key below Services that describes a service (it has a Type value), in key order.
std::vector<ServiceConfig> read_configs(const RegistryStore& registry);

}  // namespace ambrix::services
