// The dock information library "QXEKORVD.dll": its seven functions over a "\\.\KORVG" handle,
// undocked, docked, and docked on a station that needs dock control; the release; and the dock
// device records of the default station.
#include <windows.h>

#include <string>
#include <vector>

#include "maker_fixture.h"

namespace ambrix::maker_test {
namespace {

using OutFn = DWORD(WINAPI*)(HANDLE, DWORD*);
using SetDockControlFn = DWORD(WINAPI*)(HANDLE, DWORD, DWORD*);
using EjectFn = DWORD(WINAPI*)(HANDLE);
using InfoFn = DWORD(WINAPI*)(HANDLE, void*, DWORD*);

// The library bound at run time, with a "\\.\KORVG" handle, as its callers use it.
struct DockLibrary {
  DockLibrary() {
    module = LoadLibraryA("QXEKORVD.dll");
    get_dock_id = reinterpret_cast<OutFn>(GetProcAddress(module, "GetDockID"));
    get_serial = reinterpret_cast<OutFn>(GetProcAddress(module, "GetSerialNo"));
    set_dock_control = reinterpret_cast<SetDockControlFn>(GetProcAddress(module, "SetDockControl"));
    eject = reinterpret_cast<EjectFn>(GetProcAddress(module, "DockDevEjectControl"));
    vldd_status = reinterpret_cast<OutFn>(GetProcAddress(module, "GetVlddStatus"));
    info_size = reinterpret_cast<OutFn>(GetProcAddress(module, "GetDockDevInfoSize"));
    info = reinterpret_cast<InfoFn>(GetProcAddress(module, "GetDockDevInfo"));
    driver = CreateFileA("\\\\.\\KORVG", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  ~DockLibrary() {
    CloseHandle(driver);
    FreeLibrary(module);
  }
  bool bound() const {
    return module && get_dock_id && get_serial && set_dock_control && eject && vldd_status && info_size && info &&
           driver != INVALID_HANDLE_VALUE;
  }
  // "result id serial vldd" of the three readers.
  std::string state() {
    DWORD id = 0, serial = 0, vldd = 0;
    const DWORD id_result = get_dock_id(driver, &id);
    const DWORD serial_result = get_serial(driver, &serial);
    const DWORD vldd_result = vldd_status(driver, &vldd);
    char text[64];
    snprintf(text, sizeof text, "%lu %lX %lu %lX %lu %lu", static_cast<unsigned long>(id_result),
             static_cast<unsigned long>(id), static_cast<unsigned long>(serial_result),
             static_cast<unsigned long>(serial), static_cast<unsigned long>(vldd_result),
             static_cast<unsigned long>(vldd));
    return text;
  }

  HMODULE module;
  OutFn get_dock_id, get_serial, vldd_status, info_size;
  SetDockControlFn set_dock_control;
  EjectFn eject;
  InfoFn info;
  HANDLE driver;
};

using DockLibraryTest = MakerTest;

TEST_F(DockLibraryTest, ReadsTheStationTheNotebookSitsOn) {
  notebook::add_default_station(*notebook, "Station B", 0x00002B3C, 0x0000BEEF, true);
  std::vector<std::string> states;
  auto read = [&] {
    run_program(machine, [&] {
      DockLibrary library;
      ASSERT_TRUE(library.bound());
      states.push_back(library.state());
    });
  };
  read();
  notebook->dock("Station A");
  read();
  notebook->pull();
  notebook->dock("Station B");
  read();  // dock control is off: the id and serial number read 0
  run_program(machine, [&] {
    DockLibrary library;
    DWORD state = 0;
    EXPECT_EQ(0u, library.set_dock_control(library.driver, 1, &state));
    EXPECT_EQ(1u, state);
    states.push_back(library.state());
    state = 0;
    EXPECT_EQ(0u, library.set_dock_control(library.driver, 0, &state));
    EXPECT_EQ(1u, state);
    states.push_back(library.state());
    EXPECT_NE(0u, library.set_dock_control(library.driver, 2, &state));
  });
  EXPECT_EQ((std::vector<std::string>{
                "0 0 0 0 0 0",
                "0 1A2B 0 C0DE 0 1",
                "0 0 0 0 0 1",
                "0 2B3C 0 BEEF 0 1",
                "0 0 0 0 0 1",
            }),
            states);
}

TEST_F(DockLibraryTest, EjectControlReleasesTheNotebookAndCompletesLeftDockRequests) {
  notebook->dock("Station A");
  DWORD output[2] = {0xFFFFFFFF, 0xFFFFFFFF};
  DWORD results[2] = {0xFFFFFFFF, 0xFFFFFFFF};
  DWORD waited = 0;
  std::string after;
  run_program(machine, [&] {
    HANDLE events_device = CreateFileA("\\\\.\\KORVG", 0, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD input[2] = {0, maker::kEventLeftDock};
    DeviceIoControl(events_device, maker::kIoctlDockEvent, input, sizeof input, output, sizeof output, nullptr,
                    &overlapped);
    DockLibrary library;
    results[0] = library.eject(library.driver);
    waited = WaitForSingleObject(overlapped.hEvent, 1000);
    after = library.state();
    results[1] = library.eject(library.driver);  // nothing to release now
    CloseHandle(events_device);
  });
  EXPECT_EQ(0u, results[0]);
  EXPECT_NE(0u, results[1]);
  EXPECT_FALSE(notebook->docked());
  EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), waited);
  EXPECT_EQ(0u, output[0]);
  EXPECT_EQ("0 0 0 0 0 0", after);
}

std::string hex(const std::vector<unsigned char>& bytes) {
  std::string text;
  char digits[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    snprintf(digits, sizeof digits, "%02X", bytes[i]);
    text += digits;
    if (i % 16 == 15) text += "\n";
  }
  return text;
}

TEST_F(DockLibraryTest, DescribesTheDefaultStationsDevicesInRecords) {
  std::vector<unsigned char> records;
  DWORD count = 0;
  DWORD probe_result = 0, probe_size = 0;
  run_program(machine, [&] {
    DockLibrary library;
    EXPECT_EQ(0u, library.info_size(library.driver, &count));
    // A buffer short of the records gets nothing and learns the size needed.
    unsigned char small[16];
    memset(small, 0xEE, sizeof small);
    probe_size = sizeof small;
    probe_result = library.info(library.driver, small, &probe_size);
    EXPECT_EQ(0xEEu, small[0]);
    records.assign(count * 16, 0);
    DWORD size = count * 16;
    EXPECT_EQ(0u, library.info(library.driver, records.data(), &size));
    EXPECT_EQ(count * 16, size);
  });
  EXPECT_EQ(5u, count);
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), probe_result);
  EXPECT_EQ(80u, probe_size);
  // The bridge and the IDE controller below the notebook's PCI bus (type 6), the 1394 controller
  // behind the bridge with its port, and the two dock ports of the notebook's USB controller (type 12).
  EXPECT_EQ(
      "80000006006000002B1A000100000000\n"
      "8000000C010802002B1A030100000000\n"
      "80000006006800002B1A020100000000\n"
      "8000000C02E80000C410C22400000000\n"
      "8000000C03E80000C410C22400000000\n",
      hex(records));
}

TEST_F(DockLibraryTest, RecordsDescribeTheCurrentElseTheLastElseTheFirstStation) {
  notebook::add_default_station(*notebook, "Station B", 0x00002B3C, 0x0000BEEF);
  EXPECT_EQ("Station A", components->described_station()->name);
  notebook->dock("Station B");
  EXPECT_EQ("Station B", components->described_station()->name);
  notebook->pull();
  EXPECT_EQ("Station B", components->described_station()->name);
  EXPECT_EQ(5u, maker::dock_dev_records(*notebook, *components->described_station()).size());
}

}  // namespace
}  // namespace ambrix::maker_test
