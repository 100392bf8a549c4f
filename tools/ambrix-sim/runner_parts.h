// The runner's parts, each acting on one side of the machine, and the Parts that hold them for a
// Runner. Every part takes the Stage (and the Screen, where it lets time pass) by reference; a
// command's entry plays it through play_with<&Part::function> (runner_play.h), which hands the
// function the command's own arguments.
//
//   Screen        what the users were shown, and the hardware's news, at each look (runner_screen.cpp)
//   Hardware      the stations, docking, the latch, the firmware switch, the Swapbay (runner_hardware.cpp)
//   Devices       the devices' faults, wake settings and Device Manager; WMI; the displays (runner_devices.cpp)
//   PowerButton   the AC adapter, the battery, the power policy, sleeping and waking (runner_power.cpp)
//   Setup         the setup that shapes the machine before it is built (runner_setup.cpp)
//   Stores        the registry and the files of the machine (runner_stores.cpp)
//   Sessions      booting, the accounts, logon, logoff, locking, shutdown (runner_sessions.cpp)
//   Programs      programs that run and services that are asked (runner_programs.cpp)
//   Outside       outside programs: named events, sent and posted messages (runner_outside.cpp)
//   Acts          what the simulated user does on screen (runner_acts.cpp)
//   Expectations  waiting, and the expectations' checks (runner_expect.cpp, runner_expect_screen.cpp)
//   Looks         show, and the exports to the host (runner_show.cpp, runner_export.cpp)
//   Invariants    what must hold of every run, checked when asked to (runner_invariants.cpp)
#pragma once

#include <deque>
#include <map>
#include <set>
#include <tuple>

#include "advapi32/service_manager.h"
#include "gdi32/display.h"
#include "hardware/bay.h"
#include "hardware/notebook.h"
#include "machine/power.h"
#include "runner_invariants.h"
#include "runner_stage.h"
#include "winlogon/session_manager.h"

namespace ambrix::sim::runner {

class Screen {
 public:
  explicit Screen(Stage& stage) : stage_(stage) {}
  // Something the hardware or the power did, reported at the next look with the time it happened.
  void news(VirtualMs at, std::string text);
  // A part with news of its own to tell first at each look (the replies of asynchronous sends).
  void watch(std::function<void()> look);
  // Prints what the users have been shown since the last look.
  void report();
  // Lets up to `duration_ms` of virtual time pass, stopping early once `wanted` holds. In real
  // time the clock is paced by the wall clock in short steps, and what the users are shown is
  // printed as it comes, so that a person can watch a dialog animate.
  void pass_time(Machine& m, VirtualMs duration_ms, const std::function<bool()>& wanted);
  // Lets the machine run as Machine::run_until does, looking at the screen each time it settles,
  // so that a dialog that comes and goes meanwhile (a processing dialog) is reported too, stamped
  // with the time it was seen.
  bool run_watching(Machine& m, const std::function<bool()>& done, VirtualMs limit_ms);

 private:
  void report_sessions();
  void report_boxes();
  void report_dialogs();
  std::string first_static_text(HWND dialog);
  std::vector<std::string> dialog_texts(HWND dialog);

  Stage& stage_;
  std::vector<std::function<void()>> watchers_;
  std::vector<std::pair<VirtualMs, std::string>> news_;
  size_t boxes_shown_ = 0;
  std::set<int> boxes_answered_;
  std::map<HWND, std::string> dialogs_;  // visible dialogs on screen, by handle
  size_t session_events_shown_ = 0;
  std::map<DWORD, std::string> session_users_;  // who was logged on where, at the last look
};

class Hardware {
 public:
  Hardware(Stage& stage, Screen& screen) : stage_(stage), screen_(screen) {}
  // Reports every change of the hardware from now on, whoever makes it.
  void watch();
  void add_station(const Command& c, const StationAdd& args);
  void latch(const Command& c, const StationLatch& args);
  void control_driver(const Command& c, const ControlDriverFault& args);
  void firmware(const Command& c, const FirmwareSwitch& args);
  void dock(const Command& c, const Dock& args);
  void eject_button(const Command& c);
  void pull(const Command& c);
  void bay_remove(const Command& c, const BayRemove& args);
  void bay_lever(const Command& c, const BayLever& args);
  void bay_insert(const Command& c, const BayInsert& args);

