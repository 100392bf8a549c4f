// Device I/O: opening a driver's device while its service runs, share modes between opens,
// synchronous and overlapped DeviceIoControl, GetOverlappedResult, output-size errors and the
// abort of pending requests when their handle closes.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <string>
#include <vector>

#include "advapi32/service_manager.h"
#include "machine/device_io.h"
#include "support/machine_fixture.h"
#include "xp_machine.h"

namespace ambrix {
namespace {

using ambrix::testing::run_program;
using ambrix::testing::register_program;
using ambrix::testing::start_program;

// Control codes of the test driver.
constexpr DWORD kAnswer = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x801, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD kHold = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x802, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD kTooSmall = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x803, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD kWriteOnly = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x804, METHOD_BUFFERED, FILE_WRITE_ACCESS);
constexpr DWORD kEcho = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x805, METHOD_BUFFERED, FILE_ANY_ACCESS);

// Answers kAnswer with "0123456789" (ERROR_MORE_DATA when it does not fit), echoes its input,
// keeps kHold requests for the test to complete, and refuses everything else.
class TestDriver : public DeviceDriver {
 public:
  void control(const IoRequestPtr& request) override {
    codes.push_back(request->code());
    const std::string answer = "0123456789";
    switch (request->code()) {
      case kAnswer:
      case kWriteOnly:
        request->complete(request->output_size() < answer.size() ? ERROR_MORE_DATA : ERROR_SUCCESS, answer);
        break;
      case kEcho: request->complete(ERROR_SUCCESS, request->input()); break;
      case kTooSmall: request->complete(ERROR_INSUFFICIENT_BUFFER, answer); break;
      case kHold: held.push_back(request); break;
      default: request->complete(ERROR_INVALID_FUNCTION); break;
    }
  }
  void closed(DeviceFile&) override { ++closes; }

  std::vector<DWORD> codes;
  std::vector<IoRequestPtr> held;
  int closes = 0;
};

class DeviceIoTest : public ::testing::Test {
 protected:
  DeviceIoTest() {
    services::ServiceConfig config;
    config.name = "TESTDRV";
    config.type = SERVICE_KERNEL_DRIVER;
    config.start_type = SERVICE_DEMAND_START;
    config.image_path = "System32\\DRIVERS\\testdrv.sys";
    config.account.clear();
    service = scm().add_service(config);
    start_driver();
    attach_device(machine, "TESTDEV", "TESTDRV", driver);
  }
  services::ServiceControlManager& scm() { return services::manager_of(machine); }
  void start_driver() {
    services::RequestPtr request;
    scm().start(service, {}, &request);
  }

