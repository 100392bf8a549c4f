// The control driver: register calls and the firmware's docking-service switch on "\\.\KORVD",
// dock-event requests on "\\.\KORVG" completed by the hardware's dock events or ended by closing
// their handle, opens refused while a driver service is stopped, and the pointing-device driver.
#include <windows.h>

#include <string>
#include <vector>

#include "advapi32/service_manager.h"
#include "maker_fixture.h"

namespace ambrix::maker_test {
namespace {

using maker::kIoctlDockEvent;
using maker::kIoctlRegisterCall;

// One register call on `device`: returns the six output words (status first), or an empty vector
// when DeviceIoControl fails.
std::vector<DWORD> register_call(HANDLE device, DWORD call, DWORD item = maker::kItemDockingService, DWORD value = 0) {
  // One buffer serves as input and output, so the status replaces the call number in word 0, and
  // the item and value come back in words 1 and 2. On failure the empty vector makes the callers'
  // at() throw rather than read a word that is not there.
  DWORD block[6] = {call, item, value, 0, 0, 0};
  DWORD bytes = 0;
  if (!DeviceIoControl(device, kIoctlRegisterCall, block, sizeof block, block, sizeof block, &bytes, nullptr)) return {};
  return std::vector<DWORD>(block, block + 6);
}

// Read access is what register calls require. Passing 0 still opens the device, but a register
// call on that handle fails with ERROR_ACCESS_DENIED.
HANDLE open_korvd(DWORD access = GENERIC_READ) {
  return CreateFileA("\\\\.\\KORVD", access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

using ControlDriverTest = MakerTest;

TEST_F(ControlDriverTest, RegisterCallsReadAndWriteTheDockingServiceSwitch) {
  run_program(machine, [] {
    HANDLE device = open_korvd();
    HANDLE second = open_korvd();
    ASSERT_NE(INVALID_HANDLE_VALUE, device);
    ASSERT_NE(INVALID_HANDLE_VALUE, second);
    // Nothing but open works before an open.
    EXPECT_EQ(0x8200u, register_call(device, maker::kRegisterRead).at(0));
    // A successful open answers 0x0044, while read, write and close answer 1. Refusals are
    // statuses too, such as 0x8200 before an open, and DeviceIoControl itself still succeeds.
    EXPECT_EQ((std::vector<DWORD>{0x0044, 0x0136, 0, 0, 0, 0}), register_call(device, maker::kRegisterOpen));
    // Another open while open: already open, and the calls still work.
    EXPECT_EQ(0x8100u, register_call(second, maker::kRegisterOpen).at(0));
    // The second handle's own open was answered with 0x8100, yet its read works: the open state
    // belongs to the driver and not to one handle.
    EXPECT_EQ((std::vector<DWORD>{1, 0x0136, 0, 0, 0, 0}), register_call(second, maker::kRegisterRead));
    EXPECT_EQ((std::vector<DWORD>{1, 0x0136, 1, 0, 0, 0}), register_call(device, maker::kRegisterWrite, 0x0136, 1));
    EXPECT_EQ((std::vector<DWORD>{1, 0x0136, 1, 0, 0, 0}), register_call(device, maker::kRegisterRead));
    // The neighbouring item number 0x0137 is not known and gives 0x8300, although the calls are
    // open.
    EXPECT_EQ(0x8300u, register_call(device, maker::kRegisterRead, 0x0137).at(0));
    EXPECT_EQ(1u, register_call(device, maker::kRegisterClose).at(0));
    EXPECT_EQ(0x8200u, register_call(device, maker::kRegisterRead).at(0));
    // Closing the handle that opened them ends the register calls' open as well.
    EXPECT_EQ(0x0044u, register_call(second, maker::kRegisterOpen).at(0));
    // This handle made the last open. Had closing it not ended that open, the next line would get
    // 0x8100 and not 0x0044.
    CloseHandle(second);
    EXPECT_EQ(0x0044u, register_call(device, maker::kRegisterOpen).at(0));
    CloseHandle(device);

    // A handle without read access may not make register calls; a short block is refused.
    HANDLE no_access = open_korvd(0);
    DWORD block[6] = {maker::kRegisterOpen, 0x0136};
    DWORD bytes = 0;
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(DeviceIoControl(no_access, kIoctlRegisterCall, block, sizeof block, block, sizeof block, &bytes, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    CloseHandle(no_access);
    device = open_korvd();
    // Eight bytes cover only two of the six words. A short input and a short output are told apart
    // by their error codes.
    EXPECT_FALSE(DeviceIoControl(device, kIoctlRegisterCall, block, 8, block, sizeof block, &bytes, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_FALSE(DeviceIoControl(device, kIoctlRegisterCall, block, sizeof block, block, 8, &bytes, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    CloseHandle(device);
  });
  EXPECT_TRUE(maker::docking_service_switch(machine));

  // The switch lives in the firmware: a restart of the driver keeps it.
  services::ServiceControlManager& manager = services::manager_of(machine);
  // The switch was left at 1 by the write above. After stopping and starting, the driver needs a
  // new open, but the value in word 2 must still be 1.
  manager.stop_driver(manager.find("KORVD"));
  services::RequestPtr request;
  manager.start(manager.find("KORVD"), {}, &request);
  run_program(machine, [] {
    HANDLE device = open_korvd();
    EXPECT_EQ(0x0044u, register_call(device, maker::kRegisterOpen).at(0));
    EXPECT_EQ(1u, register_call(device, maker::kRegisterRead).at(2));
    CloseHandle(device);
  });
}

TEST_F(ControlDriverTest, DockingServiceSwitchIsOffOnANewMachine) {
  EXPECT_FALSE(maker::docking_service_switch(machine));
  // Sets the switch from the firmware side and reads it through the driver, the opposite direction
  // to the test above.
  maker::set_docking_service_switch(machine, true);
  run_program(machine, [] {
    HANDLE device = open_korvd();
    register_call(device, maker::kRegisterOpen);
    EXPECT_EQ(1u, register_call(device, maker::kRegisterRead).at(2));
    CloseHandle(device);
  });
}

// A program that keeps one dock-event request pending per event id, each on its own overlapped
// handle, and logs each completion as "0x81 0 0" (id, then the two output words).
struct DockEventWaiter {
  // At most three ids, because the handles, events and outputs are arrays of three.
  std::vector<DWORD> ids;
  // Set once all requests are pending. A test must wait for it before causing a dock event, or the
  // event could pass before anyone waits for it.
  bool ready = false;
  bool close_now = false;
  std::vector<std::string> log;
  // A member rather than a local of run(), so a test can still look at the buffers after the
  // program has ended.
  DWORD outputs[3][2];

  void run() {
    const int count = static_cast<int>(ids.size());
    HANDLE handles[3];
    HANDLE events[3];
    OVERLAPPED overlapped[3] = {};
    for (int i = 0; i < count; ++i) {
      handles[i] = CreateFileA("\\\\.\\KORVG", 0, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
      ASSERT_NE(INVALID_HANDLE_VALUE, handles[i]);
      events[i] = overlapped[i].hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      DWORD input[2] = {0, ids[i]};
      // Filled with ones so that the two zero words of a completed request can be told from a
      // buffer nobody wrote to.
      outputs[i][0] = outputs[i][1] = 0xFFFFFFFF;
      EXPECT_FALSE(DeviceIoControl(handles[i], kIoctlDockEvent, input, sizeof input, outputs[i], sizeof outputs[i],
                                   nullptr, &overlapped[i]));
      EXPECT_EQ(static_cast<DWORD>(ERROR_IO_PENDING), GetLastError());
    }
    ready = true;
    int remaining = count;
    while (remaining > 0 && !close_now) {
      // The one-second limit is there for close_now, which signals no event and is seen only when
      // the loop comes round.
      const DWORD result = WaitForMultipleObjects(count, events, FALSE, 1000);
      if (result == WAIT_TIMEOUT) continue;
      const int i = static_cast<int>(result - WAIT_OBJECT_0);
      DWORD bytes = 0;
      EXPECT_TRUE(GetOverlappedResult(handles[i], &overlapped[i], &bytes, FALSE));
      EXPECT_EQ(8u, bytes);
      char line[40];
      snprintf(line, sizeof line, "0x%lX %lX %lX", static_cast<unsigned long>(ids[i]),
               static_cast<unsigned long>(outputs[i][0]), static_cast<unsigned long>(outputs[i][1]));
      log.push_back(line);
      // The events are manual-reset, so a completed one stays signalled and the wait would return
      // the same index again. A new unsignalled event keeps the slot filled and the indexes in
      // step with ids.
      events[i] = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // never set: that one is done
      --remaining;
    }
    // Closing also ends requests that are still pending, which is how the close_now path finishes.
    for (int i = 0; i < count; ++i) CloseHandle(handles[i]);
  }
};

TEST_F(ControlDriverTest, DockEventRequestsCompleteWhenTheHardwareEventHappens) {
  // Both ways of leaving the dock must give the same event 0x83. The first round ends undocked, so
  // the second can dock again.
  for (const bool released : {false, true}) {
    SCOPED_TRACE(released ? "released" : "pulled");
    DockEventWaiter waiter;
    waiter.ids = {maker::kEventDocked, maker::kEventEjectButton, maker::kEventLeftDock};
    ProcessPtr process = start([&] { waiter.run(); });
    ASSERT_TRUE(machine.run_until([&] { return waiter.ready; }, 1000));
    // Half a second without a dock event must complete nothing; otherwise the later checks could
    // be met by requests that end on their own.
    machine.run_for(500);
    EXPECT_TRUE(waiter.log.empty());

    ASSERT_TRUE(notebook->dock("Station A"));
    machine.run_for(100);
    EXPECT_EQ((std::vector<std::string>{"0x81 0 0"}), waiter.log);
    ASSERT_TRUE(notebook->press_eject_button());
    machine.run_for(100);
    EXPECT_EQ((std::vector<std::string>{"0x81 0 0", "0x82 0 0"}), waiter.log);
    ASSERT_TRUE(released ? notebook->release() : notebook->pull());
    // The program ends by itself once its third request completes, and it must do so before the
    // waiter it refers to goes out of scope.
    ASSERT_TRUE(finish(process));
    EXPECT_EQ((std::vector<std::string>{"0x81 0 0", "0x82 0 0", "0x83 0 0"}), waiter.log);
  }
}

TEST_F(ControlDriverTest, ClosingTheHandleEndsAPendingDockEventRequestWithItsOutputUntouched) {
  DockEventWaiter waiter;
  waiter.ids = {maker::kEventDocked, maker::kEventLeftDock};
  ProcessPtr process = start([&] { waiter.run(); });
  ASSERT_TRUE(machine.run_until([&] { return waiter.ready; }, 1000));
  ASSERT_TRUE(notebook->dock("Station A"));
  machine.run_for(100);
  waiter.close_now = true;
  ASSERT_TRUE(finish(process));
  EXPECT_EQ((std::vector<std::string>{"0x81 0 0"}), waiter.log);
  // Index 1 is the kEventLeftDock request, which was still pending at the close. Its buffer must
  // keep the ones it was filled with.
  EXPECT_EQ(0xFFFFFFFFu, waiter.outputs[1][0]);
  EXPECT_EQ(0xFFFFFFFFu, waiter.outputs[1][1]);
  // The event of the ended request is signalled and its result says it was aborted.
  run_program(machine, [] {
    HANDLE device = CreateFileA("\\\\.\\KORVG", 0, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD input[2] = {0, maker::kEventEjectButton};
    DWORD output[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    EXPECT_FALSE(DeviceIoControl(device, kIoctlDockEvent, input, sizeof input, output, sizeof output, nullptr,
                                 &overlapped));
    CloseHandle(device);
    // A timeout of 0 only tests the event, so it must already be signalled when CloseHandle
    // returns.
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(overlapped.hEvent, 0));
    DWORD bytes = 0;
    // The handle is closed, but the result of a finished request is read from the OVERLAPPED
    // structure, so the call can still report the abort.
    EXPECT_FALSE(GetOverlappedResult(device, &overlapped, &bytes, FALSE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_OPERATION_ABORTED), GetLastError());
    EXPECT_EQ(0xFFFFFFFFu, output[0]);
  });
  // The event comes later and finds nothing to complete.
  EXPECT_TRUE(notebook->press_eject_button());
}

TEST_F(ControlDriverTest, DockEventRequestsCheckTheirBuffers) {
  run_program(machine, [] {
    HANDLE device = CreateFileA("\\\\.\\KORVG", 0, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // One fault per row: 0x84 lies just past the known ids 0x81 to 0x83, 4 bytes of input leave
    // out the id, and 4 bytes of output cannot hold both words.
    struct Case {
      DWORD id;
      DWORD input_size, output_size;
      DWORD error;
    } cases[] = {
        {0x84, 8, 8, ERROR_INVALID_PARAMETER},
        {0x81, 4, 8, ERROR_INVALID_PARAMETER},
        {0x81, 8, 4, ERROR_INSUFFICIENT_BUFFER},
    };
    for (const Case& c : cases) {
      DWORD input[2] = {0, c.id};
      DWORD output[2] = {0xFFFFFFFF, 0xFFFFFFFF};
      SetLastError(0xdeadbeef);
      EXPECT_FALSE(DeviceIoControl(device, kIoctlDockEvent, input, c.input_size, output, c.output_size, nullptr,
                                   &overlapped));
      EXPECT_EQ(c.error, GetLastError()) << c.id << " " << c.input_size << " " << c.output_size;
    }
    // Register calls belong to KORVD and dock events to KORVG.
    DWORD block[6] = {maker::kRegisterOpen, 0x0136};
    EXPECT_FALSE(DeviceIoControl(device, kIoctlRegisterCall, block, sizeof block, block, sizeof block, nullptr,
                                 &overlapped));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_FUNCTION), GetLastError());
    CloseHandle(device);
  });
}

TEST_F(ControlDriverTest, DevicesOpenOnlyWhileTheirDriverServiceRuns) {
  services::ServiceControlManager& manager = services::manager_of(machine);
  for (const char* service : {"KORVD", "KORVG", "LMOUSE", "QXEI3E"}) {
    ASSERT_TRUE(manager.driver_running(service)) << service;
    EXPECT_EQ(static_cast<DWORD>(SERVICE_KERNEL_DRIVER), manager.find(service)->config.type);
  }
  // Stops one driver only. KORVD must still open below, which shows that each device depends on
  // its own service.
  manager.stop_driver(manager.find("KORVG"));
  run_program(machine, [] {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA("\\\\.\\KORVG", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    HANDLE device = open_korvd();
    EXPECT_NE(INVALID_HANDLE_VALUE, device);
    CloseHandle(device);
  });
}

TEST_F(ControlDriverTest, PointingDriverCountsItsControlCode) {
  run_program(machine, [] {
    HANDLE device = CreateFileA("\\\\.\\LMOUSE", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, device);
    DWORD bytes = 0;
    EXPECT_TRUE(DeviceIoControl(device, maker::kIoctlPointing, nullptr, 0, nullptr, 0, &bytes, nullptr));
    EXPECT_TRUE(DeviceIoControl(device, maker::kIoctlPointing, nullptr, 0, nullptr, 0, &bytes, nullptr));
    // Adding 4 moves the function number of a Windows control code up by one, giving a code the
    // driver does not know. The refused call must not be counted, so the total at the end is 2.
    EXPECT_FALSE(DeviceIoControl(device, maker::kIoctlPointing + 4, nullptr, 0, nullptr, 0, &bytes, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_FUNCTION), GetLastError());
    CloseHandle(device);
  });
  EXPECT_EQ(2, components->pointing_requests());
}

// Switches all five options off and keeps the rest of the fixture, so the same machine can be
// examined without the maker's parts.
class WithoutComponentsTest : public MakerTest {
 protected:
  WithoutComponentsTest() : MakerTest(maker::MakerOptions{false, false, false, false, false}) {}
};

TEST_F(WithoutComponentsTest, LeftOutComponentsAreMissingFromTheMachine) {
  run_program(machine, [] {
    for (const char* name : {"\\\\.\\KORVD", "\\\\.\\KORVG", "\\\\.\\LMOUSE", "\\\\.\\QXEI3E"}) {
      // Preset before each open, so the error that is checked belongs to this name and not to the
      // one before.
      SetLastError(0xdeadbeef);
      EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA(name, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr)) << name;
      EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError()) << name;
    }
    EXPECT_EQ(nullptr, LoadLibraryA("QXEKORVD.dll"));
    EXPECT_EQ(nullptr, LoadLibraryA("QXEI3E.dll"));
    // The USB host controllers are the system's and stay.
    HANDLE hcd = CreateFileA("\\\\.\\HCD0", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, hcd);
    CloseHandle(hcd);
  });
  // The service entry is missing as well, so this is not merely a stopped driver, which would give
  // the same open error.
  EXPECT_FALSE(services::manager_of(machine).find("KORVD"));
}

}  // namespace
}  // namespace ambrix::maker_test
