#include "advapi32/service_config.h"

#include <strings.h>

#include "machine/registry.h"

namespace ambrix::services {

namespace {

constexpr size_t kMaxNameChars = 256;

bool valid_name(const std::string& name) {
  return !name.empty() && name.size() <= kMaxNameChars && name.find_first_of("/\\") == std::string::npos;
}

bool valid_type(DWORD type) {
  const DWORD base = type & ~SERVICE_INTERACTIVE_PROCESS;
  if (base == SERVICE_KERNEL_DRIVER || base == SERVICE_FILE_SYSTEM_DRIVER) return base == type;
  return base == SERVICE_WIN32_OWN_PROCESS || base == SERVICE_WIN32_SHARE_PROCESS;
}

}  // namespace

bool is_driver(DWORD type) { return (type & SERVICE_DRIVER) != 0; }
bool is_win32(DWORD type) { return (type & SERVICE_WIN32) != 0; }
bool interactive(DWORD type) { return (type & SERVICE_INTERACTIVE_PROCESS) != 0; }

bool same_name(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

bool is_local_system(const std::string& account) {
  return account.empty() || same_name(account, kLocalSystem) || same_name(account, ".\\LocalSystem") ||
         same_name(account, "NT AUTHORITY\\SYSTEM");
}

std::string local_account_name(const std::string& account) {
  return account.rfind(".\\", 0) == 0 ? account.substr(2) : account;
}

DWORD validate_config(const ServiceConfig& config) {
  if (!valid_name(config.name) || config.display_name.size() > kMaxNameChars) return ERROR_INVALID_NAME;
  if (!valid_type(config.type) || config.start_type > SERVICE_DISABLED ||
      config.error_control > SERVICE_ERROR_CRITICAL || config.image_path.empty())
    return ERROR_INVALID_PARAMETER;
  if (config.start_type < SERVICE_AUTO_START && !is_driver(config.type)) return ERROR_INVALID_PARAMETER;
  if (interactive(config.type) && !is_local_system(config.account)) return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

std::string service_key(const std::string& name) { return std::string(kServicesKey) + "\\" + name; }

void write_config(RegistryStore& registry, const ServiceConfig& config) {
  const std::string key = service_key(config.name);
  registry.create_key(key);
  registry.set_dword(key, "Type", config.type);
  registry.set_dword(key, "Start", config.start_type);
  registry.set_dword(key, "ErrorControl", config.error_control);
  registry.set_string(key, "ImagePath", config.image_path, REG_EXPAND_SZ);
  registry.set_string(key, "DisplayName", config.display_name.empty() ? config.name : config.display_name);
  if (!config.account.empty()) registry.set_string(key, "ObjectName", config.account);
  if (!config.group.empty()) registry.set_string(key, "Group", config.group);
}

std::vector<ServiceConfig> read_configs(const RegistryStore& registry) {
  std::vector<ServiceConfig> configs;
  for (const std::string& name : registry.subkey_names(kServicesKey)) {
    const std::string key = service_key(name);
    const auto type = registry.get_dword(key, "Type");
    if (!type) continue;
    ServiceConfig config;
    config.name = name;
    config.type = *type;
    config.start_type = registry.get_dword(key, "Start").value_or(SERVICE_DEMAND_START);
    config.error_control = registry.get_dword(key, "ErrorControl").value_or(SERVICE_ERROR_NORMAL);
    config.image_path = registry.get_string(key, "ImagePath").value_or("");
    config.display_name = registry.get_string(key, "DisplayName").value_or(name);
    config.account = registry.get_string(key, "ObjectName").value_or(is_driver(*type) ? "" : kLocalSystem);
    config.group = registry.get_string(key, "Group").value_or("");
    configs.push_back(std::move(config));
  }
  return configs;
}

}  // namespace ambrix::services