 private:
  void heard(const notebook::HardwareEvent& event);
  std::string docked_text(const notebook::Station& station);
  std::string undocked_text(const notebook::HardwareEvent& event);
  void devices_changed(VirtualMs now);
  notebook::Notebook& need_docked(const Command& c, const char* nothing);
  notebook::Bay& need_bay(const Command& c);

  Stage& stage_;
  Screen& screen_;
  std::vector<std::pair<std::string, std::string>> present_;  // path, description: at the last look
};

// A device of the hardware with that description: the notebook's own, or a station's.
struct FoundDevice {
  notebook::Device* device;
  std::string owner;  // "the notebook" or the station's name
};

class Devices {
 public:
  explicit Devices(Stage& stage) : stage_(stage) {}
  void fault(const Command& c, const DeviceFaultSet& args);
  void wake(const Command& c, const DeviceWake& args);
  void enable(const Command& c, const DeviceEnable& args);
  void slow_wmi(const Command& c, const WmiSlow& args);
  // Display Properties: a mode, or the adapter attached to or detached from the desktop.
  void display(const Command& c, const DisplayChange& args);
  // The display driver's fault: sizes it refuses to set.
  void refuse_display(const Command& c, const DisplayRefuse& args);
  // Every device with that description, on the notebook and on every station; an unknown
  // description is an error that lists the descriptions there are.
  std::vector<FoundDevice> need_devices(const Command& c, const std::string& description);
  // Every description a device can be named by: the hardware's, and the device nodes' (root hubs
  // and the like have a node and no hardware of their own). An unknown one is an error listing them.
  void need_description(const Command& c, const std::string& description);
  // The adapter a scenario names: "\\.\DISPLAY2" as Windows writes it, or its last part
  // ("DISPLAY2"), so that the string's escapes do not matter.
  const gdi::Adapter& need_adapter(const Command& c, const std::string& name);

 private:
  // Changes every device found, tracing each, and prints the change once.
  void change(const Command& c, const std::vector<FoundDevice>& found, const std::string& what,
              const std::function<void(notebook::Device&)>& apply);
  Stage& stage_;
};

class PowerButton {
 public:
  PowerButton(Stage& stage, Screen& screen) : stage_(stage), screen_(screen) {}
  // Reports the machine's sleeps and wakes from now on, with the hardware's news.
  void watch();
  void ac(const Command& c, const AcPower& args);
  void battery(const Command& c, const BatteryLevel& args);
  void policy(const Command& c, const PowerSetting& args);
  void suspend(const Command& c);
  void hibernate(const Command& c);
  void resume(const Command& c);

 private:
  void sleep(const Command& c, bool hibernate);
  Stage& stage_;
  Screen& screen_;
};

class Setup {
 public:
  explicit Setup(Stage& stage) : stage_(stage) {}
  void os(const Command& c, const Os& args);
  void language(const Command& c, const Language& args);
  void seed(const Command& c, const Seed& args);
  void without(const Command& c, const Without& args);
  void fail(const Command& c, const FailCall& args);

 private:
  void need_unbuilt(const Command& c);
  Stage& stage_;
};

class Stores {
 public:
  explicit Stores(Stage& stage) : stage_(stage) {}
  void set(const Command& c, const RegistrySet& args);
  void remove(const Command& c, const RegistryDelete& args);
  void create(const Command& c, const RegistryCreate& args);
  void read_only(const Command& c, const RegistryReadOnly& args);
  void write_file(const Command& c, const FileWrite& args);
  void delete_file(const Command& c, const FileDelete& args);

