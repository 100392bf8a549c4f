// The dock service's state as its control thread has it while it runs the dock and undock
// procedures, over the default notebook with the suite installed and a battery in:
//
//   SequencerMachine m;                       // docked on Station A, battery at 80 %
//   m.run([&] { EXPECT_TRUE(UndockProcedure()); });
//
// Inside run() the device classes are recording versions of the real ones, which write each group
// step ("usb stop 2", "pci remove Xelic100 IDE Controller") into `steps`; the notebook's dock
// hardware events go there too ("released", "pulled", "docked"). Alice is logged on at the console:
// the service's messages reach her as message boxes, which she answers with `answer` as each one
// appears; `messages()` is what she saw.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dock_service/device_classes.h"
#include "dock_service/dock_functions.h"
#include "dock_service/port_devices.h"
#include "dock_service/sequencer.h"
#include "dock_service/sequencer_steps.h"
#include "dock_service/settings.h"
#include "dockdev/dock_dev_list.h"
#include "dockdev/dock_devices.h"
#include "dockdev/pci_root_bus.h"
#include "hardware/battery.h"
#include "machine/registry.h"
#include "suite/qxesrv3.h"
#include "suite_install.h"
#include "suite_fixture.h"
#include "user32/automation.h"
#include "user32/msgbox.h"
#include "user32/resources.h"
#include "winlogon/session_manager.h"

namespace ambrix::suite_testing {

// A message box as the user saw it.
struct ShownMessage {
  std::string text;
  std::string icon;                  // "error", "warning", ...
  std::vector<std::string> buttons;  // "OK", "Yes", "No"
  bool operator==(const ShownMessage&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ShownMessage& m) {
  out << "{\"" << m.text << "\", " << m.icon << ",";
  for (const std::string& button : m.buttons) out << " " << button;
  return out << "}";
}

// What one run's devices and dock did; a plain global, written by the recording device classes and
// the notebook's observer.
struct SequencerLog {
  std::vector<std::string> steps;
  // The USB ports' eject step fails naming this device (the real devices were all stopped by then,
  // so none of them can refuse it).
  std::string usb_eject_refused_by;
  // Called after each recorded step with its text, to act on the hardware at a chosen moment.
  std::function<void(const std::string&)> after_step;
};

inline SequencerLog& sequencer_log() {
  static SequencerLog log;
  return log;
}

inline void record_step(const std::string& step) {
  sequencer_log().steps.push_back(step);
  if (sequencer_log().after_step) sequencer_log().after_step(step);
}

inline std::string description_of(CCfgMgr& cfg, LPCSTR id) {
  DEVINST node = 0;
  CHAR text[256] = "";
  if (cfg.LocateNode(id, &node)) CopyDeviceDescription(&cfg, node, text, sizeof text);
  return text;
}

class RecordingUsb : public CUsbPortDevices {
 public:
  BOOL StopDevices(LPSTR m, int n, LPCSTR c, LPCSTR p) override {
    const BOOL r = CUsbPortDevices::StopDevices(m, n, c, p);
    record_step(std::string("usb stop ") + p);
    return r;
  }
  BOOL RemoveDevices(LPSTR m, int n, LPCSTR c, LPCSTR p) override {
    BOOL r = CUsbPortDevices::RemoveDevices(m, n, c, p);
    record_step(std::string("usb remove ") + p);
    const std::string& refusing = sequencer_log().usb_eject_refused_by;
    if (!refusing.empty()) {
      lstrcpynA(m, refusing.c_str(), n);
      r = FALSE;
    }
    return r;
  }
};

class Recording1394 : public C1394PortDevices {
 public:
  BOOL StopDevices(LPSTR m, int n, LPCSTR c, LPCSTR p) override {
    const BOOL r = C1394PortDevices::StopDevices(m, n, c, p);
    record_step(std::string("1394 stop ") + p);
    return r;
  }
  BOOL RemoveDevices(LPSTR m, int n, LPCSTR c, LPCSTR p) override {
    const BOOL r = C1394PortDevices::RemoveDevices(m, n, c, p);
    record_step(std::string("1394 remove ") + p);
    return r;
  }
};

class RecordingLpt : public CLptDevices {
 public:
  BOOL OnDocked(LPSTR m, int n) override {
    const BOOL r = CLptDevices::OnDocked(m, n);
    record_step("lpt redetect");
    return r;
  }
  BOOL RemoveDevices(LPSTR m, int n) override {
    record_step(IsIdle() ? "lpt remove (idle)" : "lpt remove");
    return CLptDevices::RemoveDevices(m, n);
  }
};

class RecordingPci : public CDockPciDevices {
 public:
  BOOL EnableDevice(LPSTR m, int n, LPCSTR id) override {
    const std::string name = description_of(*this, id);
    const BOOL r = CDockPciDevices::EnableDevice(m, n, id);
    record_step("pci enable " + name);
    return r;
  }
  BOOL RemoveDevice(LPSTR m, int n, LPCSTR id) override {
    const std::string name = description_of(*this, id);
    const BOOL r = CDockPciDevices::RemoveDevice(m, n, id);
    record_step("pci remove " + name);
    return r;
  }
};

// A dock information library whose release can be made to fail.
class ScriptedDockList : public CDockDevList {
 public:
  DWORD DockDevEjectControl() override { return refuse_release ? 1 : CDockDevList::DockDevEjectControl(); }
  bool refuse_release = false;
};

struct SequencerMachineOptions {
  bool docked = true;
  bool battery = true;
  int battery_percent = 80;
  bool logon = true;  // Alice at the console; without her the service's messages reach nobody
  SuiteMachineOptions suite;
};

class SequencerMachine {
 public:
  explicit SequencerMachine(const SequencerMachineOptions& options = {}) : suite(options.suite) {
    install::install_suite(suite.machine, {.eject_helper = false, .display_keeper = false, .swapbay = false});
    if (options.battery) {
      notebook::BatterySpec spec;
      spec.percent = options.battery_percent;
      battery = std::make_unique<notebook::Battery>(suite.machine, spec);
    }
    observer_ = suite.notebook->add_observer([](const notebook::HardwareEvent& e) {
      if (e.kind == notebook::HardwareEventKind::docked) record_step("docked");
      if (e.kind == notebook::HardwareEventKind::undocked)
        record_step(e.how == notebook::UndockKind::released ? "released" : "pulled");
    });
    if (options.docked) {
      EXPECT_TRUE(suite.notebook->dock("Station A"));
    }
    if (options.logon) {
      EXPECT_EQ(0u, session_manager(suite.machine).logon("Alice"));
    }
    sequencer_log() = SequencerLog{};
  }
  ~SequencerMachine() {
    suite.notebook->remove_observer(observer_);
    sequencer_log() = SequencerLog{};
    battery.reset();
  }

