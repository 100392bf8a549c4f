// The runner's stores part: the registry and the files of the machine, before or after `boot`.
#include "machine/filesystem.h"
#include "runner_lookup.h"
#include "runner_parts.h"

namespace ambrix::sim::runner {

namespace {

constexpr const char* kRoots = " (the roots are HKLM, HKU, HKCR and HKCC)";

// A key deeper than the registry holds is refused before the store is asked, so that the error
// says why rather than blaming the root.
void check_depth(const Command& c, const std::string& key) {
  const size_t levels = split_registry_path(key).size();
  if (levels > kMaxRegistryKeyDepth + 1)
    error(c, "the key is " + std::to_string(levels - 1) + " levels deep: the registry holds keys at most " +
                 std::to_string(kMaxRegistryKeyDepth) + " levels below a root");
}

}  // namespace

void Stores::set(const Command& c, const RegistrySet& args) {
  check_depth(c, args.key);
  RegistryStore& registry = stage_.need_machine().registry();
  bool ok = false;
  if (const auto* number = std::get_if<uint32_t>(&args.data))
    ok = registry.set_dword(args.key, args.value, *number);
  else if (const auto* text = std::get_if<std::string>(&args.data))
    ok = registry.set_string(args.key, args.value, *text);
  else
    ok = registry.set_binary(args.key, args.value, std::get<std::vector<uint8_t>>(args.data));
  if (!ok) error(c, "cannot write below " + args.key + kRoots);
}

void Stores::remove(const Command& c, const RegistryDelete& args) {
  RegistryStore& registry = stage_.need_machine().registry();
  if (args.value) {
    if (!registry.delete_value(args.key, *args.value)) error(c, "no value " + quote(*args.value) + " in " + args.key);
  } else if (!registry.delete_key(args.key)) {
    error(c, "no key " + args.key + " to delete");
  }
}

void Stores::create(const Command& c, const RegistryCreate& args) {
  check_depth(c, args.key);
  if (!stage_.need_machine().registry().create_key(args.key)) error(c, "cannot create " + args.key + kRoots);
}

// Everyone may read the key; only the system may change it, administrators included.
void Stores::read_only(const Command& c, const RegistryReadOnly& args) {
  Machine& m = stage_.need_machine();
  const RegistryKeyPtr key = find_key(m, args.key);
  if (!key) error(c, "no key " + args.key);
  SecurityDescriptor security;
  security.dacl_present = true;
  security.dacl.push_back({true, CONTAINER_INHERIT_ACE, KEY_ALL_ACCESS, Sid::local_system()});
  security.dacl.push_back({true, CONTAINER_INHERIT_ACE, KEY_READ, Sid::world()});
  key->security = security;
  m.trace_event("runner: registry key " + args.key + " is read-only but for the system");
}

void Stores::write_file(const Command& c, const FileWrite& args) {
  if (!stage_.need_machine().files().write_file(args.path, args.text)) error(c, "cannot write " + quote(args.path));
}

void Stores::delete_file(const Command& c, const FileDelete& args) {
  if (!stage_.need_machine().files().remove(args.path)) error(c, "no file " + quote(args.path) + " to delete");
}

}  // namespace ambrix::sim::runner
