// The notebook's layers together, as the dock service meets them: WMI's wake settings name the
// device nodes, the dock library's release ends the dock-event request and the station's nodes,
// a USB port's driver key leads to the device on it, and the external monitor follows the dock.
#include <cfgmgr32.h>
#include <ole2.h>
#include <strings.h>
#include <usbioctl.h>
#include <wbemidl.h>
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../platform/support/machine_fixture.h"
#include "gdi32/display.h"
#include "hardware/default_machine.h"
#include "notebook_system.h"
#include "utf.h"
#include "xp_machine.h"

namespace ambrix {
namespace {

using notebook::NotebookSystem;

constexpr DWORD kDockEventIoctl = 0x222944;
constexpr DWORD kLeftTheDock = 0x83;

class NotebookSystemTest : public ::testing::Test {
 protected:
  NotebookSystemTest() : notebook(notebook::build_default_notebook(machine)) {
    system = std::make_unique<NotebookSystem>(machine, *notebook);
  }
  ~NotebookSystemTest() override { system.reset(); }

  void in_program(std::function<void()> body) { ambrix::testing::run_program(machine, std::move(body)); }

  XpMachine machine;
  std::unique_ptr<notebook::Notebook> notebook;
  std::unique_ptr<NotebookSystem> system;
};

// The string in a buffer of `length` units, up to its terminator.
std::string narrow(const char16_t* text, size_t length) {
  const std::u16string_view units(text, length);
  return ambrix::text::utf16_to_utf8(units.substr(0, units.find(u'\0')));
}

std::string property_of(DEVINST node, ULONG property) {
  char text[256] = {};
  ULONG size = sizeof text;
  return CM_Get_DevNode_Registry_PropertyA(node, property, nullptr, text, &size, 0) == CR_SUCCESS ? text : "";
}

// The description of the first node, in walk order from `node`, whose driver key is `key`.
std::string description_by_driver_key(DEVINST node, const std::string& key) {
  if (strcasecmp(property_of(node, CM_DRP_DRIVER).c_str(), key.c_str()) == 0)
    return property_of(node, CM_DRP_DEVICEDESC);
  DEVINST next = 0;
  if (CM_Get_Child(&next, node, 0) == CR_SUCCESS)
    if (std::string found = description_by_driver_key(next, key); !found.empty()) return found;
  if (CM_Get_Sibling(&next, node, 0) == CR_SUCCESS) return description_by_driver_key(next, key);
  return "";
}

// Every wake-enabled instance name that WMI reports, as a client enumerates them.
std::vector<std::string> wake_enabled_names() {
  std::vector<std::string> names;
  EXPECT_EQ(S_OK, CoInitialize(nullptr));
  IWbemLocator* locator = nullptr;
  IWbemServices* services = nullptr;
  IEnumWbemClassObject* instances = nullptr;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                   reinterpret_cast<void**>(&locator)));
  BSTR path = SysAllocString(u"Root\\Wmi");
  EXPECT_EQ(S_OK, locator->ConnectServer(path, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services));
  SysFreeString(path);
  EXPECT_EQ(S_OK, CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                                    RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE));
  BSTR class_name = SysAllocString(u"MSPower_DeviceWakeEnable");
  EXPECT_EQ(S_OK, services->CreateInstanceEnum(class_name, 0, nullptr, &instances));
  SysFreeString(class_name);
  for (;;) {
    IWbemClassObject* instance = nullptr;
    ULONG returned = 0;
    if (FAILED(instances->Next(2000, 1, &instance, &returned)) || returned == 0) break;
    VARIANT name, enable;
    VariantInit(&name);
    VariantInit(&enable);
    if (instance->Get(u"InstanceName", 0, &name, nullptr, nullptr) == S_OK &&
        instance->Get(u"Enable", 0, &enable, nullptr, nullptr) == S_OK && enable.vt == VT_BOOL &&
        enable.boolVal == VARIANT_TRUE)
      names.push_back(narrow(name.bstrVal, SysStringLen(name.bstrVal)));
    VariantClear(&name);
    VariantClear(&enable);
    instance->Release();
  }
  instances->Release();
  services->Release();
  locator->Release();
  CoUninitialize();
  return names;
}

TEST_F(NotebookSystemTest, WakeSettingsNameTheDeviceNodesInAnyLetterCase) {
  std::vector<std::string> undocked, docked, found;
  in_program([&] { undocked = wake_enabled_names(); });
  ASSERT_TRUE(notebook->dock("Station A"));
  in_program([&] {
    docked = wake_enabled_names();
    for (std::string name : docked) {
      ASSERT_TRUE(name.ends_with("_0")) << name;
      name.resize(name.size() - 2);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      DEVINST node = 0;
      ASSERT_EQ(CR_SUCCESS, CM_Locate_DevNodeA(&node, name.data(), CM_LOCATE_DEVNODE_NORMAL)) << name;
      found.push_back(property_of(node, CM_DRP_DEVICEDESC));
    }
  });
  EXPECT_TRUE(undocked.empty());
  std::sort(found.begin(), found.end());
  EXPECT_EQ((std::vector<std::string>{"USB Keyboard", "Xelic100 Ethernet Adapter"}), found);
}

