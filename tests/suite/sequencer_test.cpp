// The dock/undock sequencer over the default notebook on Station A: the undock, dock and clean-up
// procedures with their device steps and roll-backs, the publishing of the dock state, the battery
// check and the dock I/O threads.
#include <windows.h>
#include <wtsapi32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dock_service/resource.h"
#include "dock_service/service_control.h"
#include "sequencer_fixture.h"
#include "shared/named_events.h"
#include "shared/names.h"

namespace ambrix {
namespace {

using notebook::DeviceState;
using namespace suite_testing;

// The undock's group steps on Station A, in the order the sequencer runs them. The 1394 controller
// sits behind the dock bridge: once the bridge is removed its port entry names no controller.
const std::vector<std::string> kUndockSteps = {
    "lpt remove",         "usb stop 3", "usb stop 2", "1394 stop 1", "pci remove " + std::string(kIde),
    "pci remove " + std::string(kBridge), "usb remove 3", "usb remove 2", "released"};

std::string event_name(const char* format, DWORD session) {
  CHAR name[96];
  wsprintfA(name, format, session);
  return name;
}

bool signalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

bool has_step(SequencerMachine& m, const std::string& step) {
  const std::vector<std::string>& steps = m.log().steps;
  return std::find(steps.begin(), steps.end(), step) != steps.end();
}

// Every device of the dock is back and working (the 1394 camera behind the dock bridge too), and
// the PC still sits on the dock.
void expect_everything_given_back(SequencerMachine& m) {
  EXPECT_TRUE(m.suite.notebook->docked());
  EXPECT_TRUE(IsServiceDocked());
  for (const char* description : {kKeyboard, kStorage, kPrinter, kBridge, kIde, kEthernet, kCamera})
    EXPECT_EQ(DeviceState::started, m.state(description)) << description;
  EXPECT_FALSE(has_step(m, "released"));
  EXPECT_TRUE(IsIdle());
}

// A device of each class refuses at each step of the undock: the failing step and every step
// before it are undone, and the message names the device (the parallel port's group keeps its
// label).
TEST(SequencerTest, ADeviceThatRefusesIsNamedAndEverythingIsGivenBack) {
  enum Fault { refuses_stop, refuses_removal, refuses_eject };
  struct Case {
    const char* device;
    Fault fault;
    int steps_result;
    UINT message;
    const char* named;
  } cases[] = {
      {kPrinter, refuses_removal, PREP_DENIED, IDS_EJECT_DENIED_BY, "Parallel port devices"},
      {kKeyboard, refuses_stop, PREP_DENIED, IDS_EJECT_DENIED_BY, kKeyboard},
      {kCamera, refuses_stop, PREP_DENIED, IDS_EJECT_DENIED_BY, kCamera},
      {kIde, refuses_removal, PREP_CANNOT_STOP, IDS_CANNOT_STOP, kIde},
      {kBridge, refuses_removal, PREP_CANNOT_STOP, IDS_CANNOT_STOP, kBridge},
      {kStorage, refuses_eject, PREP_CANNOT_STOP, IDS_CANNOT_STOP, kStorage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " fault " + std::to_string(c.fault));
    SequencerMachine m;
    if (c.fault == refuses_stop) m.device(c.device).faults.refuses_stop = true;
    if (c.fault == refuses_removal) m.device(c.device).faults.refuses_removal = true;
    if (c.fault == refuses_eject) m.log().usb_eject_refused_by = c.device;
    m.run([&] {
      CHAR message[SEQUENCER_MESSAGE_SIZE] = "";
      EXPECT_EQ(c.steps_result, UndockSteps(message, sizeof message));
      EXPECT_STREQ(c.named, message);
      expect_everything_given_back(m);

      m.log().steps.clear();
      EXPECT_FALSE(UndockProcedure());
      EXPECT_EQ(std::vector<ShownMessage>{m.failure(c.message, c.named)}, m.messages());
      expect_everything_given_back(m);
      // The parallel port's devices were taken away first and are detected again.
      EXPECT_TRUE(has_step(m, "lpt remove"));
      EXPECT_TRUE(has_step(m, "lpt redetect"));
      // A dock function taken away comes back before the port devices behind it are restored.
      EXPECT_EQ(c.steps_result == PREP_CANNOT_STOP, has_step(m, "pci enable " + std::string(kBridge)));
    });
  }
}

TEST(SequencerTest, AReleaseRefusedByTheDockGivesTheDevicesBack) {
  SequencerMachine m;
  m.run([&] {
    m.dock_list->refuse_release = true;
    EXPECT_FALSE(UndockProcedure());
    EXPECT_EQ(std::vector<ShownMessage>{m.failure(IDS_UNDOCK_FAILED)}, m.messages());
    EXPECT_TRUE(has_step(m, "usb remove 2"));
    expect_everything_given_back(m);
  });
}

TEST(SequencerTest, ADockDeviceThatDoesNotComeBackFailsTheDock) {
  SequencerMachine m;
  m.run([&] {
    ASSERT_TRUE(UndockProcedure());
    m.device(kBridge).faults.fails_to_start = true;
    ASSERT_TRUE(m.suite.notebook->dock("Station A"));
    EXPECT_FALSE(DockProcedure());
    EXPECT_EQ(std::vector<ShownMessage>{m.failure(IDS_NOT_DETECTED, kBridge)}, m.messages());
    EXPECT_FALSE(IsServiceDocked());
    EXPECT_TRUE(IsIdle());
  });
}

TEST(SequencerTest, DockingWithoutTheDockLibraryFailsBeforeAnyDeviceIsTouched) {
  SequencerMachineOptions options;
  options.suite.system.maker.dock_library = false;
  SequencerMachine m(options);
  m.run([&] {
    EXPECT_FALSE(DockProcedure());
    EXPECT_EQ(std::vector<ShownMessage>{m.failure(IDS_DOCK_FAILED)}, m.messages());
    EXPECT_TRUE(m.log().steps.empty());
    EXPECT_FALSE(IsServiceDocked());
  });
}

TEST(SequencerTest, APcPulledDuringTheDeviceStepsCountsAsUndocked) {
  SequencerMachine m;
  m.log().after_step = [&](const std::string& step) {
    if (step == "usb remove 3") m.suite.notebook->pull();
  };
  m.run([&] {
    EXPECT_TRUE(UndockProcedure());
    EXPECT_FALSE(IsServiceDocked());
    EXPECT_TRUE(m.messages().empty());
  });
  EXPECT_TRUE(has_step(m, "pulled"));
  EXPECT_FALSE(has_step(m, "released"));
}

TEST(SequencerTest, CleanUpAfterThePcWasPulledTakesTheDockAway) {
  SequencerMachine m;
  ASSERT_TRUE(m.suite.notebook->pull());
  m.log().steps.clear();
  m.run([&] {
    EXPECT_FALSE(IsDockedPerLibrary());
    SetServiceDocked(1);  // as the service saw it before the pull
    HANDLE keeper = CreateEventA(
        NULL, TRUE, FALSE, event_name(QXE_RZCTL_CONTROL_EVENT_FORMAT, WTSGetActiveConsoleSessionId()).c_str());
    EXPECT_TRUE(UndockCleanup());
    EXPECT_FALSE(IsServiceDocked());
    EXPECT_TRUE(signalled(keeper));
    EXPECT_TRUE(m.messages().empty());
    EXPECT_TRUE(IsIdle());
    CloseHandle(keeper);
  });
  EXPECT_TRUE(has_step(m, "lpt remove"));
  EXPECT_FALSE(has_step(m, "released"));
}

// A profile keeper stand-in: answers the control event once, after `delay_ms`.
DWORD WINAPI AnsweringKeeper(LPVOID delay) {
  char name[64];
  wsprintfA(name, QXE_RZCTL_CONTROL_EVENT_FORMAT, WTSGetActiveConsoleSessionId());
  HANDLE control = CreateEventA(NULL, TRUE, FALSE, name);
  if (WaitForSingleObject(control, INFINITE) == WAIT_OBJECT_0) {
    Sleep(static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(delay)));
    SignalNamedEvent(QXE_RZCTL_WAIT_EVENT);
  }
  CloseHandle(control);
  return 0;
}

TEST(SequencerTest, PublishingWaitsAtMostFiveSecondsForTheProfileKeeper) {
  struct Case {
    const char* name;
    bool keeper_exists;
    bool stale_answer;   // the wait event is set already, by an answer to an earlier request
    bool keeper_answers;
    DWORD waited_ms;
  } cases[] = {
      {"no keeper", false, false, false, 0},
      {"keeper answers after 300 ms", true, false, true, 300},
      {"keeper never answers", true, false, false, 5000},
      {"an earlier answer does not count", true, true, false, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SequencerMachine m;
    m.run([&] {
      HANDLE wait = c.keeper_exists ? CreateEventA(NULL, TRUE, c.stale_answer, QXE_RZCTL_WAIT_EVENT) : NULL;
      HANDLE keeper = c.keeper_answers ? CreateThread(NULL, 0, AnsweringKeeper, reinterpret_cast<LPVOID>(300), 0, NULL)
                                       : NULL;
      Sleep(10);  // the keeper waits for its control event
      const DWORD start = GetTickCount();
      PublishDockState();
      EXPECT_EQ(c.waited_ms, GetTickCount() - start);
      if (wait) {
        EXPECT_FALSE(signalled(wait));
        CloseHandle(wait);
      }
      if (keeper) {
        WaitForSingleObject(keeper, 1000);
        CloseHandle(keeper);
      }
    });
  }
}

// The control window stand-in: records the dock I/O codes it is sent.
std::vector<WPARAM>& dock_io_codes() {
  static std::vector<WPARAM> codes;
  return codes;
}

LRESULT CALLBACK RecordingWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_QXESRV_DOCKIO) {
    dock_io_codes().push_back(wparam);
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// Makes the stand-in the service's control window.
bool make_recording_window() {
  dock_io_codes().clear();
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = RecordingWindowProc;
  window_class.lpszClassName = "DockIoTestWindow";
  if (!RegisterClassA(&window_class)) return false;
  Service().control_window = CreateWindowExA(0, "DockIoTestWindow", "", 0, 0, 0, 0, 0, NULL, NULL, NULL, NULL);
  return Service().control_window != NULL;
}

void pump_for(DWORD ms) {
  Sleep(ms);
  MSG msg;
  while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

TEST(SequencerTest, DockIoThreadsTurnDockEventsIntoMessagesUntilStopped) {
  SequencerMachine m;
  m.run([&] {
    ASSERT_TRUE(make_recording_window());
    SetServiceDocked(0);

    ASSERT_TRUE(StartDockIoThreads());
    EXPECT_TRUE(IsServiceDocked());
    pump_for(100);
    for (const char* name : {"QXESRV3 DockIo Event[81]", "QXESRV3 DockIo Event[82]", "QXESRV3 DockIo Event[83]"}) {
      HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, name);
      EXPECT_TRUE(event) << name;
      if (event) CloseHandle(event);
    }
    ASSERT_TRUE(m.suite.notebook->press_eject_button());
    pump_for(100);
    ASSERT_TRUE(m.suite.notebook->pull());
    pump_for(100);
    ASSERT_TRUE(m.suite.notebook->dock("Station A"));
    pump_for(100);
    // Each thread waits again after its event.
    ASSERT_TRUE(m.suite.notebook->press_eject_button());
    pump_for(100);
    EXPECT_EQ((std::vector<WPARAM>{DOCKIO_EJECT_REQUEST, DOCKIO_UNDOCKED, DOCKIO_DOCKED, DOCKIO_EJECT_REQUEST}),
              dock_io_codes());

    const DWORD start = GetTickCount();
    StopDockIoThreads();
    EXPECT_LT(GetTickCount() - start, 1000u);
    HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, "QXESRV3 DockIo Event[82]");
    EXPECT_FALSE(event);
    ASSERT_TRUE(m.suite.notebook->press_eject_button());
    pump_for(100);
    EXPECT_EQ(4u, dock_io_codes().size());
    DestroyWindow(Service().control_window);
    Service().control_window = NULL;
  });
}

// Stopped before any thread has issued its request: the requests the threads issue afterwards are
// ended by the stop too, well before the threads would have to be terminated.
TEST(SequencerTest, AStopRightAfterTheStartStillEndsTheThreads) {
  SequencerMachine m;
  m.run([&] {
    ASSERT_TRUE(make_recording_window());
    ASSERT_TRUE(StartDockIoThreads());
    const DWORD start = GetTickCount();
    StopDockIoThreads();
    EXPECT_LE(GetTickCount() - start, 2000u);
    HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, "QXESRV3 DockIo Event[83]");
    EXPECT_FALSE(event);
    ASSERT_TRUE(m.suite.notebook->press_eject_button());
    pump_for(100);
    EXPECT_TRUE(dock_io_codes().empty());
    // A new start works as the first one did.
    ASSERT_TRUE(StartDockIoThreads());
    pump_for(100);
    ASSERT_TRUE(m.suite.notebook->press_eject_button());
    pump_for(100);
    EXPECT_EQ((std::vector<WPARAM>{DOCKIO_EJECT_REQUEST}), dock_io_codes());
    StopDockIoThreads();
    DestroyWindow(Service().control_window);
    Service().control_window = NULL;
  });
}

// A control driver that ignores the close of its handles leaves the dock I/O threads waiting: the
// stop waits 11 times 1000 ms, then terminates them.
TEST(SequencerTest, ThreadsThatDoNotEndAreTerminatedAfterElevenSeconds) {
  SequencerMachine m;
  m.suite.system->maker().set_dock_events_ignore_close(true);
  m.run([&] {
    ASSERT_TRUE(make_recording_window());
    ASSERT_TRUE(StartDockIoThreads());
    pump_for(100);
    const DWORD start = GetTickCount();
    StopDockIoThreads();
    EXPECT_EQ(11000u, GetTickCount() - start);
    DestroyWindow(Service().control_window);
    Service().control_window = NULL;
  });
  size_t terminated = 0;
  for (const std::string& line : m.suite.machine.trace().lines())
    if (line.find("TerminateThread") != std::string::npos) ++terminated;
  EXPECT_EQ(3u, terminated);
}

}  // namespace
}  // namespace ambrix