 private:
  Stage& stage_;
};

class Sessions {
 public:
  Sessions(Stage& stage, Screen& screen) : stage_(stage), screen_(screen) {}
  void boot(const Command& c, const Boot& args);
  void add_user(const Command& c, const UserAdd& args);
  void logon(const Command& c, const Logon& args);
  void logoff(const Command& c, const Logoff& args);
  void switch_user(const Command& c, const SwitchUser& args);
  void lock(const Command& c);
  void unlock(const Command& c);
  void shutdown(const Command& c);

 private:
  void log_on_first(const Command& c, Machine& m);
  DWORD need_console_user(const Command& c, SessionManager& manager, const std::string& act);
  std::string refused_by(HWND hwnd);
  Stage& stage_;
  Screen& screen_;
};

class Programs {
 public:
  Programs(Stage& stage, Screen& screen) : stage_(stage), screen_(screen) {}
  void run(const Command& c, const RunProgram& args);
  // The product's setup program from its media, as a logged-on user runs it.
  void setup(const Command& c, const RunSetup& args);
  void service(const Command& c, const ServiceRequest& args);

 private:
  struct RunsAs {
    DWORD session;
    std::string account;  // "": LocalSystem
  };
  RunsAs runs_as(const Command& c, Machine& m, const RunProgram& args);
  [[noreturn]] void not_started(const Command& c, Machine& m, const std::string& command_line, DWORD why);
  DWORD ask(Machine& m, const services::ServicePtr& service, ServiceVerb verb, services::RequestPtr& request);
  Stage& stage_;
  Screen& screen_;
};

struct SendRequest;

class Outside {
 public:
  Outside(Stage& stage, Screen& screen);
  ~Outside();
  void event(const Command& c, const NamedEvent& args);
  void send(const Command& c, const Send& args);
  void post(const Command& c, const Post& args);
  // The events the outside program created close their handles (before the machine goes).
  void release_events();

 private:
  void hold(const Command& c, const std::string& written, const ObjectPtr& object, ObjectDirectory* directory,
            const std::string& bare);
  SendRequest& deliver(const Command& c, const WindowMessage& message, bool post, std::optional<uint32_t> session);
  void report_replies();
  Stage& stage_;
  Screen& screen_;
  std::vector<ObjectPtr> created_events_;
  // Every `send` and `post`; the outside program is told its request's index.
  std::vector<std::shared_ptr<SendRequest>> send_requests_;
};

class Acts {
 public:
  explicit Acts(Stage& stage) : stage_(stage) {}
  void start_menu(const Command& c, const StartMenu& args);
  void click(const Command& c, const Click& args);
  void check(const Command& c, const CheckBox& args);
  void select(const Command& c, const Select& args);
  void type(const Command& c, const Type& args);
  // `type`'s line as it plays: TEXT reads "****" when the edit box it goes to is a password box.
  std::string shown(const Command& c, const Type& args);
  void key(const Command& c, const KeyPress& args);
  void answer(const Command& c, const Answer& args);
  void close(const Command& c, const Close& args);
  void control_panel(const Command& c, const ControlPanel& args);
  void page(const Command& c, const Page& args);
  void help(const Command& c, const Help& args);

 private:
  HWND find_sheet(const Command& c, const std::optional<std::string>& window);
  HWND target_window(const Command& c, const std::optional<std::string>& window);
  HWND find_target(const std::optional<std::string>& window);
  std::optional<user::ControlRow> edit_box(HWND window, const Type& args);
  Stage& stage_;
  // The HELPINFO of each `help`, kept while the program may still read it.
  std::deque<HELPINFO> help_infos_;
};

class Expectations {
 public:
  Expectations(Stage& stage, Screen& screen, Devices& devices) : stage_(stage), screen_(screen), devices_(devices) {}
  void wait(const Command& c, const Wait& args);

