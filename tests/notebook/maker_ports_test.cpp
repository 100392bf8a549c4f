// The dock's ports as the maker's drivers show them: the USB host controller and root hub control
// codes with their size probes and connection records on the default machine, and the IEEE 1394
// support library's device lists.
#include <usbioctl.h>
#include <windows.h>

#include <string>
#include <vector>

#include "maker_fixture.h"
#include "utf.h"

namespace ambrix::maker_test {
namespace {

std::string narrow(const WCHAR* text) { return text::utf16_to_utf8(text); }

// Asks a name record the way its callers do: a probe of `probe` bytes, then the full size.
// Returns "probe-bytes actual-length name", or the failing error.
std::string ask_name(HANDLE device, DWORD code, DWORD probe, DWORD index = 0) {
  std::vector<unsigned char> block(probe, 0);
  memcpy(block.data(), &index, sizeof index);
  DWORD bytes = 0;
  if (!DeviceIoControl(device, code, block.data(), probe, block.data(), probe, &bytes, nullptr))
    return "error " + std::to_string(GetLastError());
  const size_t length_at = probe == 10 ? 4 : 0;
  DWORD actual = 0;
  memcpy(&actual, block.data() + length_at, sizeof actual);
  std::vector<unsigned char> full(actual, 0);
  memcpy(full.data(), &index, sizeof index);
  DWORD full_bytes = 0;
  if (!DeviceIoControl(device, code, full.data(), actual, full.data(), actual, &full_bytes, nullptr))
    return "error " + std::to_string(GetLastError());
  return std::to_string(bytes) + " " + std::to_string(actual) + " " + std::to_string(full_bytes) + " " +
         narrow(reinterpret_cast<const WCHAR*>(full.data() + length_at + 4));
}

// "status hub vendor:product" of a root hub port.
std::string connection(HANDLE hub, DWORD index) {
  unsigned char block[365] = {};
  memcpy(block, &index, sizeof index);
  DWORD bytes = 0;
  if (!DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION, block, sizeof block, block, sizeof block,
                       &bytes, nullptr))
    return "error " + std::to_string(GetLastError());
  USB_NODE_CONNECTION_INFORMATION info;
  memcpy(&info, block, sizeof info);
  DWORD status = 0;
  memcpy(&status, block + 31, sizeof status);
  char text[64];
  snprintf(text, sizeof text, "%lu %u %04X:%04X", static_cast<unsigned long>(status), info.DeviceIsHub,
           info.DeviceDescriptor.idVendor, info.DeviceDescriptor.idProduct);
  return text;
}

using UsbPortsTest = MakerTest;

TEST_F(UsbPortsTest, HostControllerAndRootHubAnswerWithTheDocumentedRecords) {
  notebook->dock("Station A");
  const std::string controller_key = pnp.driver_key("PCI/USB0");
  const std::string keyboard_key = pnp.driver_key("PCI/USB0/Port2/Keyboard");
  const std::string hub_name = components->root_hub_names().at(0);
  std::vector<std::string> answers;
  run_program(machine, [&] {
    HANDLE hcd = CreateFileA("\\\\.\\HCD0", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hcd);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(INVALID_HANDLE_VALUE,
              CreateFileA("\\\\.\\HCD1", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    answers.push_back(ask_name(hcd, IOCTL_GET_HCD_DRIVERKEY_NAME, 6));
    answers.push_back(ask_name(hcd, IOCTL_USB_GET_ROOT_HUB_NAME, 6));
    answers.push_back(ask_name(hcd, IOCTL_GET_HCD_DRIVERKEY_NAME, 4));
    const std::string hub_path = "\\\\.\\" + hub_name;
    HANDLE hub = CreateFileA(hub_path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hub);
    for (DWORD port = 1; port <= 4; ++port) answers.push_back(connection(hub, port));
    answers.push_back(ask_name(hub, IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, 10, 2));
    // The hub's codes are not the controller's, and the other way round.
    answers.push_back(ask_name(hcd, IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, 10, 2));
    answers.push_back(ask_name(hub, IOCTL_USB_GET_ROOT_HUB_NAME, 6));
    CloseHandle(hub);
    CloseHandle(hcd);
  });
  const auto record = [](const std::string& name, size_t header) {
    const std::string size = std::to_string(header + (name.size() + 1) * 2);
    return std::to_string(header + 2) + " " + size + " " + size + " " + name;
  };
  EXPECT_EQ(hub_name.rfind("USB#ROOT_HUB#4&", 0), 0u) << hub_name;
  EXPECT_NE(std::string::npos, hub_name.find("#{f18a0e88-c30c-11d0-8815-00a0c906bed8}"));
  EXPECT_EQ((std::vector<std::string>{
                record(controller_key, 4),
                record(hub_name, 4),
                "error 122",
                "1 0 045E:0040",  // the notebook's mouse
                "1 0 045E:00DB",  // the dock's keyboard
                "1 1 0409:005A",  // the dock's hub
                "error 87",       // the root hub has three ports
                record(keyboard_key, 8),
                "error 1",
                "error 1",
            }),
            answers);
}

TEST_F(UsbPortsTest, DockPortsAreEmptyWhileUndocked) {
  std::vector<std::string> answers;
  const std::string hub_path = "\\\\.\\" + components->root_hub_names().at(0);
  run_program(machine, [&] {
    HANDLE hub = CreateFileA(hub_path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    for (DWORD port = 1; port <= 3; ++port) answers.push_back(connection(hub, port));
    answers.push_back(ask_name(hub, IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, 10, 2));
    CloseHandle(hub);
  });
  EXPECT_EQ((std::vector<std::string>{"1 0 045E:0040", "0 0 0000:0000", "0 0 0000:0000", "error 2"}), answers);
}

using GetListFn = DWORD(WINAPI*)(HANDLE, DWORD, DWORD, void**, DWORD*);
using FreeListFn = DWORD(WINAPI*)(void*, DWORD);

using Ieee1394Test = MakerTest;

TEST_F(Ieee1394Test, ListsTheDeviceNodesBehindAControllerPort) {
  notebook->dock("Station A");
  const DWORD controller = pnp.devinst("PCI/DockBridge/Ieee1394");
  const DWORD camera = pnp.devinst("PCI/DockBridge/Ieee1394/Camera");
  const DWORD mouse = pnp.devinst("PCI/USB0/Port1/Mouse");
  ASSERT_NE(0u, controller);
  ASSERT_NE(0u, camera);
  struct Answer {
    DWORD result, count;
    std::vector<DWORD> entries;
  };
  std::vector<Answer> answers;
  auto ask = [&](DWORD node, DWORD port) {
    HMODULE library = LoadLibraryA("QXEI3E.dll");
    auto get_list = reinterpret_cast<GetListFn>(GetProcAddress(library, "GetRemove1394DeviceList"));
    auto free_list = reinterpret_cast<FreeListFn>(GetProcAddress(library, "Free1394DeviceList"));
    ASSERT_TRUE(get_list && free_list);
    HANDLE driver = CreateFileA("\\\\.\\QXEI3E", 0, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, driver);
    void* list = reinterpret_cast<void*>(0x1);
    DWORD count = 0xFFFF;
    Answer answer;
    answer.result = get_list(driver, node, port, &list, &count);
    answer.count = count;
    if (list && count) answer.entries.assign(static_cast<DWORD*>(list), static_cast<DWORD*>(list) + 2 * count);
    if (!list) answer.entries.push_back(0xDEAD);
    free_list(list, count);
    answers.push_back(answer);
    CloseHandle(driver);
    FreeLibrary(library);
  };
  run_program(machine, [&] {
    ask(controller, 1);
    ask(controller, 2);
    ask(mouse, 1);
  });
  notebook->pull();
  run_program(machine, [&] { ask(controller, 1); });
  ASSERT_EQ(4u, answers.size());
  EXPECT_EQ(0u, answers[0].result);
  EXPECT_EQ(1u, answers[0].count);
  EXPECT_EQ((std::vector<DWORD>{camera, 0}), answers[0].entries);
  // Nothing behind another port: an empty list and no block.
  EXPECT_EQ(0u, answers[1].result);
  EXPECT_EQ(0u, answers[1].count);
  EXPECT_EQ(std::vector<DWORD>{0xDEAD}, answers[1].entries);
  // Not a 1394 controller, or a controller that has left with the dock: the request fails.
  for (size_t i : {2u, 3u}) {
    EXPECT_NE(0u, answers[i].result) << i;
    EXPECT_EQ(0u, answers[i].count) << i;
    EXPECT_EQ(std::vector<DWORD>{0xDEAD}, answers[i].entries) << i;
  }
}

}  // namespace
}  // namespace ambrix::maker_test