  void set_parameter(const char* name, DWORD value) {
    suite.machine.registry().set_dword(install::kDockServiceParameters, name, value);
  }

  notebook::Device& device(const char* description) { return *suite.notebook->find_devices(description).front(); }
  notebook::DeviceState state(const char* description) { return suite.system->pnp().state(description); }

  // Runs `body` in the service with the settings read, the dock device list and the device classes
  // made and the dock state taken from the library, as after the service's start; meanwhile the
  // user answers each message box of the console session as it appears.
  void run(const std::function<void()>& body) {
    ProcessPtr process = suite.start_in_service([&] { run_in_service(body); }, dock_service_program());
    ASSERT_TRUE(process);
    for (int shown = 0; shown <= kMaxMessageBoxes; ++shown) {
      suite.machine.run_until([&] { return process->exited() || user.current_message_box(0); }, 3600 * 1000);
      const HWND box = user.current_message_box(0);
      if (!box) break;
      ASSERT_LT(shown, kMaxMessageBoxes) << "the procedure keeps asking";
      user.answer(box, answer);
    }
    EXPECT_TRUE(process->exited());
  }

  // The message boxes shown so far, oldest first.
  std::vector<ShownMessage> messages() {
    std::vector<ShownMessage> shown;
    for (const user::MessageBoxRecord& box : user::message_boxes(suite.machine))
      shown.push_back({box.text, box.icon, box.buttons});
    return shown;
  }

  // The dock service's string `id` in the machine's language, with `argument` in place of its %s.
  std::string service_text(UINT id, const std::string& argument = {}) {
    DWORD error = 0;
    const std::string* found = find_string(suite::qxesrv3_resources, id, ui_language_id(suite.machine), error);
    EXPECT_TRUE(found) << "string " << id;
    std::string text = found ? *found : std::string();
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, argument);
    return text;
  }
  // The box the service shows for a failure: its text, the error icon and OK.
  ShownMessage failure(UINT id, const std::string& argument = {}) {
    return {service_text(id, argument), "error", {"OK"}};
  }

  SequencerLog& log() { return sequencer_log(); }

  SuiteMachine suite;
  std::unique_ptr<notebook::Battery> battery;
  ScriptedDockList* dock_list = nullptr;
  user::SimulatedUser user{suite.machine};
  // The button the user clicks in each message box.
  int answer = IDOK;

 private:
  static constexpr int kMaxMessageBoxes = 10;

  void run_in_service(const std::function<void()>& body) {
    ReloadSettings();
    dock_list = new ScriptedDockList;
    // Declared in the reverse of the order the service's teardown destroys them in.
    ScopedReplacement<CDockDevList> list(ReplaceDockDevList, dock_list);
    ScopedReplacement<CPciRootBus> bus(ReplacePciRootBus, new CPciRootBus);
    ScopedReplacement<CDockPciDevices> pci(ReplaceDockPciFunctions, new RecordingPci);
    ScopedReplacement<CLptDevices> parallel(ReplaceParallelPort, new RecordingLpt);
    ScopedReplacement<CUsbPortDevices> usb(ReplaceUsbPorts, new RecordingUsb);
    ScopedReplacement<C1394PortDevices> ieee1394(ReplaceIeee1394Ports, new Recording1394);
    ieee1394->Open1394Driver();
    SetServiceDocked(IsDockedPerLibrary());
    body();
    ieee1394->Close1394Driver();
    dock_list = nullptr;
  }

  // The processing dialog and the notices the service starts for the console user are those of
  // the installed dock service program.
  WinMainFn dock_service_program() {
    const Image* program = suite.machine.find_image(std::string(install::kSuiteFolder) + "\\QXESRV3.exe");
    EXPECT_TRUE(program);
    return program ? program->win_main : WinMainFn();
  }

  int observer_ = 0;
};

// The devices of Station A by their descriptions.
inline constexpr const char* kKeyboard = "USB Keyboard";
inline constexpr const char* kStorage = "USB Mass Storage Device";
inline constexpr const char* kCamera = "1394 Digital Camera";
inline constexpr const char* kPrinter = "Printer";
inline constexpr const char* kBridge = "Xelic100 PCI Bridge";
inline constexpr const char* kIde = "Xelic100 IDE Controller";
inline constexpr const char* kEthernet = "Xelic100 Ethernet Adapter";

}  // namespace ambrix::suite_testing
