// advapi32's registry functions over the machine's RegistryStore.
//
// Opening a key checks its security descriptor for the calling process's token; operations on an
// open handle check the rights granted when it was opened. The predefined keys are usable without
// opening and carry whatever rights the caller would get by asking for the most. Every change is
// written to the machine's trace. These functions return their error code and leave the thread's
// last error alone.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "machine/api.h"
#include "machine/registry.h"
#include "machine/registry_text.h"

using ambrix::KeyObject;
using ambrix::RegistryKeyPtr;
using ambrix::RegistryValue;

namespace {

// What a call made while the machine tears down reports; nothing is done.
constexpr LONG kTearingDown = ERROR_INVALID_HANDLE;

struct OpenKey {
  RegistryKeyPtr key;
  ACCESS_MASK granted = 0;
};

ambrix::RegistryStore& store() { return ambrix::current_machine().registry(); }
const ambrix::TokenInfo& caller_token() { return ambrix::current_process().token(); }

bool allowed(const RegistryKeyPtr& key, ACCESS_MASK desired) {
  return ambrix::access_check(key->security, caller_token(), desired, KeyObject::mapping());
}

RegistryKeyPtr predefined_key(HKEY hkey) {
  if (hkey == HKEY_LOCAL_MACHINE) return store().local_machine();
  if (hkey == HKEY_USERS) return store().users();
  if (hkey == HKEY_CLASSES_ROOT) return store().classes_root();
  if (hkey == HKEY_CURRENT_CONFIG) return store().current_config();
  if (hkey == HKEY_CURRENT_USER) {
    const ambrix::Account* account = caller_token().account;
    return account ? store().user_hive(account->sid) : nullptr;
  }
  return nullptr;
}

// HKEY_CLASSES_ROOT up to HKEY_CURRENT_CONFIG and the unused values between them.
bool is_predefined(HKEY hkey) {
  const auto value = reinterpret_cast<uintptr_t>(hkey);
  const auto first = reinterpret_cast<uintptr_t>(HKEY_CLASSES_ROOT);
  return value >= first && value <= reinterpret_cast<uintptr_t>(HKEY_CURRENT_CONFIG);
}

// The key behind `hkey` and the rights the caller holds on it.
LONG resolve_key(HKEY hkey, OpenKey* out) {
  if (is_predefined(hkey)) {
    out->key = predefined_key(hkey);
    if (!out->key) return ERROR_INVALID_HANDLE;
    out->granted = ambrix::granted_rights(out->key->security, caller_token(), KEY_ALL_ACCESS, KeyObject::mapping());
  } else {
    ambrix::HandleEntry* entry = ambrix::current_process().handles().find(hkey);
    if (!entry || entry->object->kind() != ambrix::ObjectKind::key) return ERROR_INVALID_HANDLE;
    out->key = static_cast<KeyObject&>(*entry->object).key();
    out->granted = entry->granted;
  }
  return out->key->deleted ? ERROR_KEY_DELETED : ERROR_SUCCESS;
}

LONG resolve_key_for(HKEY hkey, ACCESS_MASK needed, OpenKey* out) {
  const LONG error = resolve_key(hkey, out);
  if (error != ERROR_SUCCESS) return error;
  return (out->granted & needed) == needed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// The rights a REGSAM asks for, generic rights mapped; MAXIMUM_ALLOWED is resolved against `key`.
ACCESS_MASK requested_rights(REGSAM sam, const RegistryKeyPtr& key) {
  ACCESS_MASK rights = ambrix::map_generic_rights(sam & ~(KEY_WOW64_64KEY | KEY_WOW64_32KEY), KeyObject::mapping());
  if (rights & MAXIMUM_ALLOWED)
    rights |= ambrix::granted_rights(key->security, caller_token(), KEY_ALL_ACCESS, KeyObject::mapping());
  return rights & ~MAXIMUM_ALLOWED;
}

HKEY insert_key_handle(const RegistryKeyPtr& key, ACCESS_MASK granted) {
  return static_cast<HKEY>(ambrix::insert_handle(std::make_shared<KeyObject>(key), granted));
}

// The new key's descriptor: the caller's, or the parent's with the caller as owner.
bool new_key_security(const SECURITY_ATTRIBUTES* sa, const RegistryKeyPtr& parent, ambrix::SecurityDescriptor* out) {
  if (sa && sa->lpSecurityDescriptor) {
    std::optional<ambrix::SecurityDescriptor> given = ambrix::SecurityDescriptor::from_binary(sa->lpSecurityDescriptor);
    if (!given) return false;
    *out = std::move(*given);
  } else {
    *out = parent->security;
    out->owner.reset();
  }
  if (!out->owner) out->owner = caller_token().default_owner;
  return true;
}

std::string value_label(const std::string& name) { return name.empty() ? "(default)" : name; }

void trace(const std::string& text) { ambrix::current_machine().trace_event(text); }

bool is_string_type(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Copies a value's data out as RegQueryValueExA does: the size alone when there is no buffer,
// ERROR_MORE_DATA with the size when it is too small, and a terminator added to a string stored
// without one when the buffer has room for it.
LONG copy_value_data(const RegistryValue& value, LPDWORD type, LPBYTE data, LPDWORD data_bytes) {
  if (type) *type = value.type;
  if (!data_bytes) return ERROR_SUCCESS;
  const auto size_bytes = static_cast<DWORD>(value.data.size());
  if (!data) {
    *data_bytes = size_bytes;
    return ERROR_SUCCESS;
  }
  if (*data_bytes < size_bytes) {
    *data_bytes = size_bytes;
    return ERROR_MORE_DATA;
  }
  if (size_bytes) std::memcpy(data, value.data.data(), size_bytes);
  const bool terminated = size_bytes > 0 && value.data.back() == 0;
  if (is_string_type(value.type) && !terminated && *data_bytes > size_bytes) data[size_bytes] = 0;
  *data_bytes = size_bytes;
  return ERROR_SUCCESS;
}

// Copies a name into a buffer counted in characters; on success the count excludes the NUL.
LONG copy_name(const std::string& name, LPSTR buffer, LPDWORD chars) {
  if (*chars <= name.size()) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *chars = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Walks `sub_path` below `from` as far as it exists; the names left over are what a create must add.
RegistryKeyPtr deepest_existing(RegistryKeyPtr from, const std::string& sub_path, std::vector<std::string>* missing) {
  for (const std::string& part : ambrix::split_registry_path(sub_path)) {
    RegistryKeyPtr child = missing->empty() ? from->find_subkey(part) : nullptr;
    if (child) {
      from = std::move(child);
    } else {
      missing->push_back(part);
    }
  }
  return from;
}

bool starts_with_separator(LPCSTR sub_key) { return sub_key && sub_key[0] == '\\'; }

}  // namespace

extern "C" {

LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  if (!ambrix::api_enter()) return kTearingDown;
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  if (ambrix::injected_fault("RegOpenKeyExA", ERROR_NOT_ENOUGH_MEMORY)) return ERROR_NOT_ENOUGH_MEMORY;
  OpenKey base;
  if (LONG error = resolve_key(hKey, &base)) return error;
  if (starts_with_separator(lpSubKey)) return ERROR_BAD_PATHNAME;
  RegistryKeyPtr key = store().find(base.key, lpSubKey ? lpSubKey : "");
  if (!key) return ERROR_FILE_NOT_FOUND;
  const ACCESS_MASK rights = requested_rights(samDesired, key);
  if (!allowed(key, rights)) return ERROR_ACCESS_DENIED;
  *phkResult = insert_key_handle(key, rights);
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                               REGSAM samDesired, struct _SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult,
                               LPDWORD lpdwDisposition) {
  if (!ambrix::api_enter()) return kTearingDown;
  if (!phkResult || !lpSubKey) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  OpenKey base;
  if (LONG error = resolve_key(hKey, &base)) return error;
  if (starts_with_separator(lpSubKey)) return ERROR_BAD_PATHNAME;

  std::vector<std::string> missing;
  RegistryKeyPtr key = deepest_existing(base.key, lpSubKey, &missing);
  const ACCESS_MASK rights = requested_rights(samDesired, key);
  if (missing.empty()) {
    if (!allowed(key, rights)) return ERROR_ACCESS_DENIED;
    *phkResult = insert_key_handle(key, rights);
    if (lpdwDisposition) *lpdwDisposition = REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  }

  // Creating is checked against the parent key's own security, not against the rights the handle
  // was opened with: a handle opened for reading creates subkeys where the caller may.
  if (key->depth + missing.size() > ambrix::kMaxRegistryKeyDepth) return ERROR_INVALID_PARAMETER;
  if (!allowed(key, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
  ambrix::SecurityDescriptor security;
  if (!new_key_security(lpSecurityAttributes, key, &security)) return ERROR_INVALID_SECURITY_DESCR;
  for (const std::string& part : missing) key = store().create_subkey(*key, part, security);
  trace("RegCreateKeyExA " + key->path());
  // The creator gets the rights it asked for, whatever the new key's descriptor says.
  *phkResult = insert_key_handle(key, rights);
  if (lpdwDisposition) *lpdwDisposition = REG_CREATED_NEW_KEY;
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                                LPDWORD lpcbData) {
  if (!ambrix::api_enter()) return kTearingDown;
  if (ambrix::injected_fault("RegQueryValueExA", ERROR_NOT_ENOUGH_MEMORY)) return ERROR_NOT_ENOUGH_MEMORY;
  OpenKey open;
  if (LONG error = resolve_key_for(hKey, KEY_QUERY_VALUE, &open)) return error;
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  const RegistryValue* value = open.key->find_value(lpValueName ? lpValueName : "");
  if (!value) return ERROR_FILE_NOT_FOUND;
  return copy_value_data(*value, lpType, lpData, lpcbData);
}

LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                              DWORD cbData) {
  if (!ambrix::api_enter()) return kTearingDown;
  OpenKey open;
  if (LONG error = resolve_key_for(hKey, KEY_SET_VALUE, &open)) return error;
  if (!lpData && cbData) return ERROR_NOACCESS;
  const std::string name = lpValueName ? lpValueName : "";
  std::vector<uint8_t> data(lpData, lpData + (lpData ? cbData : 0));
  trace("RegSetValueExA " + open.key->path() + " " + value_label(name) + " " +
        ambrix::registry_value_text(dwType, data, ambrix::RegistryValueSpelling::trace));
  open.key->set_value(name, dwType, std::move(data));
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  if (!ambrix::api_enter()) return kTearingDown;
  OpenKey open;
  if (LONG error = resolve_key_for(hKey, KEY_SET_VALUE, &open)) return error;
  const std::string name = lpValueName ? lpValueName : "";
  if (!open.key->remove_value(name)) return ERROR_FILE_NOT_FOUND;
  trace("RegDeleteValueA " + open.key->path() + " " + value_label(name));
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  if (!ambrix::api_enter()) return kTearingDown;
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  OpenKey base;
  if (LONG error = resolve_key(hKey, &base)) return error;
  if (starts_with_separator(lpSubKey)) return ERROR_BAD_PATHNAME;
  RegistryKeyPtr key = store().find(base.key, lpSubKey);
  if (!key) return ERROR_FILE_NOT_FOUND;
  // The key is opened for DELETE, so its own descriptor decides; a hive root and a key that still
  // has subkeys cannot go.
  if (!key->parent || !allowed(key, DELETE) || !key->subkeys.empty()) return ERROR_ACCESS_DENIED;
  const std::string path = key->path();
  store().remove_key(*key);
  trace("RegDeleteKeyA " + path);
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                             LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (!ambrix::api_enter()) return kTearingDown;
  OpenKey open;
  if (LONG error = resolve_key_for(hKey, KEY_ENUMERATE_SUB_KEYS, &open)) return error;
  if (!lpName || !lpcchName || lpReserved) return ERROR_INVALID_PARAMETER;
  if (dwIndex >= open.key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  const auto& entry = *std::next(open.key->subkeys.begin(), dwIndex);
  if (LONG error = copy_name(entry.second->name, lpName, lpcchName)) return error;
  if (lpClass && lpcchClass && *lpcchClass > 0) lpClass[0] = '\0';
  if (lpcchClass) *lpcchClass = 0;
  if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{};
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                             LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (!ambrix::api_enter()) return kTearingDown;
  OpenKey open;
  if (LONG error = resolve_key_for(hKey, KEY_QUERY_VALUE, &open)) return error;
  if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  if (dwIndex >= open.key->values.size()) return ERROR_NO_MORE_ITEMS;
  const RegistryValue& value = open.key->values[dwIndex];
  if (LONG error = copy_name(value.name, lpValueName, lpcchValueName)) return error;
  return copy_value_data(value, lpType, lpData, lpcbData);
}

LSTATUS WINAPI RegCloseKey(HKEY hKey) {
  if (!ambrix::api_enter()) return kTearingDown;
  if (is_predefined(hKey)) return ERROR_SUCCESS;
  ambrix::HandleEntry* entry = ambrix::current_process().handles().find(hKey);
  if (!entry || entry->object->kind() != ambrix::ObjectKind::key) return ERROR_INVALID_HANDLE;
  ambrix::current_process().handles().close(hKey);
  return ERROR_SUCCESS;
}

}  // extern "C"