  // Runs `body` as a program until `until` holds at a quiet moment (at most a minute of virtual
  // time) and returns the process so that the test can go on with it.
  ProcessPtr start(std::function<void()> body) { return start_program(machine, register_program(machine, body)); }
  bool finish(const ProcessPtr& process) {
    return machine.run_until([&] { return process->exited(); }, 60'000);
  }

  XpMachine machine;
  std::shared_ptr<TestDriver> driver = std::make_shared<TestDriver>();
  services::ServicePtr service;
};

HANDLE open_device(DWORD access, DWORD share, DWORD flags = 0) {
  return CreateFileA("\\\\.\\TESTDEV", access, share, nullptr, OPEN_EXISTING, flags, nullptr);
}

TEST_F(DeviceIoTest, OpensOnlyWhileTheDriverServiceRuns) {
  scm().stop_driver(service);
  run_program(machine, [] {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(INVALID_HANDLE_VALUE, open_device(0, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  });
  start_driver();
  HANDLE kept = nullptr;
  ProcessPtr process = start([&] {
    kept = open_device(GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(INVALID_HANDLE_VALUE, kept);
    Sleep(1000);
    // A handle opened before the service stopped still reaches the driver.
    char out[16] = {};
    DWORD bytes = 0;
    EXPECT_TRUE(DeviceIoControl(kept, kAnswer, nullptr, 0, out, sizeof out, &bytes, nullptr));
    EXPECT_EQ(10u, bytes);
    EXPECT_EQ(INVALID_HANDLE_VALUE, open_device(0, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  });
  machine.run_for(500);
  scm().stop_driver(service);
  ASSERT_TRUE(finish(process));
}

TEST_F(DeviceIoTest, OpensShareTheDeviceAsTheirShareModesAllow) {
  struct Case {
    DWORD first_access, first_share, second_access, second_share;
    DWORD error;  // of the second open
  };
  const Case cases[] = {
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, ERROR_SUCCESS},
      {GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ, ERROR_SHARING_VIOLATION},
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, 0, ERROR_SHARING_VIOLATION},
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, ERROR_SHARING_VIOLATION},
      {GENERIC_WRITE, FILE_SHARE_WRITE | FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_WRITE, ERROR_SUCCESS},
      // Opens asking no data access take part in no sharing check.
      {0, 0, 0, 0, ERROR_SUCCESS},
      {GENERIC_READ, 0, 0, 0, ERROR_SUCCESS},
      {0, 0, GENERIC_READ | GENERIC_WRITE, 0, ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    run_program(machine, [&] {
      HANDLE first = open_device(c.first_access, c.first_share);
      ASSERT_NE(INVALID_HANDLE_VALUE, first);
      SetLastError(0xdeadbeef);
      HANDLE second = open_device(c.second_access, c.second_share);
      EXPECT_EQ(c.error, GetLastError()) << std::hex << c.first_access << "/" << c.first_share << " then "
                                         << c.second_access << "/" << c.second_share;
      EXPECT_EQ(c.error == ERROR_SUCCESS, second != INVALID_HANDLE_VALUE);
      if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
      CloseHandle(first);
      // Once closed, the first open no longer stands in the way.
      HANDLE again = open_device(c.second_access, c.second_share);
      EXPECT_NE(INVALID_HANDLE_VALUE, again);
      CloseHandle(again);
    });
  }
}

TEST_F(DeviceIoTest, SynchronousCallsCopyWhatTheDriverAnswers) {
  run_program(machine, [] {
    HANDLE device = open_device(GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(INVALID_HANDLE_VALUE, device);
    char out[16];
    DWORD bytes = 0xdeadbeef;

    memset(out, 'x', sizeof out);
    EXPECT_TRUE(DeviceIoControl(device, kAnswer, nullptr, 0, out, sizeof out, &bytes, nullptr));
    EXPECT_EQ(10u, bytes);
    EXPECT_EQ("0123456789xxxxxx", std::string(out, sizeof out));

    // The buffered input reaches the driver; input and output may be one buffer.
    memcpy(out, "abcd", 4);
    EXPECT_TRUE(DeviceIoControl(device, kEcho, out, 4, out, sizeof out, &bytes, nullptr));
    EXPECT_EQ(4u, bytes);
    EXPECT_EQ("abcd", std::string(out, 4));

    // More data than room: what fits is copied and the call says so.
    memset(out, 'x', sizeof out);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(DeviceIoControl(device, kAnswer, nullptr, 0, out, 4, &bytes, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_MORE_DATA), GetLastError());
    EXPECT_EQ(4u, bytes);
    EXPECT_EQ("0123xx", std::string(out, 6));

    // A buffer the driver calls too small receives nothing.
    memset(out, 'x', sizeof out);
    EXPECT_FALSE(DeviceIoControl(device, kTooSmall, nullptr, 0, out, sizeof out, &bytes, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_EQ(0u, bytes);
    EXPECT_EQ("xxxx", std::string(out, 4));

    struct Refusal {
      HANDLE handle;
      DWORD code;
      LPDWORD returned;
      DWORD error;
    } refusals[] = {
        {device, 0x00220FFC, &bytes, ERROR_INVALID_FUNCTION},       // the driver does not know it
        {device, kWriteOnly, &bytes, ERROR_ACCESS_DENIED},          // the code asks for write access
        {device, kAnswer, nullptr, ERROR_INVALID_PARAMETER},        // nowhere to put the count
        {reinterpret_cast<HANDLE>(0x7770), kAnswer, &bytes, ERROR_INVALID_HANDLE},
    };
    for (const Refusal& r : refusals) {
      SetLastError(0xdeadbeef);
      EXPECT_FALSE(DeviceIoControl(r.handle, r.code, nullptr, 0, out, sizeof out, r.returned, nullptr)) << r.code;
      EXPECT_EQ(r.error, GetLastError()) << std::hex << r.code;
    }
    HANDLE writer = open_device(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_EQ(INVALID_HANDLE_VALUE, writer);  // the first open does not share writing
    CloseHandle(device);
    writer = open_device(GENERIC_READ | GENERIC_WRITE, 0);
    EXPECT_TRUE(DeviceIoControl(writer, kWriteOnly, nullptr, 0, out, sizeof out, &bytes, nullptr));
    CloseHandle(writer);
  });
}

TEST_F(DeviceIoTest, SynchronousCallWaitsOnTheVirtualClockForTheDriver) {
  char out[16] = {};
  DWORD bytes = 0;
  BOOL result = FALSE;
  VirtualMs returned_at = 0;
  ProcessPtr process = start([&] {
    HANDLE device = open_device(GENERIC_READ, FILE_SHARE_READ);
    result = DeviceIoControl(device, kHold, nullptr, 0, out, sizeof out, &bytes, nullptr);
    returned_at = machine.now_ms();
    CloseHandle(device);
  });
  ASSERT_TRUE(machine.run_until([&] { return driver->held.size() == 1; }, 1000));
  machine.run_for(5000);
  EXPECT_FALSE(process->exited());
  const VirtualMs completed_at = machine.now_ms();
  driver->held[0]->complete(ERROR_SUCCESS, "done");
  ASSERT_TRUE(finish(process));
  EXPECT_TRUE(result);
  EXPECT_EQ(4u, bytes);
  EXPECT_EQ("done", std::string(out, 4));
  EXPECT_EQ(completed_at, returned_at);
}

TEST_F(DeviceIoTest, OverlappedCallPendsUntilASimulatedThreadCompletesIt) {
  char out[8];
  memset(out, 'x', sizeof out);
  OVERLAPPED overlapped{};
  std::vector<std::string> seen;
  ProcessPtr process = start([&] {
    HANDLE device = open_device(0, 0, FILE_FLAG_OVERLAPPED);
    overlapped.hEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);  // reset by the call
    DWORD bytes = 0xdeadbeef;
    EXPECT_FALSE(DeviceIoControl(device, kHold, nullptr, 0, out, sizeof out, &bytes, &overlapped));
    EXPECT_EQ(static_cast<DWORD>(ERROR_IO_PENDING), GetLastError());
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(overlapped.hEvent, 0));
    EXPECT_FALSE(GetOverlappedResult(device, &overlapped, &bytes, FALSE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_IO_INCOMPLETE), GetLastError());
    EXPECT_EQ("xxxx", std::string(out, 4));

    // Another thread of the program completes it, as a driver's worker would.
    HANDLE worker = CreateThread(
        nullptr, 0,
        [](LPVOID context) -> DWORD {
          Sleep(700);
          static_cast<TestDriver*>(context)->held.at(0)->complete(ERROR_MORE_DATA, "0123456789");
          return 0;
        },
        driver.get(), 0, nullptr);
    EXPECT_TRUE(GetOverlappedResult(device, &overlapped, &bytes, TRUE) == FALSE);
    EXPECT_EQ(static_cast<DWORD>(ERROR_MORE_DATA), GetLastError());
    EXPECT_EQ(8u, bytes);
    EXPECT_EQ(8u, overlapped.InternalHigh);
    EXPECT_EQ("01234567", std::string(out, 8));
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(overlapped.hEvent, 0));
    WaitForSingleObject(worker, 10'000);

    // Completed at once: TRUE, with the event set.
    EXPECT_TRUE(DeviceIoControl(device, kEcho, const_cast<char*>("ab"), 2, out, sizeof out, &bytes, &overlapped));
    EXPECT_EQ(2u, bytes);
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(overlapped.hEvent, 0));
    EXPECT_TRUE(GetOverlappedResult(device, &overlapped, &bytes, FALSE));
    EXPECT_EQ(2u, bytes);

    // An overlapped handle needs the caller's OVERLAPPED with an event.
    OVERLAPPED without_event{};
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(DeviceIoControl(device, kAnswer, nullptr, 0, out, sizeof out, &bytes, &without_event));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(DeviceIoControl(device, kAnswer, nullptr, 0, out, sizeof out, &bytes, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    CloseHandle(overlapped.hEvent);
    CloseHandle(device);
  });
  ASSERT_TRUE(finish(process));
}

TEST_F(DeviceIoTest, ClosingTheHandleAbortsItsPendingRequestsWithoutTouchingTheirOutput) {
  DWORD outputs[2][2] = {{0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF}};
  OVERLAPPED overlapped[2] = {};
  HANDLE device = nullptr;
  ProcessPtr process = start([&] {
    device = open_device(0, 0, FILE_FLAG_OVERLAPPED);
    HANDLE other = open_device(0, 0, FILE_FLAG_OVERLAPPED);
    for (int i = 0; i < 2; ++i) {
      overlapped[i].hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      EXPECT_FALSE(DeviceIoControl(i == 0 ? device : other, kHold, nullptr, 0, outputs[i], sizeof outputs[i],
                                   nullptr, &overlapped[i]));
    }
    // A duplicate keeps the open alive; the last close ends the requests of that open only.
    HANDLE duplicate = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), device, GetCurrentProcess(), &duplicate, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    CloseHandle(device);
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(overlapped[0].hEvent, 0));
    CloseHandle(duplicate);
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(overlapped[0].hEvent, 1000));
    DWORD bytes = 0xdeadbeef;
    EXPECT_FALSE(GetOverlappedResult(device, &overlapped[0], &bytes, TRUE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_OPERATION_ABORTED), GetLastError());
    EXPECT_EQ(0u, bytes);
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(overlapped[1].hEvent, 0));
    CloseHandle(other);
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(overlapped[1].hEvent, 0));
  });
  ASSERT_TRUE(finish(process));
  for (auto& output : outputs) {
    EXPECT_EQ(0xFFFFFFFFu, output[0]);
    EXPECT_EQ(0xFFFFFFFFu, output[1]);
  }
  EXPECT_EQ(2, driver->closes);
  // A late completion of an aborted request changes nothing.
  driver->held.at(0)->complete(ERROR_SUCCESS, "zzzzzzzz");
  EXPECT_EQ(0xFFFFFFFFu, outputs[0][0]);
  EXPECT_EQ(static_cast<DWORD>(ERROR_OPERATION_ABORTED), driver->held.at(0)->error());
}

// The machine is taken down while a program waits on an overlapped request: the request is
// aborted without writing into the program's OVERLAPPED, whose thread is gone by then.
TEST(DeviceIoTeardown, AMachineTakenDownWithARequestPendingWritesNothingBack) {
  OVERLAPPED overlapped{};
  {
    XpMachine machine;
    auto driver = std::make_shared<TestDriver>();
    services::ServiceConfig config;
    config.name = "TESTDRV";
    config.type = SERVICE_KERNEL_DRIVER;
    config.start_type = SERVICE_DEMAND_START;
    config.image_path = "System32\\DRIVERS\\testdrv.sys";
    config.account.clear();
    services::RequestPtr request;
    services::manager_of(machine).start(services::manager_of(machine).add_service(config), {}, &request);
    attach_device(machine, "TESTDEV", "TESTDRV", driver);
    ProcessPtr process = start_program(machine, register_program(machine, [&] {
      HANDLE device = open_device(0, 0, FILE_FLAG_OVERLAPPED);
      overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      DWORD out[2] = {};
      DeviceIoControl(device, kHold, nullptr, 0, out, sizeof out, nullptr, &overlapped);
      WaitForSingleObject(overlapped.hEvent, INFINITE);
    }));
    ASSERT_TRUE(machine.run_until([&] { return driver->held.size() == 1; }, 1000));
    EXPECT_FALSE(process->exited());
  }
  EXPECT_EQ(static_cast<ULONG_PTR>(STATUS_PENDING), overlapped.Internal);
}

}  // namespace
}  // namespace ambrix