  // The checks: nullopt when the expectation holds, else what was found instead.
  std::optional<std::string> docked(const Command& c);
  std::optional<std::string> undocked(const Command& c);
  std::optional<std::string> window(const Command& c, const ExpectWindow& args);
  std::optional<std::string> dialog(const Command& c, const ExpectDialog& args);
  std::optional<std::string> message(const Command& c, const ExpectMessage& args);
  std::optional<std::string> no_message(const Command& c, const ExpectNoMessage& args);
  std::optional<std::string> shortcut(const Command& c, const ExpectShortcut& args);
  std::optional<std::string> file(const Command& c, const ExpectFile& args);
  std::optional<std::string> control(const Command& c, const ExpectControl& args);
  std::optional<std::string> count(const Command& c, const ExpectCount& args);
  std::optional<std::string> registry(const Command& c, const ExpectRegistry& args);
  std::optional<std::string> event(const Command& c, const ExpectEvent& args);
  std::optional<std::string> mapping(const Command& c, const ExpectMapping& args);
  std::optional<std::string> device(const Command& c, const ExpectDevice& args);
  std::optional<std::string> bay(const Command& c, const ExpectBay& args);
  std::optional<std::string> service(const Command& c, const ExpectService& args);
  std::optional<std::string> setup(const Command& c, const ExpectSetup& args);
  std::optional<std::string> suite(const Command& c, const ExpectSuite& args);
  std::optional<std::string> process(const Command& c, const ExpectProcess& args);
  std::optional<std::string> undock_button(const Command& c, const ExpectUndockButton& args);
  std::optional<std::string> power(const Command& c, const ExpectPower& args);
  std::optional<std::string> display(const Command& c, const ExpectDisplay& args);
  std::optional<std::string> profile(const Command& c, const ExpectProfile& args);
  std::optional<std::string> event_log(const Command& c, const ExpectEventLog& args);
  std::optional<std::string> trace(const Command& c, const ExpectTrace& args);
  std::optional<std::string> winhelp(const Command& c, const ExpectWinHelp& args);

 private:
  std::optional<std::string> dock_state(bool docked);
  std::optional<std::string> off_centre(HWND hwnd);
  Stage& stage_;
  Screen& screen_;
  Devices& devices_;
};

class Looks {
 public:
  explicit Looks(Stage& stage) : stage_(stage) {}
  void show(const Command& c, const Show& args);
  void show_window(const Command& c, const ShowWindow& args);
  void show_registry(const Command& c, const ShowRegistry& args);
  void show_trace(const Command& c, const ShowTrace& args);
  void export_registry(const Command& c, const RegistryExport& args);
  void save_registry(const Command& c, const RegistrySave& args);
  void export_file(const Command& c, const FileExport& args);
  void export_event_log(const Command& c, const EventLogExport& args);
  void screenshot(const Command& c, const Screenshot& args);

 private:
  // Asked for by name: printed under --quiet too.
  void put(const std::string& text);
  Stage& stage_;
};

// With --screenshots, saves a picture of each dialog and message box as it appears.
void save_pictures_as_shown(Stage& stage);

// The parts of one Runner. The machine goes last: first the simulated user who acts on it, then
// the outside program's events, then the hardware with the machine.
struct Parts {
  explicit Parts(const RunOptions& options);
  ~Parts();
  Parts(const Parts&) = delete;
  Parts& operator=(const Parts&) = delete;

  template <typename Part>
  Part& get() {
    return std::get<Part&>(std::tie(screen, hardware, devices, power, setup, stores, sessions, programs, outside,
                                    acts, expectations, looks));
  }

  Stage stage;
  Screen screen{stage};
  Hardware hardware{stage, screen};
  Devices devices{stage};
  PowerButton power{stage, screen};
  Setup setup{stage};
  Stores stores{stage};
  Sessions sessions{stage, screen};
  Programs programs{stage, screen};
  Outside outside{stage, screen};
  Acts acts{stage};
  Expectations expectations{stage, screen, devices};
  Looks looks{stage};
  Invariants invariants{stage};
};

}  // namespace ambrix::sim::runner