TEST_F(NotebookSystemTest, ReleaseThroughTheDockLibraryEndsTheDockAndItsNodesForGood) {
  ASSERT_TRUE(notebook->dock("Station A"));
  const std::string keyboard = system->pnp().instance_id("PCI/USB0/Port2/Keyboard");
  ASSERT_FALSE(keyboard.empty());
  in_program([&] {
    HANDLE events = CreateFileA("\\\\.\\KORVG", 0, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, events);
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD request[2] = {0, kLeftTheDock};
    DWORD reply[2] = {0xFFFFFFFF, 0};
    DWORD bytes = 0;
    ASSERT_FALSE(DeviceIoControl(events, kDockEventIoctl, request, sizeof request, reply, sizeof reply, &bytes,
                                 &overlapped));
    ASSERT_EQ(static_cast<DWORD>(ERROR_IO_PENDING), GetLastError());

    HMODULE library = LoadLibraryA("QXEKORVD.dll");
    ASSERT_NE(nullptr, library);
    auto release = reinterpret_cast<DWORD(WINAPI*)(HANDLE)>(GetProcAddress(library, "DockDevEjectControl"));
    ASSERT_NE(nullptr, release);
    HANDLE control = CreateFileA("\\\\.\\KORVG", 0, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, control);
    EXPECT_EQ(0u, release(control));
    CloseHandle(control);
    FreeLibrary(library);

    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(overlapped.hEvent, 1000));
    EXPECT_EQ(0u, reply[0]);
    DEVINST node = 0, root = 0;
    EXPECT_EQ(CR_NO_SUCH_DEVNODE, CM_Locate_DevNodeA(&node, const_cast<char*>(keyboard.c_str()), 0));
    ASSERT_EQ(CR_SUCCESS, CM_Locate_DevNodeA(&root, nullptr, 0));
    ASSERT_EQ(CR_SUCCESS, CM_Reenumerate_DevNode(root, CM_REENUMERATE_SYNCHRONOUS));
    EXPECT_EQ(CR_NO_SUCH_DEVNODE, CM_Locate_DevNodeA(&node, const_cast<char*>(keyboard.c_str()), 0));
    CloseHandle(overlapped.hEvent);
    CloseHandle(events);
  });
  EXPECT_FALSE(notebook->docked());
}

// The road a port class takes from a dock port to the device on it: the host controller, its
// root hub, the port's driver key, and the node with that key.
TEST_F(NotebookSystemTest, APortsDriverKeyLeadsToTheDeviceOnIt) {
  ASSERT_TRUE(notebook->dock("Station A"));
  std::vector<std::string> on_ports;
  in_program([&] {
    HANDLE controller = CreateFileA("\\\\.\\HCD0", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, controller);
    alignas(4) char buffer[512] = {};
    DWORD bytes = 0;
    ASSERT_TRUE(DeviceIoControl(controller, IOCTL_USB_GET_ROOT_HUB_NAME, buffer, sizeof buffer, buffer, sizeof buffer,
                                &bytes, nullptr));
    const auto* hub_name = reinterpret_cast<const USB_ROOT_HUB_NAME*>(buffer);
    const std::string hub_path = "\\\\.\\" + narrow(reinterpret_cast<const char16_t*>(hub_name->RootHubName), 200);
    CloseHandle(controller);
    HANDLE hub = CreateFileA(hub_path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hub) << hub_path;
    DEVINST root = 0;
    ASSERT_EQ(CR_SUCCESS, CM_Locate_DevNodeA(&root, nullptr, 0));
    for (ULONG port = 1; port <= 3; ++port) {
      memset(buffer, 0, sizeof buffer);
      auto* key = reinterpret_cast<USB_NODE_CONNECTION_DRIVERKEY_NAME*>(buffer);
      key->ConnectionIndex = port;
      ASSERT_TRUE(DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, buffer, sizeof buffer, buffer,
                                  sizeof buffer, &bytes, nullptr));
      const std::string driver_key = narrow(reinterpret_cast<const char16_t*>(key->DriverKeyName), 200);
      on_ports.push_back(description_by_driver_key(root, driver_key));
    }
    CloseHandle(hub);
  });
  EXPECT_EQ((std::vector<std::string>{"USB Optical Mouse", "USB Keyboard", "USB Hub"}), on_ports);
}

// The external output shows the monitor of the station the notebook sits on: Station A's, another
// model on Station B, none on Station C (nothing on its connector), and none off the dock.
TEST_F(NotebookSystemTest, TheExternalMonitorFollowsTheDock) {
  gdi::DisplayState& displays = gdi::display_state(machine);
  notebook::add_default_station(*notebook, "Station B", 0x2B3C, 0xBEEF, false,
                                notebook::external_monitor("AMB1600", {{1024, 768, 75}, {1600, 1200}}));
  notebook::add_default_station(*notebook, "Station C", 0x3C4D, 0xF00D, false, std::nullopt);
  const gdi::Monitor station_b{"AMB1600", {{1024, 768, 0, 75}, {1600, 1200, 0, 60}}};
  struct Case {
    const char* station;  // null: pulled off the dock
    std::optional<gdi::Monitor> monitor;
  };
  const std::vector<Case> cases = {
      {nullptr, std::nullopt},      {"Station A", gdi::default_external_monitor()}, {nullptr, std::nullopt},
      {"Station B", station_b},     {nullptr, std::nullopt},
      {"Station C", std::nullopt},  {nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.station) {
      ASSERT_TRUE(notebook->dock(c.station)) << c.station;
    } else if (notebook->docked()) {
      ASSERT_TRUE(notebook->pull());
    }
    const char* where = c.station ? c.station : "off the dock";
    const gdi::Monitor* seen = displays.external_monitor();
    EXPECT_EQ(c.monitor.has_value(), seen != nullptr) << where;
    EXPECT_TRUE(!c.monitor || !seen || *c.monitor == *seen) << where << ": model " << (seen ? seen->model : "");
  }
}

}  // namespace
}  // namespace ambrix
