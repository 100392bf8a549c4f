// WmiRepository: the machine's WMI namespaces and the classes that providers serve in them.
//
// A provider is C++ code of another layer (the notebook's hardware, a test) that registers a
// class in a namespace with a function yielding the class's instances; WMI calls it each time a
// client enumerates the class, so the instances always reflect the machine as it is then:
//
//   machine.extension<WmiRepository>().register_class("Root\\Wmi", "MSPower_DeviceWakeEnable",
//       {[&] { return wake_instances(notebook); }});
//
// Namespace and class names compare without case, as WMI's do. A provider may be slow: each
// instance then becomes available `delay_per_instance_ms` of virtual time after the previous one,
// which is what makes a client's IEnumWbemClassObject::Next time out.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "machine/scheduler.h"

namespace ambrix {

class Machine;

// A property value: null, a string (UTF-8), a Boolean or a 32-bit integer.
using WmiValue = std::variant<std::monostate, std::string, bool, int32_t>;

struct WmiProperty {
  std::string name;
  WmiValue value;
};

// One instance: its properties in the class's order.
using WmiInstance = std::vector<WmiProperty>;

struct WmiClassProvider {
  std::function<std::vector<WmiInstance>()> instances;
  VirtualMs delay_per_instance_ms = 0;
  // Providers that impersonate their client refuse a caller whose proxy allows less than
  // impersonation (WBEM_E_ACCESS_DENIED), as the WDM classes of "Root\Wmi" do.
  bool requires_impersonation = true;
};

class WmiRepository {
 public:
  static constexpr int kExtensionTag = 0;
  // The namespaces every installation has: Root, Root\CIMV2, Root\DEFAULT and Root\WMI.
  explicit WmiRepository(Machine& machine);

  // Adds a namespace and its parents; "Root\\Wmi" and "root/wmi" name the same one.
  void add_namespace(const std::string& path);
  bool has_namespace(const std::string& path) const;
  // The namespace's name as it was first added ("ROOT\\WMI"); empty when absent.
  std::string namespace_name(const std::string& path) const;

  // Registers (or replaces) a class, adding its namespace when needed.
  void register_class(const std::string& name_space, const std::string& class_name, WmiClassProvider provider);
  void remove_class(const std::string& name_space, const std::string& class_name);
  // The class's provider, or null; `canonical_name` receives the registered spelling.
  const WmiClassProvider* find_class(const std::string& name_space, const std::string& class_name,
                                     std::string* canonical_name = nullptr) const;

 private:
  struct RegisteredClass {
    std::string name;
    WmiClassProvider provider;
  };
  struct Namespace {
    std::string name;
    std::map<std::string, RegisteredClass> classes;  // by upper-case name
  };

  Namespace* find_namespace(const std::string& path);
  const Namespace* find_namespace(const std::string& path) const;

  std::map<std::string, Namespace> namespaces_;  // by upper-case path with backslashes
};

// Text helpers shared by the WMI objects.
std::string wmi_key(const std::string& name);  // upper-case, '/' turned into '\'
std::string utf16_to_utf8(const WCHAR* text);
std::u16string utf8_to_utf16(const std::string& text);

}  // namespace ambrix
