// The runner: plays parsed commands on a Machine.
#include "runner.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "advapi32/eventlog.h"
#include "advapi32/service_manager.h"
#include "cfgmgr32/device_tree.h"
#include "gdi32/display.h"
#include "hardware/bay.h"
#include "hardware/ac_adapter.h"
#include "hardware/battery.h"
#include "hardware/notebook.h"
#include "machine/event.h"
#include "machine/filesystem.h"
#include "machine/machine.h"
#include "machine/power.h"
#include "machine/registry.h"
#include "machine/section.h"
#include "maker/maker.h"
#include "shell/shell.h"
#include "shell32/shell_link.h"
#include "sim_export.h"
#include "sim_machine.h"
#include "user32/automation.h"
#include "user32/msgbox.h"
#include "user32/window_manager.h"
#include "wbem/wmi_repository.h"
#include "winlogon/session_manager.h"

namespace ambrix::sim {

namespace {

constexpr const char* kDefaultDesktop = "WinSta0\\Default";
constexpr VirtualMs kRequestLimitMs = 35'000;
// The program that `send` runs: an outside program, as the language says, in the console session.
constexpr const char* kOutsideProgram = "C:\\Program Files\\Outside\\outside.exe";
// The system's power manager asking to sleep, as the sleep button or the Start menu's Stand By
// makes it ask: the applications are asked first and may refuse.
constexpr const char* kPowerProgram = "C:\\Program Files\\Outside\\power-button.exe";
// How long the outside program waits for the window's answer (SendMessageTimeout).
constexpr UINT kSendTimeoutMs = 30'000;

// One `send` or `post`: what the outside program is to do, and what it found.
struct SendRequest {
  std::string class_name;
  std::string title;
  std::string message_name;  // a registered message, or empty
  UINT message = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  bool post = false;  // PostMessage: nobody waits for an answer
  bool found = false;
  bool answered = false;  // a post counts as answered once queued
  LRESULT reply = 0;
  // An asynchronous send: where it was asked for, and whether its reply was reported.
  std::string asked_at;
  bool reported = false;
  ProcessPtr process;
};

int power_button_main(LPSTR command_line) {
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid))
      AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    CloseHandle(token);
  }
  const BOOL standby = !(command_line && strstr(command_line, "/hibernate"));
  return SetSystemPowerState(standby, FALSE) ? 0 : static_cast<int>(GetLastError());
}

int outside_main(const std::shared_ptr<SendRequest>& request) {
  SendRequest& r = *request;
  const UINT message = r.message_name.empty() ? r.message : RegisterWindowMessageA(r.message_name.c_str());
  HWND window = FindWindowA(r.class_name.c_str(), r.title.c_str());
  r.found = window != nullptr;
  if (!window) return 1;
  if (r.post) {
    r.answered = PostMessageA(window, message, r.wparam, r.lparam) != 0;
    return r.answered ? 0 : 2;
  }
  DWORD_PTR reply = 0;
  r.answered = SendMessageTimeoutA(window, message, r.wparam, r.lparam, SMTO_NORMAL, kSendTimeoutMs, &reply) != 0;
  r.reply = static_cast<LRESULT>(reply);
  return r.answered ? 0 : 2;
}

std::string where(const Command& command) { return command.file + ":" + std::to_string(command.line) + ": "; }

[[noreturn]] void not_available(const Command& command, const std::string& missing) {
  throw ScenarioError(kExitError, where(command) + "`" + command.source + "` is not available yet: " + missing);
}

[[noreturn]] void error(const Command& command, const std::string& text) {
  throw ScenarioError(kExitError, where(command) + text);
}

[[noreturn]] void failed(const Command& command, const std::string& text) {
  throw ScenarioError(kExitFailed, where(command) + text);
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string without_ampersand(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      plain += text[++i];
      continue;
    }
    plain += text[i];
  }
  return plain;
}

bool is_config_command(const std::string& kind) {
  return kind == "os" || kind == "language" || kind == "seed" || kind == "without";
}

std::string hex_bytes(const std::vector<uint8_t>& bytes) {
  std::string text;
  char part[4];
  for (uint8_t byte : bytes) {
    snprintf(part, sizeof part, "%02x", byte);
    text += part;
  }
  return text;
}

std::string describe_value(const RegistryValue& value) {
  if (value.type == REG_DWORD && value.data.size() == 4) {
    DWORD number;
    memcpy(&number, value.data.data(), 4);
    return "dword " + std::to_string(number);
  }
  if (value.type == REG_SZ || value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ) {
    std::string text(value.data.begin(), value.data.end());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return (value.type == REG_SZ ? "sz " : value.type == REG_EXPAND_SZ ? "expand-sz " : "multi-sz ") + quote(text);
  }
  return "binary " + hex_bytes(value.data) + " (type " + std::to_string(value.type) + ")";
}

const char* service_state_word(DWORD state) {
  switch (state) {
    case SERVICE_STOPPED: return "stopped";
    case SERVICE_START_PENDING: return "start-pending";
    case SERVICE_STOP_PENDING: return "stop-pending";
    case SERVICE_RUNNING: return "running";
    case SERVICE_CONTINUE_PENDING: return "continue-pending";
    case SERVICE_PAUSE_PENDING: return "pause-pending";
    case SERVICE_PAUSED: return "paused";
    default: return "unknown";
  }
}

// The message box record's name for the icon a scenario names: the words the output uses
// (`error`, `warning`, `information`, `question`), or the Windows names of the first two (`hand`,
// `exclamation`).
const char* icon_of(const std::string& word) {
  if (word == "hand" || word == "error") return "error";
  if (word == "exclamation" || word == "warning") return "warning";
  return word == "information" ? "information" : "question";
}

// How a session event reads in `run`'s output.
std::string session_event_text(const SessionEvent& event, const std::string& user) {
  const std::string session = "session " + std::to_string(event.session_id);
  const std::string who = user.empty() ? "" : user + " ";
  switch (event.code) {
    case WTS_CONSOLE_CONNECT: return "the console connects to " + session;
    case WTS_CONSOLE_DISCONNECT: return "the console disconnects from " + session;
    case WTS_SESSION_LOGON: return who + "logs on in " + session;
    case WTS_SESSION_LOGOFF: return who + "logs off " + session;
    case WTS_SESSION_LOCK: return session + " is locked";
    case WTS_SESSION_UNLOCK: return session + " is unlocked";
    default: return session + ": event " + std::to_string(event.code);
  }
}

std::string error_name(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS: return "done";
    case ERROR_SERVICE_ALREADY_RUNNING: return "refused: already running (ERROR_SERVICE_ALREADY_RUNNING)";
    case ERROR_SERVICE_NOT_ACTIVE: return "refused: not running (ERROR_SERVICE_NOT_ACTIVE)";
    case ERROR_SERVICE_CANNOT_ACCEPT_CTRL:
      return "refused: cannot accept the control now (ERROR_SERVICE_CANNOT_ACCEPT_CTRL)";
    case ERROR_INVALID_SERVICE_CONTROL: return "refused: the service does not take it (ERROR_INVALID_SERVICE_CONTROL)";
    case ERROR_SERVICE_REQUEST_TIMEOUT: return "no answer in time (ERROR_SERVICE_REQUEST_TIMEOUT)";
    case ERROR_SERVICE_DISABLED: return "refused: disabled (ERROR_SERVICE_DISABLED)";
    default: return "failed with error " + std::to_string(code);
  }
}

}  // namespace

struct Runner::State {
  RunOptions options;
  MachineConfig config;
  notebook::NotebookSystemOptions system_options;  // the maker's components `without` leaves out
  install::SuiteInstallOptions suite_options;       // and the suite's programs
  std::unique_ptr<SimMachine> sim;
  Machine* machine = nullptr;  // sim's
  std::unique_ptr<user::SimulatedUser> user;
  bool booted = false;
  std::vector<ObjectPtr> created_events;
  // Every `send` and `post`; the outside program is told its request's index.
  std::vector<std::shared_ptr<SendRequest>> send_requests;
  // What has been reported to the person already.
  size_t boxes_shown = 0;
  std::set<int> boxes_answered;
  std::map<HWND, std::string> dialogs;  // visible dialogs on screen, by handle
  size_t session_events_shown = 0;
  std::map<DWORD, std::string> session_users;  // who was logged on where, at the last look
  // What the hardware did since the last look, stamped, and the devices present at that look.
  std::vector<std::pair<VirtualMs, std::string>> hardware_news;
  std::vector<std::pair<std::string, std::string>> present;  // path, description

  ~State() {
    // The user acts on the machine: it goes first, then the hardware with the machine.
    user.reset();
    for (const ObjectPtr& event : created_events) event->release_handle();
    created_events.clear();
    machine = nullptr;
    sim.reset();
  }

  void print(const std::string& text) {
    if (options.quiet) return;
    fputs(text.c_str(), options.out);
    fputc('\n', options.out);
    fflush(options.out);
  }
  // A long list (the devices that join or leave) goes on over further lines at ", " boundaries,
  // indented under its first item, so that it does not run past about 110 columns.
  static std::string wrapped(const std::string& line) {
    constexpr size_t kWidth = 110;
    const bool list = line.find("devices join: ") != std::string::npos || line.find("devices leave: ") != std::string::npos;
    if (!list || line.size() <= kWidth || line.find('\n') != std::string::npos) return line;
    const size_t text_at = line.find_first_not_of(' ', line.find(']') == std::string::npos ? 0 : line.find(']') + 1);
    const size_t colon = line.find(": ", text_at);
    const size_t indent = colon != std::string::npos && colon < kWidth / 2 ? colon + 2 : text_at;
    std::string out;
    size_t start = 0;
    while (line.size() - start > kWidth - (start ? indent : 0)) {
      const size_t limit = start + kWidth - (start ? indent : 0);
      const size_t cut = line.rfind(", ", limit);
      if (cut == std::string::npos || cut <= start) break;
      out += (start ? std::string(indent, ' ') : "") + line.substr(start, cut + 1 - start) + "\n";
      start = cut + 2;
    }
    return out + (start ? std::string(indent, ' ') : "") + line.substr(start);
  }

  void notice(const std::string& text) {
    fprintf(options.err, "ambrix-sim: %s\n", text.c_str());
    fflush(options.err);
  }

  std::string stamp(VirtualMs ms) const {
    char text[40];
    snprintf(text, sizeof text, "[%11s]", format_ms(ms).c_str());
    return text;
  }

  Machine& need_machine() {
    if (!machine) {
      sim = std::make_unique<SimMachine>(config, options.machine, system_options, suite_options);
      machine = &sim->machine();
      user = std::make_unique<user::SimulatedUser>(*machine);
      present = present_now();
      // Whoever acts on the hardware (the runner, or later the software releasing the notebook),
      // what happened is reported at the next look.
      sim->notebook().add_observer([this](const notebook::HardwareEvent& event) { heard(event); });
      machine->extension<Power>().add_observer([this](const PowerEvent& event) { heard_power(event); });
    }
    return *machine;
  }

  notebook::Notebook& hardware() {
    need_machine();
    return sim->notebook();
  }

  Machine& need_booted(const Command& command) {
    if (!booted) error(command, "the machine is not running: `boot` it first");
    if (session_manager(*machine).powered_off()) error(command, "the machine is off: it was shut down");
    return *machine;
  }

  // The session the console shows: what acts and expectations look at unless they name a session.
  // While the console moves between sessions (and after shutdown) that is session 0.
  DWORD console() {
    if (!machine) return 0;
    const DWORD id = session_manager(*machine).console_session();
    return id == kNoSession ? 0 : id;
  }

  // The user logged on at the console, or null.
  const Account* console_user() {
    if (!machine) return nullptr;
    const Session* session = session_manager(*machine).find(console());
    return session ? session->user : nullptr;
  }

  // The sessions that have something in them: session 0, the logged-on sessions and those of
  // live processes.
  std::vector<DWORD> sessions() {
    std::set<DWORD> ids = {0};
    for (const Session* session : session_manager(*machine).sessions()) ids.insert(session->id);
    for (Process* process : machine->processes())
      if (!process->exited()) ids.insert(process->session_id());
    return {ids.begin(), ids.end()};
  }

  // Prints what the users have been shown since the last look.
  // Lets up to `duration_ms` of virtual time pass, stopping early once `done` holds. In real time
  // the clock is paced by the wall clock in short steps, and what the users are shown is printed
  // as it comes, so that a person can watch a dialog animate.
  void pass_time(Machine& m, VirtualMs duration_ms, const std::function<bool()>& wanted) {
    // A person's Ctrl-C ends the wait, never the machine.
    const auto done = [&] { return wanted() || (options.interrupt && *options.interrupt); };
    if (!options.realtime) {
      run_watching(m, done, duration_ms);
      return;
    }
    constexpr VirtualMs kStepMs = 50;
    const auto started = std::chrono::steady_clock::now();
    VirtualMs passed_ms = 0;
    while (passed_ms < duration_ms) {
      const VirtualMs step_ms = std::min(kStepMs, duration_ms - passed_ms);
      const bool finished = m.run_until(done, step_ms);
      passed_ms += step_ms;
      report_screen();
      if (finished) return;
      std::this_thread::sleep_until(started + std::chrono::milliseconds(passed_ms));
    }
  }

  // Lets the machine run as Machine::run_until does, looking at the screen each time it settles,
  // so that a dialog that comes and goes meanwhile (a processing dialog) is reported too, stamped
  // with the time it was seen.
  bool run_watching(Machine& m, const std::function<bool()>& done, VirtualMs limit_ms) {
    return m.run_until(
        [&] {
          report_screen();
          return done();
        },
        limit_ms);
  }

  void report_screen() {
    if (!machine) return;
    report_replies();
    for (const auto& [at, text] : hardware_news) print(wrapped(stamp(at) + "   " + text));
    hardware_news.clear();
    SessionManager& manager = session_manager(*machine);
    const auto& events = manager.events();
    for (; session_events_shown < events.size(); ++session_events_shown) {
      const SessionEvent& event = events[session_events_shown];
      std::string user;
      if (event.code == WTS_SESSION_LOGON) {
        const Session* session = manager.find(event.session_id);
        if (session && session->user) user = session->user->name;
      } else if (event.code == WTS_SESSION_LOGOFF && session_users.count(event.session_id)) {
        user = session_users[event.session_id];
      }
      print(stamp(event.at_ms) + "   " + session_event_text(event, user));
    }
    session_users.clear();
    for (const Session* session : manager.sessions())
      if (session->user) session_users[session->id] = session->user->name;
    const auto& boxes = user::message_boxes(*machine);
    for (; boxes_shown < boxes.size(); ++boxes_shown) {
      const user::MessageBoxRecord& box = boxes[boxes_shown];
      std::string buttons;
      for (const std::string& label : box.buttons) buttons += (buttons.empty() ? "" : " ") + std::string("[") + label + "]";
      print(stamp(box.shown_ms) + "   message box in session " + std::to_string(box.session_id) + " from " +
            box.requested_by + ": " + quote(box.caption) + " " + quote(box.text) +
            (box.icon.empty() ? "" : " icon " + box.icon) + " " + buttons);
    }
    for (const user::MessageBoxRecord& box : boxes) {
      if (boxes_answered.count(box.serial)) continue;
      if (!box.answered && !on_screen(box)) {
        boxes_answered.insert(box.serial);
        print(stamp(machine->now_ms()) + "   message box " + quote(box.caption) + " closed unanswered (its window is gone)");
        continue;
      }
      if (!box.answered) continue;
      boxes_answered.insert(box.serial);
      std::string answer = box.answer == IDTIMEOUT ? "timed out" : std::to_string(box.answer);
      for (size_t i = 0; i < box.button_ids.size() && i < box.buttons.size(); ++i)
        if (box.button_ids[i] == box.answer) answer = box.buttons[i];
      print(stamp(box.answered_ms) + "   message box " + quote(box.caption) + " answered: " + answer);
    }
    std::map<HWND, std::string> now;
    for (DWORD session : sessions())
      for (const user::WindowRow& row : user->windows(session, kDefaultDesktop))
        if (row.visible && row.class_name == "#32770" && !user::message_box_record(*machine, row.hwnd))
          now[row.hwnd] = row.title + "\" in session " + std::to_string(session);
    for (auto& [hwnd, title] : now) {
      const auto seen = dialogs.find(hwnd);
      if (seen != dialogs.end()) {
        title = seen->second;  // as it was named when it appeared
        continue;
      }
      const std::vector<std::string> texts = dialog_texts(hwnd);
      std::string shown;
      for (const std::string& text : texts) shown += (shown.empty() ? ": " : ", ") + quote(text);
      print(stamp(machine->now_ms()) + "   dialog shown: \"" + title + shown);
      // Which dialog closes is told by its title and the first text it says.
      if (const std::string said = first_static_text(hwnd); !said.empty()) title += ": " + quote(said);
    }
    for (const auto& [hwnd, title] : dialogs)
      if (!now.count(hwnd)) print(stamp(machine->now_ms()) + "   dialog closed: \"" + title);
    dialogs = std::move(now);
  }

  std::string first_static_text(HWND dialog) {
    for (const user::ControlRow& row : user->controls(dialog))
      if (row.visible && !row.display.empty() && lower(row.class_name) == "static") return row.display;
    return {};
  }

  // What a dialog shows, for the lines that report it: its controls' visible texts, in order.
  std::vector<std::string> dialog_texts(HWND dialog) {
    std::vector<std::string> texts;
    for (const user::ControlRow& row : user->controls(dialog))
      if (row.visible && !row.display.empty()) texts.push_back(without_ampersand(row.display));
    return texts;
  }

  // The file name of a command line's program: `"C:\x\QXEEJME.exe" /a` gives QXEEJME.exe.
  static std::string program_file(const std::string& command_line) {
    std::string program;
    if (!command_line.empty() && command_line[0] == '"') {
      program = command_line.substr(1, command_line.find('"', 1) - 1);
    } else {
      program = command_line.substr(0, command_line.find(' '));
    }
    const size_t slash = program.find_last_of("\\/");
    program = slash == std::string::npos ? program : program.substr(slash + 1);
    if (program.find('.') == std::string::npos) program += ".exe";
    return program;
  }

  // A scenario that names a part of the suite that is not built yet cannot be played.
  static void need_built(const Command& c, const Machine& m, const std::string& name) {
    if (const auto part = unbuilt_suite_part(m, name)) not_available(c, *part + " is not built yet");
  }

  // The machine's sleeps and wakes, reported with the hardware's news.
  void heard_power(const PowerEvent& event) {
    if (event.kind == PowerEventKind::sleeping)
      hardware_news.emplace_back(machine->now_ms(), event.sleep_kind == SleepKind::standby
                                                        ? "the machine goes to standby"
                                                        : "the machine hibernates");
    if (event.kind == PowerEventKind::woke)
      hardware_news.emplace_back(machine->now_ms(),
                                 std::string("the machine wakes (") + wake_source_name(event.wake_source) + ")");
  }

  // ---- the hardware -------------------------------------------------------------------------

  std::vector<std::pair<std::string, std::string>> present_now() {
    std::vector<std::pair<std::string, std::string>> now;
    for (const notebook::PresentDevice& device : sim->notebook().present_devices())
      now.emplace_back(device.path, device.device->description);
    return now;
  }

  std::string ac_text() {
    const notebook::AcAdapter& ac = sim->notebook().ac();
    if (ac.online()) return "AC power: on";
    if (!ac.plugged()) return "AC power: off (the adapter is unplugged)";
    return "AC power: off (the adapter is on the docking station, the notebook is not)";
  }

  static std::string station_ids(uint32_t dock_id, uint32_t serial_number) {
    char text[64];
    snprintf(text, sizeof text, "(dock id 0x%08X, serial number 0x%08X)", dock_id, serial_number);
    return text;
  }

  // What the notebook tells of a change of its hardware, as it happens.
  void heard(const notebook::HardwareEvent& event) {
    const VirtualMs now = machine->now_ms();
    const std::string station = event.station ? event.station->name : "";
    switch (event.kind) {
      case notebook::HardwareEventKind::docked:
        hardware_news.emplace_back(
            now, "the notebook sits on " + station + " " +
                     station_ids(event.station->dock_id, event.station->serial_number) +
                     (sim->notebook().dock_id() == event.station->dock_id ? "" : ", read as 0 until dock control is on") +
                     "; " + ac_text());
        break;
      case notebook::HardwareEventKind::undocked:
        hardware_news.emplace_back(now, (event.how == notebook::UndockKind::pulled
                                             ? "the notebook is pulled off " + station
                                             : station + " releases the notebook") +
                                            "; " + ac_text());
        break;
      case notebook::HardwareEventKind::eject_button:
        hardware_news.emplace_back(now, "the eject button of " + station +
                                            " is pressed: the software decides whether to undock");
        break;
      case notebook::HardwareEventKind::devices_changed: {
        auto now_present = present_now();
        std::string joined, left;
        for (const auto& device : now_present)
          if (std::find(present.begin(), present.end(), device) == present.end())
            joined += (joined.empty() ? "" : ", ") + device.second;
        for (const auto& device : present)
          if (std::find(now_present.begin(), now_present.end(), device) == now_present.end())
            left += (left.empty() ? "" : ", ") + device.second;
        if (!joined.empty()) hardware_news.emplace_back(now, "devices join: " + joined);
        if (!left.empty()) hardware_news.emplace_back(now, "devices leave: " + left);
        present = std::move(now_present);
        break;
      }
    }
  }

  notebook::Station& need_station(const Command& c, const std::string& name) {
    notebook::Notebook& notebook = hardware();
    if (notebook::Station* station = notebook.station(name)) return *station;
    error(c, "unknown station " + quote(name) + "; the stations are: " + station_names(notebook));
  }

  // A device of the hardware with that description: the notebook's own, or a station's.
  struct FoundDevice {
    notebook::Device* device;
    std::string owner;  // "the notebook" or the station's name
  };

  static void find_in(std::vector<notebook::Device>& devices, const std::string& owner, const std::string& description,
                      std::vector<FoundDevice>& found, std::set<std::string>& all) {
    for (notebook::Device& device : devices) {
      all.insert(device.description);
      if (device.description == description) found.push_back({&device, owner});
      find_in(device.children, owner, description, found, all);
    }
  }

  // Every device with the command's description, on the notebook and on every station; an
  // unknown description is an error that lists the descriptions there are.
  std::vector<FoundDevice> need_devices(const Command& c) {
    notebook::Notebook& notebook = hardware();
    std::vector<FoundDevice> found;
    std::set<std::string> all;
    find_in(notebook.own_devices(), "the notebook", c.name, found, all);
    for (const auto& station : notebook.stations())
      for (notebook::StationDevice& attached : station->devices) {
        all.insert(attached.device.description);
        if (attached.device.description == c.name) found.push_back({&attached.device, station->name});
        find_in(attached.device.children, station->name, c.name, found, all);
      }
    if (found.empty()) {
      std::string names;
      for (const std::string& name : all) names += (names.empty() ? "" : ", ") + quote(name);
      error(c, "unknown device " + quote(c.name) + "; the devices are: " + names);
    }
    return found;
  }

  // The device wake class's WMI provider hands out each instance this much later than the last.
  void slow_wmi_command(const Command& c) {
    Machine& m = need_machine();
    WmiRepository& wmi = m.extension<WmiRepository>();
    const WmiClassProvider* provider = wmi.find_class("Root\\Wmi", "MSPower_DeviceWakeEnable");
    if (!provider) not_available(c, "the machine has no provider of MSPower_DeviceWakeEnable (is `without wmi` set?)");
    WmiClassProvider slow = *provider;
    slow.delay_per_instance_ms = c.duration_ms;
    wmi.register_class("Root\\Wmi", "MSPower_DeviceWakeEnable", slow);
    print(stamp(m.now_ms()) + "   WMI hands out each MSPower_DeviceWakeEnable instance " + format_ms(c.duration_ms) +
          " after the last");
  }

  // The person disables or enables a device in Device Manager: its first node with that description.
  void device_manager_command(const Command& c) {
    Machine& m = need_booted(c);
    need_description(c);
    DeviceTree& tree = m.extension<DeviceTree>();
    for (const DeviceNode* each : tree.all_nodes()) {
      if (each->spec.description != c.name || !DeviceTree::visible(*each)) continue;
      DeviceNode& node = *tree.find(each->spec.instance_id);
      const CONFIGRET result = c.kind == "device disable" ? tree.disable(node, 0) : tree.enable(node);
      if (result != CR_SUCCESS)
        failed(c, "Device Manager could not " + std::string(c.kind == "device disable" ? "disable" : "enable") +
                      " it: configuration manager error " + std::to_string(result));
      m.settle();
      print(stamp(m.now_ms()) + "   " + quote(c.name) + " is " + (c.kind == "device disable" ? "disabled" : "enabled") +
            " in Device Manager");
      return;
    }
    failed(c, "no device node " + quote(c.name) + " to " + (c.kind == "device disable" ? "disable" : "enable"));
  }

  void device_command(const Command& c) {
    Machine& m = need_machine();
    const std::vector<FoundDevice> found = need_devices(c);
    std::string what;
    if (c.kind == "device wake") {
      if (c.word == "on")
        for (const FoundDevice& each : found)
          if (!each.device->wake_capable) error(c, quote(c.name) + " cannot wake the machine: it has no wake capability");
      what = c.word == "on" ? "may wake the machine" : "may not wake the machine";
    } else {
      what = c.word == "refuse-stop"     ? "refuses to stop (it vetoes a disable)"
             : c.word == "refuse-remove" ? "refuses removal (it vetoes a query-remove or an eject)"
             : c.word == "refuse-enable" ? "fails to start (an enable fails)"
                                         : "has no faults";
    }
    std::vector<std::string> owners;
    for (const FoundDevice& each : found) {
      notebook::Device& device = *each.device;
      if (c.kind == "device wake") device.wake_enabled = c.word == "on";
      else if (c.word == "refuse-stop") device.faults.refuses_stop = true;
      else if (c.word == "refuse-remove") device.faults.refuses_removal = true;
      else if (c.word == "refuse-enable") device.faults.fails_to_start = true;
      else device.faults = {};
      m.trace_event("hardware: " + device.description + " of " + each.owner + " " + what);
      if (std::find(owners.begin(), owners.end(), each.owner) == owners.end()) owners.push_back(each.owner);
    }
    std::string of;
    for (const std::string& owner : owners) of += (of.empty() ? "" : ", ") + owner;
    print(stamp(m.now_ms()) + "   " + quote(c.name) + " of " + of + " " + what);
  }

  void add_station_command(const Command& c) {
    const StationDescription station{c.name, static_cast<uint32_t>(c.numbers.at(0)),
                                     static_cast<uint32_t>(c.numbers.at(1)), c.flag};
    if (!machine) {
      // Before the machine is built the station joins its description, as a machine file's would.
      for (const StationDescription& each : options.machine.stations)
        if (each.name == station.name) error(c, "the station " + quote(station.name) + " exists already");
      options.machine.stations.push_back(station);
    } else {
      if (sim->notebook().station(station.name)) error(c, "the station " + quote(station.name) + " exists already");
      add_station(*machine, sim->notebook(), station);
    }
    print(stamp(machine ? machine->now_ms() : 0) + "   " + quote(station.name) + " " +
          station_ids(station.dock_id, station.serial_number) + " joins the docking stations, with the default "
          "station's devices");
  }

  void hardware_command(const Command& c) {
    const std::string& k = c.kind;
    Machine& m = need_booted(c);
    notebook::Notebook& notebook = sim->notebook();
    if (k == "dock") {
      notebook::Station& station = need_station(c, *c.station);
      if (const notebook::Station* on = notebook.docked_station())
        error(c, "the notebook is on " + quote(on->name) + " already: take it off first (`pull`)");
      notebook.dock(station);
    } else if (!notebook.docked()) {
      error(c, std::string("the notebook is not on a docking station, so there is ") +
                   (k == "pull" ? "nothing to pull it off" : "no eject button to press"));
    } else if (k == "eject-button") {
      notebook.press_eject_button();
    } else {
      notebook.pull();
    }
    m.settle();
  }

  // ---- the Swapbay, the shell, the displays ---------------------------------------------------

  notebook::Bay& need_bay(const Command& c) {
    need_booted(c);
    notebook::Bay* bay = sim->system().bay();
    if (!bay) error(c, "this notebook has no Swapbay");
    return *bay;
  }

  void bay_command(const Command& c) {
    notebook::Bay& bay = need_bay(c);
    Machine& m = *machine;
    if (c.kind == "bay remove") {
      const notebook::Device* drive = bay.drive();
      if (!drive) error(c, "the Swapbay is empty: there is no drive to take out");
      const std::string description = drive->description;
      bay.remove();
      m.trace_event("runner: " + description + " taken out of the Swapbay");
      print(stamp(m.now_ms()) + "   " + quote(description) + " is taken out of the Swapbay");
    } else {
      if (const notebook::Device* drive = bay.drive())
        error(c, "the Swapbay holds " + quote(drive->description) + " already: take it out first (`bay remove`)");
      if (c.text.size() > notebook::kMaxDrivePasswordLength)
        error(c, "a drive password has at most " + std::to_string(notebook::kMaxDrivePasswordLength) + " characters");
      if (c.flag && c.text.empty()) error(c, "an empty drive password locks nothing: leave `password` out");
      if (!bay.insert(c.name, c.text)) error(c, "the Swapbay did not take the drive");
      const std::string locked = bay.locked() ? ", locked: it waits for its password" : "";
      m.trace_event("runner: " + c.name + " pushed into the Swapbay" + (bay.locked() ? " (locked)" : ""));
      print(stamp(m.now_ms()) + "   " + quote(c.name) + " is pushed into the Swapbay" + locked);
    }
    m.settle();
  }

  void start_menu_command(const Command& c) {
    Machine& m = need_booted(c);
    shell::Shell& explorer = shell::shell(m);
    const DWORD session = console();
    if (!explorer.session(session))
      error(c, "no shell runs in the console session (session " + std::to_string(session) +
                   "): nobody is logged on there, or the machine has no explorer.exe");
    bool done = false;
    std::string what;
    if (c.word == "open") {
      done = explorer.open_start_menu(session);
      what = "the Start menu is open";
    } else if (c.word == "close") {
      done = explorer.close_start_menu(session);
      what = "the Start menu is closed";
    } else if (c.word == "undock") {
      if (!explorer.undock_button_shown(session))
        failed(c, "the Start menu has no undock button to click: the shell hides it (no program has shown it)");
      done = explorer.click_undock_button(session);
      what = "Undock Computer is clicked: the Start menu closes and the taskbar gets the undock command";
    } else if (c.word == "recreate") {
      done = explorer.rebuild_start_menu(session);
      what = std::string("the shell builds its Start menu anew; the undock button is ") +
             (explorer.undock_button_shown(session) ? "shown" : "hidden");
    } else {
      done = explorer.hide_undock_button(session);
      what = "the shell hides the undock button";
    }
    if (!done) error(c, "the shell of session " + std::to_string(session) + " did not carry this out");
    m.trace_event("runner: " + what);
    print(stamp(m.now_ms()) + "   " + what);
  }

  static std::string mode_text(const gdi::DisplayMode& mode) {
    return std::to_string(mode.width) + "x" + std::to_string(mode.height) + " " + std::to_string(mode.bits_per_pixel) +
           " " + std::to_string(mode.frequency);
  }

  // The adapter a scenario names: "\\.\DISPLAY2" as Windows writes it, or its last part
  // ("DISPLAY2"), so that the string's escapes do not matter.
  const gdi::Adapter& need_adapter(const Command& c) {
    Machine& m = need_machine();
    auto last_part = [](const std::string& name) { return lower(name.substr(name.find_last_of('\\') + 1)); };
    std::string names;
    for (const gdi::Adapter& adapter : gdi::display_state(m).adapters()) {
      if (last_part(adapter.name) == last_part(c.name)) return adapter;
      names += (names.empty() ? "" : ", ") + quote(adapter.name);
    }
    error(c, "unknown display device " + quote(c.name) + "; the display devices are: " + names);
  }

  // Every description a device can be named by: the hardware's, and the device nodes' (root hubs
  // and the like have a node and no hardware of their own). An unknown one is an error listing them.
  void need_description(const Command& c) {
    notebook::Notebook& notebook = hardware();
    std::set<std::string> all;
    std::vector<FoundDevice> found;
    find_in(notebook.own_devices(), "the notebook", c.name, found, all);
    for (const auto& station : notebook.stations())
      for (notebook::StationDevice& attached : station->devices) {
        all.insert(attached.device.description);
        find_in(attached.device.children, station->name, c.name, found, all);
      }
    for (const DeviceNode* node : machine->extension<DeviceTree>().all_nodes())
      if (!node->spec.description.empty()) all.insert(node->spec.description);
    if (all.count(c.name)) return;
    std::string names;
    for (const std::string& name : all) names += (names.empty() ? "" : ", ") + quote(name);
    error(c, "unknown device " + quote(c.name) + "; the devices are: " + names);
  }

  // ---- looking --------------------------------------------------------------------------------

  // A box that is not answered is on screen while its window lives: one whose session ended took
  // its window along without an answer.
  bool on_screen(const user::MessageBoxRecord& box) {
    return !box.answered && machine->extension<user::WindowManager>().window(box.hwnd) != nullptr;
  }

  std::string window_list(DWORD session) {
    std::string text;
    for (const user::WindowRow& row : user->windows(session, kDefaultDesktop))
      text += "\n    " + quote(row.title) + " (" + row.class_name + ", " + row.image_name +
              (row.visible ? "" : ", hidden") + ")";
    return text.empty() ? " none" : text;
  }

  std::string message_list(DWORD session) {
    std::string text;
    for (const user::MessageBoxRecord& box : user::message_boxes(*machine))
      if (on_screen(box) && box.session_id == session) text += "\n    " + quote(box.caption) + " " + quote(box.text);
    return text.empty() ? " none" : text;
  }

  // The window an act without `in "WINDOW"` goes to: the newest message box, else the topmost
  // visible dialog, else the topmost visible window of the console.
  HWND target_window(const Command& command) {
    const DWORD screen = command.session.value_or(console());
    if (command.window) {
      if (!user->has_window(screen, *command.window))
        failed(command, "no window " + quote(*command.window) + " on screen; the windows are:" + window_list(screen));
      return user->find_window(screen, *command.window);
    }
    if (HWND box = user->current_message_box(screen)) return box;
    const auto rows = user->windows(screen, kDefaultDesktop);
    for (const user::WindowRow& row : rows)
      if (row.visible && row.class_name == "#32770") return row.hwnd;
    for (const user::WindowRow& row : rows)
      if (row.visible) return row.hwnd;
    failed(command, "no window on screen to act on");
  }

  int control_by_text(const Command& command, HWND window, const std::string& text) {
    std::string there;
    for (const user::ControlRow& row : user->controls(window)) {
      if (same_label(row.display, text)) return row.id;
      if (!row.display.empty()) there += "\n    " + quote(without_ampersand(row.display)) + " #" + std::to_string(row.id);
    }
    failed(command, "no control " + quote(text) + " in " + quote(user->window(window).title) +
                        "; the controls are:" + (there.empty() ? " none" : there));
  }

  static bool same_label(const std::string& shown, const std::string& wanted) {
    return lower(without_ampersand(shown)) == lower(without_ampersand(wanted));
  }

  // nullopt when the expectation holds, else what was found instead.
  std::optional<std::string> check(const Command& c) {
    const DWORD session = c.session.value_or(console());
    const std::string& k = c.kind;
    if (k == "expect docked" || k == "expect undocked") {
      const notebook::Station* on = hardware().docked_station();
      if ((on != nullptr) == (k == "expect docked")) return std::nullopt;
      return on ? "the notebook is on " + quote(on->name) : std::string("the notebook is not on a docking station");
    }
    if (k == "expect device") {
      need_description(c);
      const notebook::DeviceState state = sim->system().pnp().state(c.name);
      if (c.word == notebook::to_string(state)) return std::nullopt;
      return state == notebook::DeviceState::absent ? std::string("the device has no device node (absent)")
                                                    : "the device is " + std::string(notebook::to_string(state));
    }
    if (k == "expect undock-button") {
      need_machine();
      const shell::Shell& explorer = shell::shell(*machine);
      if (!explorer.session(session)) return "no shell runs in session " + std::to_string(session);
      const bool shown = explorer.undock_button_shown(session);
      if (shown == (c.word == "shown")) return std::nullopt;
      return shown ? "the undock button is shown" : "the undock button is hidden";
    }
    if (k == "expect display") {
      const gdi::Adapter& adapter = need_adapter(c);
      if (!adapter.current.attached)
        return adapter.name + " is detached from the desktop: it has no current mode (its registry mode is " +
               mode_text(adapter.registry.mode) + ")";
      const gdi::DisplayMode wanted{static_cast<DWORD>(c.numbers.at(0)), static_cast<DWORD>(c.numbers.at(1)),
                                    static_cast<DWORD>(c.numbers.at(2)), static_cast<DWORD>(c.numbers.at(3))};
      if (adapter.current.mode == wanted) return std::nullopt;
      return "the current mode of " + adapter.name + " is " + mode_text(adapter.current.mode);
    }
    Machine& m = need_machine();
    if (k == "expect mapping") {
      auto [directory, bare] = m.resolve_object_name(object_name(c), session);
      const ObjectPtr object = directory ? directory->find(bare) : nullptr;
      auto section = std::dynamic_pointer_cast<Section>(object);
      if (!section) return object ? "the name belongs to a " + std::string(object->kind_name()) : "no such mapping";
      std::string found;
      bool same = true;
      for (size_t i = 0; i < c.numbers.size(); ++i) {
        uint32_t word = 0;
        if ((i + 1) * 4 <= section->size_bytes()) memcpy(&word, section->data() + i * 4, 4);
        else return "the mapping holds only " + std::to_string(section->size_bytes()) + " bytes";
        char text[16];
        snprintf(text, sizeof text, "0x%08X", word);
        found += (found.empty() ? "" : " ") + std::string(text);
        if (word != c.numbers[i]) same = false;
      }
      if (same) return std::nullopt;
      return "the words are " + found;
    }
    if (k == "expect window") {
      const bool has_text = !c.name2.empty();
      for (const user::WindowRow& row : user->windows(session, kDefaultDesktop)) {
        if (row.title != c.name) continue;
        if (has_text) {
          bool found = false;
          for (const user::ControlRow& control : user->controls(row.hwnd))
            if (control.display == c.name2 || control.text == c.name2) found = true;
          if (!found) continue;
        }
        if (c.word == "absent") return "the window is there";
        if (c.word == "visible" && !row.visible) return "the window is hidden";
        if (c.word == "hidden" && row.visible) return "the window is visible";
        return std::nullopt;
      }
      if (c.word == "absent") return std::nullopt;
      return "no such window in session " + std::to_string(session) + "; the windows are:" + window_list(session);
    }
    if (k == "expect message" || k == "expect no message") {
      const user::MessageBoxRecord* match = nullptr;
      for (const user::MessageBoxRecord& box : user::message_boxes(m)) {
        if (!on_screen(box) || box.session_id != session) continue;
        if (k == "expect no message" && c.name.empty()) {
          match = &box;
          break;
        }
        const bool text_ok = c.contains ? box.text.find(c.name) != std::string::npos : box.text == c.name;
        if (!text_ok) continue;
        if (c.caption && box.caption != *c.caption) continue;
        if (!c.word.empty() && box.icon != icon_of(c.word)) continue;
        match = &box;
        break;
      }
      if (k == "expect message")
        return match ? std::nullopt : std::optional<std::string>("the messages on screen are:" + message_list(session));
      return match ? std::optional<std::string>("on screen: " + quote(match->caption) + " " + quote(match->text))
                   : std::nullopt;
    }
    if (k == "expect shortcut") {
      const std::string path = std::string(kCommonStartMenu) + "\\" + c.name + ".lnk";
      const std::string programs = std::string(kCommonStartMenu) + "\\Programs\\" + c.name + ".lnk";
      const bool present = m.files().exists(path) || m.files().exists(programs);
      if (present == (c.word == "present")) return std::nullopt;
      return present ? "the shortcut is there" : "no " + path;
    }
    if (k == "expect file") {
      const bool present = m.files().exists(c.name);
      if (c.word == "contains") {
        if (!present) return std::string("no such file");
        const std::string text = readable_file_text(m, c.name);
        if (text.find(c.text) != std::string::npos) return std::nullopt;
        return "the file holds " + quote(text.size() > 400 ? text.substr(0, 400) + "..." : text);
      }
      if (present == (c.word == "present")) return std::nullopt;
      return present ? "the file is there" : "no such file";
    }
    if (k == "expect control") return check_control(c, session);
    if (k == "expect count") {
      if (c.word == "processes") need_built(c, m, c.name);
      const size_t wanted = c.numbers.at(0);
      size_t found = 0;
      if (c.word == "processes") {
        for (Process* process : m.processes())
          if (!process->exited() && (!c.session || process->session_id() == *c.session) &&
              lower(process->image_name()) == lower(c.name))
            ++found;
      } else {
        for (const user::WindowRow& row : user->windows(session, kDefaultDesktop))
          if (row.title == c.name) ++found;
      }
      if (found == wanted) return std::nullopt;
      return "there " + std::string(found == 1 ? "is " : "are ") + std::to_string(found);
    }
    if (k == "expect registry") {
      const auto value = m.registry().get_value(c.name, c.name2);
      if (c.word == "absent") return value ? std::optional<std::string>("the value is " + describe_value(*value)) : std::nullopt;
      if (!value)
        return m.registry().key_exists(c.name) ? "the key has no value " + quote(c.name2) : "no key " + c.name;
      RegistryValue wanted;
      if (c.word == "dword") {
        const DWORD number = static_cast<DWORD>(c.numbers.at(0));
        wanted.type = REG_DWORD;
        wanted.data.resize(4);
        memcpy(wanted.data.data(), &number, 4);
      } else if (c.word == "sz") {
        wanted.type = REG_SZ;
        wanted.data.assign(c.text.begin(), c.text.end());
        wanted.data.push_back(0);
      } else {
        wanted.type = REG_BINARY;
        wanted.data = c.bytes;
      }
      if (describe_value(*value) == describe_value(wanted)) return std::nullopt;
      return "the value is " + describe_value(*value);
    }
    if (k == "expect event") {
      auto [directory, bare] = m.resolve_object_name(object_name(c), session);
      const ObjectPtr object = directory ? directory->find(bare) : nullptr;
      auto event = std::dynamic_pointer_cast<Event>(object);
      if (object && !event) return "the name belongs to a " + std::string(object->kind_name());
      const std::string found = !event ? "absent" : event->state() ? "set" : "clear";
      if (found == c.word) return std::nullopt;
      return "the event is " + found;
    }
    if (k == "expect service" || k == "expect process") need_built(c, m, c.name);
    if (k == "expect service") {
      auto& manager = m.extension<services::ServiceControlManager>();
      const services::ServicePtr service = manager.find(c.name);
      if (!service) {
        std::string names;
        for (const auto& each : manager.services()) names += (names.empty() ? "" : ", ") + each->config.name;
        error(c, "unknown service " + quote(c.name) + "; the services are: " + (names.empty() ? "none" : names));
      }
      const std::string found = service_state_word(service->status.dwCurrentState);
      if (found == c.word) return std::nullopt;
      return "the service is " + found;
    }
    if (k == "expect process") {
      std::string there;
      for (Process* process : m.processes()) {
        if (process->exited()) continue;
        if (c.session && process->session_id() != *c.session) continue;
        if (lower(process->image_name()) == lower(c.name))
          return c.word == "running" ? std::nullopt : std::optional<std::string>("it runs as process " + std::to_string(process->id()));
        there += (there.empty() ? "" : ", ") + process->image_name();
      }
      if (c.word == "absent") return std::nullopt;
      return "no such process; the processes are: " + (there.empty() ? std::string("none") : there);
    }
    if (k == "expect power") {
      Power& power = m.extension<Power>();
      const std::string found = session_manager(m).powered_off()                   ? "off"
                                : !power.asleep()                                   ? "awake"
                                : power.sleep_kind() == SleepKind::standby          ? "standby"
                                                                                    : "hibernated";
      if (found == c.word) return std::nullopt;
      return "the machine is " + found;
    }
    if (k == "expect event-log") {
      std::string there;
      for (const eventlog::Entry& entry : eventlog::event_log(m).entries()) {
        if (lower(entry.source) != lower(c.name)) continue;
        std::string text;
        for (const std::string& part : entry.strings) text += (text.empty() ? "" : " ") + part;
        if (text.find(c.text) != std::string::npos) return std::nullopt;
        there += "\n    event " + std::to_string(entry.event_id & 0xFFFF) + ": " + quote(text);
      }
      return "the entries of " + c.name + " are:" + (there.empty() ? " none" : there);
    }
    if (k == "expect trace") {
      // The runner's own lines (the scenario's commands, this one among them) do not count.
      bool there = false;
      for (const std::string& line : m.trace().lines())
        if (line.find(c.text) != std::string::npos && line.find(" runner: line ") == std::string::npos) there = true;
      if (there != c.flag) return std::nullopt;
      return there ? "a trace line contains it" : "no trace line contains it";
    }
    error(c, "unknown expectation `" + k + "`");
  }

  // A file's text for `expect file ... contains`: a shortcut reads as its target, arguments and
  // working folder; any other file as its bytes.
  static std::string readable_file_text(Machine& m, const std::string& path) {
    const std::string bytes = m.files().read_file(path).value_or("");
    shell32::LinkData link;
    if (lower(path).ends_with(".lnk") &&
        shell32::decode_link(std::vector<BYTE>(bytes.begin(), bytes.end()), link))
      return link.path + " " + link.arguments + " (in " + link.working_directory + ")";
    return bytes;
  }

  // `expect control`: found without failing, so that `wait until` can wait for it.
  std::optional<std::string> check_control(const Command& c, DWORD session) {
    HWND window = nullptr;
    if (c.window) {
      if (!user->has_window(session, *c.window)) return "no window " + quote(*c.window) + " on screen";
      window = user->find_window(session, *c.window);
    } else {
      window = user->current_message_box(session);
      for (const user::WindowRow& row : user->windows(session, kDefaultDesktop))
        if (!window && row.visible && row.class_name == "#32770") window = row.hwnd;
      if (!window) return std::string("no dialog on screen");
    }
    std::string there;
    for (const user::ControlRow& row : user->controls(window)) {
      const bool named = c.control_id ? row.id == *c.control_id : same_label(row.display, c.name);
      if (!named) {
        if (!row.display.empty()) there += "\n    " + quote(without_ampersand(row.display)) + " #" + std::to_string(row.id);
        continue;
      }
      const std::string& w = c.word;
      const bool holds = w == "enabled"     ? row.enabled
                         : w == "disabled"  ? !row.enabled
                         : w == "visible"   ? row.visible
                         : w == "hidden"    ? !row.visible
                         : w == "checked"   ? row.check.value_or(BST_UNCHECKED) == BST_CHECKED
                                            : row.check.value_or(BST_UNCHECKED) != BST_CHECKED;
      if (holds) return std::nullopt;
      return "the control is " + std::string(row.enabled ? "enabled" : "disabled") + ", " +
             (row.visible ? "visible" : "hidden") +
             (row.check ? (*row.check == BST_CHECKED ? ", checked" : ", unchecked") : "");
    }
    return "no such control in " + quote(user->window(window).title) + "; the controls are:" +
           (there.empty() ? " none" : there);
  }

  void expect(const Command& command) {
    if (const auto found = check(command))
      failed(command, "expectation failed: `" + command.source + "`\n  found: " + *found);
  }

  // ---- showing --------------------------------------------------------------------------------

  void show(const Command& c) {
    Machine& m = need_machine();
    std::string text;
    char row[512];
    if (c.word == "devices") {
      sim->system();
      snprintf(row, sizeof row, "  %-52s %-9s %s\n", "device", "state", "instance id");
      text += row;
      for (const DeviceNode* node : m.extension<DeviceTree>().all_nodes()) {
        int depth = 0;
        for (const DeviceNode* at = node->parent; at; at = at->parent) ++depth;
        const std::string name = std::string(2 * depth, ' ') +
                                 (node->spec.description.empty() ? "(no description)" : node->spec.description);
        std::string state = to_string(node->state());
        if (node->problem) state += " (problem " + std::to_string(node->problem) + ")";
        snprintf(row, sizeof row, "  %-52s %-9s %s\n", name.c_str(), state.c_str(), node->spec.instance_id.c_str());
        text += row;
      }
    } else if (c.word == "windows") {
      snprintf(row, sizeof row, "  %-7s %-22s %-10s %-18s %-6s %s\n", "session", "desktop", "handle", "class",
               "state", "title / process");
      text += row;
      for (user::Desktop* desktop : m.extension<user::WindowManager>().desktops())
        for (const user::WindowRow& w : user->windows(desktop->session_id, desktop->path())) {
          char handle[20];
          snprintf(handle, sizeof handle, "%p", static_cast<void*>(w.hwnd));
          snprintf(row, sizeof row, "  %-7u %-22s %-10s %-18s %-6s %s  (%s)\n", desktop->session_id,
                   desktop->path().c_str(), handle, w.class_name.c_str(), w.visible ? "shown" : "hidden",
                   quote(w.title).c_str(), w.image_name.c_str());
          text += row;
        }
    } else if (c.word == "services") {
      snprintf(row, sizeof row, "  %-20s %-14s %-10s %s\n", "name", "state", "start", "image");
      text += row;
      for (const auto& service : m.extension<services::ServiceControlManager>().services()) {
        static const char* const starts[] = {"boot", "system", "automatic", "manual", "disabled"};
        const DWORD start = service->config.start_type;
        snprintf(row, sizeof row, "  %-20s %-14s %-10s %s\n", service->config.name.c_str(),
                 service_state_word(service->status.dwCurrentState), start <= 4 ? starts[start] : "?",
                 service->config.image_path.c_str());
        text += row;
      }
    } else if (c.word == "processes") {
      snprintf(row, sizeof row, "  %-6s %-7s %-10s %-9s %s\n", "id", "session", "user", "state", "image");
      text += row;
      for (Process* p : m.processes()) {
        const Account* account = p->token().account;
        snprintf(row, sizeof row, "  %-6u %-7u %-10s %-9s %s\n", p->id(), p->session_id(),
                 account ? account->name.c_str() : "SYSTEM",
                 p->exited() ? ("exit " + std::to_string(p->exit_code())).c_str() : "running",
                 p->image().path.c_str());
        text += row;
      }
    } else if (c.word == "registry") {
      show_registry(m, c.name, text);
    } else if (c.word == "window") {
      show_window(c, text);
    } else if (c.word == "messages") {
      for (const user::MessageBoxRecord& box : user::message_boxes(m)) {
        if (!on_screen(box)) continue;
        std::string buttons;
        for (const std::string& label : box.buttons) buttons += " [" + label + "]";
        text += "  session " + std::to_string(box.session_id) + ": " + quote(box.caption) + " " + quote(box.text) +
                (box.icon.empty() ? "" : " icon " + box.icon) + buttons + "\n";
      }
      if (text.empty()) text = "  no message box on screen\n";
    } else if (c.word == "power") {
      show_power(m, text);
    } else if (c.word == "event-log") {
      // Every field of every entry: the strings one a line, the data in hex.
      for (const eventlog::Entry& e : eventlog::event_log(m).entries()) {
        snprintf(row, sizeof row, "  #%u %s %s %s: %s, category %u, event 0x%08X (id %u), process %u, thread %u%s\n",
                 e.record_number, format_ms(e.time_ms).c_str(), e.log.c_str(), e.source.c_str(),
                 eventlog::type_name(e.type), e.category, e.event_id, e.event_id & 0xFFFF, e.process_id, e.thread_id,
                 e.user_sid.empty() ? "" : ", with a user");
        text += row;
        for (const std::string& part : e.strings) text += "      " + quote(part) + "\n";
        if (!e.data.empty()) text += "      data " + hex_bytes(e.data) + "\n";
      }
      if (text.empty()) text = "  the event log is empty\n";
    } else if (c.word == "trace") {
      const auto& lines = m.trace().lines();
      const size_t count = c.numbers.empty() ? lines.size() : std::min<size_t>(lines.size(), c.numbers[0]);
      for (size_t i = lines.size() - count; i < lines.size(); ++i) text += "  " + lines[i] + "\n";
    }
    // Asked for by name: printed under --quiet too.
    fputs(text.c_str(), options.out);
    fflush(options.out);
  }

  // A key with its values and every key below it, indented by depth; walked without recursion, as
  // keys may nest thousands deep. A missing key is said in the output: the scenario goes on.
  void show_registry(Machine& m, const std::string& path, std::string& text) {
    const RegistryKeyPtr top = find_key(m, path);
    if (!top) {
      text += "  no registry key " + path + "\n";
      return;
    }
    std::vector<std::pair<const RegistryKey*, size_t>> pending = {{top.get(), 0}};
    while (!pending.empty()) {
      const auto [key, depth] = pending.back();
      pending.pop_back();
      const std::string indent(2 + 2 * depth, ' ');
      text += indent + (depth == 0 ? path : "[" + key->name + "]") + "\n";
      for (const RegistryValue& value : key->values)
        text += indent + "  " + (value.name.empty() ? std::string("(default)") : value.name) + " = " +
                describe_value(value) + "\n";
      for (auto it = key->subkeys.rbegin(); it != key->subkeys.rend(); ++it)
        if (!it->second->deleted) pending.emplace_back(it->second.get(), depth + 1);
    }
  }

  // A window's controls: id, class, state and what each shows.
  void show_window(const Command& c, std::string& text) {
    const DWORD session = c.session.value_or(console());
    if (!user->has_window(session, c.name)) {
      text += "  no window " + quote(c.name) + " in session " + std::to_string(session) + "; the windows are:" +
              window_list(session) + "\n";
      return;
    }
    const HWND window = user->find_window(session, c.name);
    text += "  " + quote(c.name) + " (" + user->window(window).class_name + ")\n";
    for (const user::ControlRow& row : user->controls(window)) {
      char line[96];
      snprintf(line, sizeof line, "    #%-6d %-10s %-8s %-8s", row.id, row.class_name.c_str(),
               row.visible ? "visible" : "hidden", row.enabled ? "enabled" : "disabled");
      text += line;
      if (row.check) text += *row.check == BST_CHECKED ? " checked  " : " unchecked";
      text += " " + quote(without_ampersand(row.display)) + "\n";
    }
  }

  void show_power(Machine& m, std::string& text) {
    Power& power = m.extension<Power>();
    const SYSTEM_POWER_STATUS status = power.status();
    const std::string state = session_manager(m).powered_off()             ? "off"
                              : !power.asleep()                             ? "awake"
                              : power.sleep_kind() == SleepKind::standby    ? "standby"
                                                                            : "hibernated";
    text += "  the machine is " + state + "\n";
    text += std::string("  AC line: ") +
            (status.ACLineStatus == AC_LINE_ONLINE ? "on" : status.ACLineStatus == AC_LINE_OFFLINE ? "off" : "unknown") +
            "\n";
    if (status.BatteryFlag == BATTERY_FLAG_NO_BATTERY)
      text += "  battery: none\n";
    else
      text += "  battery: " +
              (status.BatteryLifePercent == 255 ? std::string("level unknown")
                                                : std::to_string(status.BatteryLifePercent) + "%") +
              "\n";
  }

  static RegistryKeyPtr find_key(Machine& m, const std::string& path) {
    std::vector<std::string> parts = split_registry_path(path);
    if (parts.empty()) return nullptr;
    const std::string root = lower(parts.front());
    std::string rest;
    for (size_t i = 1; i < parts.size(); ++i) rest += (rest.empty() ? "" : "\\") + parts[i];
    if (root == "hklm" || root == "hkey_local_machine") return m.registry().find(m.registry().local_machine(), rest);
    if (root == "hku" || root == "hkey_users") return m.registry().find(m.registry().users(), rest);
    if (root == "hkcr" || root == "hkey_classes_root") return m.registry().find(m.registry().classes_root(), rest);
    if (root == "hkcc" || root == "hkey_current_config") return m.registry().find(m.registry().current_config(), rest);
    return nullptr;
  }

  // ---- acting ---------------------------------------------------------------------------------

  void boot(const Command& c) {
    if (booted && session_manager(*machine).powered_off())
      error(c, "the machine was shut down: a scenario boots it once (start a new scenario file)");
    if (booted) error(c, "the machine is already running");
    Machine& m = need_machine();
    notebook::Station* station = c.word == "docked" ? &need_station(c, *c.station) : nullptr;
    booted = true;
    // The notebook sits on the station before it is powered on: Windows starts on it.
    if (station) sim->notebook().dock(*station);
    // Windows meets its hardware: Plug and Play, the maker's components, the displays.
    sim->system();
    m.trace_event("runner: power on");
    m.extension<services::ServiceControlManager>().boot();
    m.settle();
    if (c.flag) return;
    // Alice logs on at the console; a machine without her has its first account log on instead.
    std::string first = m.find_account("Alice") ? "Alice" : "";
    for (const auto& account : m.accounts())
      if (first.empty() && account->kind != AccountKind::system) first = account->name;
    if (first.empty()) {
      notice(where(c) + "the machine has no user accounts: nobody logs on");
      return;
    }
    if (session_manager(m).logon(first) == kNoSession) error(c, "Windows did not log " + first + " on");
    m.settle();
  }

  // ---- users and sessions ---------------------------------------------------------------------

  const Account* need_user(const Command& c, Machine& m, const std::string& name) {
    const Account* account = m.find_account(name);
    if (!account || account == &m.system_account())
      error(c, "unknown user " + quote(name) + "; the users are: " + user_names(m));
    return account;
  }

  static std::string logged_on(SessionManager& manager) {
    std::string names;
    for (const Session* session : manager.sessions())
      if (session->user)
        names += (names.empty() ? "" : ", ") + session->user->name + " (session " + std::to_string(session->id) + ")";
    return names.empty() ? "nobody" : names;
  }

  std::string refused_by(HWND hwnd) {
    user::Window* window = machine->extension<user::WindowManager>().window(hwnd);
    if (!window) return "a window refused";
    try {
      return "the window " + quote(user->window(hwnd).title) + " refused";
    } catch (const user::AutomationError&) {
      return "a window refused";
    }
  }

  void session_command(const Command& c) {
    Machine& m = need_booted(c);
    SessionManager& manager = session_manager(m);
    const std::string& k = c.kind;
    if (k == "logon" || k == "switch-user") {
      need_user(c, m, c.name);
      const DWORD id = k == "logon" ? manager.logon(c.name) : manager.switch_user(c.name);
      if (id == kNoSession) error(c, "Windows did not log " + c.name + " on");
    } else if (k == "lock" || k == "unlock") {
      const DWORD id = manager.console_session();
      const Session* session = manager.find(id);
      if (!session || !session->user) error(c, "nobody is logged on at the console, so there is nothing to " + k);
      if (k == "lock" && session->locked) error(c, "the console is locked already");
      if (k == "unlock" && !session->locked && !session->welcome) error(c, "the console is not locked");
      if (k == "lock") manager.lock(id);
      else manager.unlock(id);
    } else if (k == "logoff") {
      DWORD id = manager.console_session();
      if (c.name.empty()) {
        const Session* session = manager.find(id);
        if (!session || !session->user)
          error(c, "nobody is logged on at the console: say who logs off (logged on: " + logged_on(manager) + ")");
      } else {
        need_user(c, m, c.name);
        id = manager.session_of(c.name);
        if (id == kNoSession)
          error(c, c.name + " has no session to log off (logged on: " + logged_on(manager) + ")");
      }
      const EndSessionOutcome outcome = manager.logoff(id);
      report_screen();
      if (!outcome.ended) print("              the logoff is cancelled: " + refused_by(outcome.refused_by));
    } else {
      const SystemShutdownOutcome outcome = manager.shutdown();
      report_screen();
      if (!outcome.completed) {
        print("              Windows stays on: " + refused_by(outcome.refused_by));
      } else {
        print("              the machine is off");
        return;
      }
    }
    m.settle();
  }

  void service_request(const Command& c) {
    Machine& m = need_booted(c);
    need_built(c, m, c.name);
    auto& manager = m.extension<services::ServiceControlManager>();
    const services::ServicePtr service = manager.find(c.name);
    if (!service) {
      std::string names;
      for (const auto& each : manager.services()) names += (names.empty() ? "" : ", ") + each->config.name;
      error(c, "unknown service " + quote(c.name) + "; the services are: " + (names.empty() ? "none" : names));
    }
    DWORD result = ERROR_SUCCESS;
    services::RequestPtr request;
    if (c.word == "start") {
      result = manager.start(service, {}, &request);
    } else {
      const DWORD control = c.word == "stop" ? SERVICE_CONTROL_STOP : SERVICE_CONTROL_INTERROGATE;
      if (services::is_driver(service->config.type) && control == SERVICE_CONTROL_STOP && !service->stopped()) {
        manager.stop_driver(service);
      } else {
        result = manager.control_refusal(*service, control);
        if (result == ERROR_SUCCESS) request = manager.send(service, control);
      }
    }
    if (request) {
      run_watching(m, [&] { return !request->pending(); }, kRequestLimitMs);
      result = request->pending() ? ERROR_SERVICE_REQUEST_TIMEOUT : request->result;
    }
    print("              service " + c.word + " " + service->config.name + ": " + error_name(result));
  }

  void run_program(const Command& c) {
    Machine& m = need_booted(c);
    ProcessStart start;
    start.command_line = c.name;
    start.search_directory = kSuiteFolder;
    // Without `as`, the program runs as the console's user in the console session (as the first
    // administrator in session 0 while nobody is logged on there); `as USER` runs in the user's
    // session when they have one.
    SessionManager& manager = session_manager(m);
    DWORD session = console();
    std::string account;
    if (c.account) {
      account = *c.account;
      if (!account.empty()) {
        need_user(c, m, account);
        const DWORD own = manager.session_of(account);
        session = own != kNoSession ? own : 0;
      }
    } else if (const Account* at_console = console_user()) {
      account = at_console->name;
    } else {
      account = first_administrator(m);
      session = 0;
    }
    start.session_id = c.session.value_or(session);
    if (!account.empty()) start.account = m.find_account(account);
    const ProcessStartResult result = m.start_process(start);
    if (!result.process) {
      if (result.error == ERROR_FILE_NOT_FOUND || result.error == ERROR_PATH_NOT_FOUND) {
        need_built(c, m, program_file(c.name));
        error(c, "no such program on this machine (it has: " + program_names(m) + ")");
      }
      error(c, "the program could not start: error " + std::to_string(result.error));
    }
    m.settle();
  }

  // While nobody is logged on at the console, programs run as the first administrator unless the
  // scenario says otherwise (LocalSystem when the machine has none): this is who would log on.
  static std::string first_administrator(Machine& m) {
    for (const auto& account : m.accounts())
      if (account->kind == AccountKind::administrator) return account->name;
    return "";
  }

  // `suspend` / `hibernate`: the power manager asks the applications, then the machine sleeps
  // unless one refused or the policy does not allow it.
  void sleep(const Command& c) {
    Machine& m = need_booted(c);
    Power& power = m.extension<Power>();
    if (power.asleep()) error(c, "the machine is asleep already");
    if (!m.find_image(kPowerProgram)) {
      Image image;
      image.path = kPowerProgram;
      image.win_main = [](HINSTANCE, LPSTR command_line, int) { return power_button_main(command_line); };
      m.register_image(std::move(image));
    }
    ProcessStart start;
    start.command_line = std::string("\"") + kPowerProgram + "\"" + (c.kind == "hibernate" ? " /hibernate" : "");
    const ProcessStartResult result = m.start_process(start);
    if (!result.process) error(c, "the power manager could not start: error " + std::to_string(result.error));
    const ProcessPtr process = result.process;
    run_watching(m, [&] { return power.asleep() || process->exited(); }, kRequestLimitMs);
    if (power.asleep()) return;
    const DWORD code = process->exited() ? process->exit_code() : ERROR_BUSY;
    print("              the machine stays awake: " +
          std::string(code == ERROR_NOT_SUPPORTED ? "the power policy does not allow it"
                      : code == ERROR_BUSY       ? "another power transition is under way"
                                                 : "an application refused (error " + std::to_string(code) + ")"));
  }

  // `send`: an outside program finds the window and sends it the message.
  // `send` and `post`: an outside program finds the window and sends or posts it the message. A
  // `send ... async` goes on while the scenario does: its reply is reported when it comes.
  void send(const Command& c) {
    Machine& m = need_booted(c);
    if (!m.find_image(kOutsideProgram)) {
      Image image;
      image.path = kOutsideProgram;
      image.win_main = [requests = &send_requests](HINSTANCE, LPSTR command_line, int) {
        const size_t index = strtoul(command_line ? command_line : "0", nullptr, 10);
        return index < requests->size() ? outside_main((*requests)[index]) : 2;
      };
      m.register_image(std::move(image));
    }
    auto request = std::make_shared<SendRequest>(SendRequest{c.name, c.name2, c.text});
    SendRequest& r = *request;
    if (c.text.empty()) r.message = static_cast<UINT>(c.numbers.at(0));
    r.wparam = static_cast<WPARAM>(c.numbers.at(c.numbers.size() - 2));
    r.lparam = static_cast<LPARAM>(c.numbers.at(c.numbers.size() - 1));
    r.post = c.kind == "post";
    r.asked_at = where(c);
    send_requests.push_back(request);
    ProcessStart start;
    start.command_line = std::string("\"") + kOutsideProgram + "\" " + std::to_string(send_requests.size() - 1);
    start.session_id = c.session.value_or(console());
    if (const Account* at_console = console_user()) start.account = at_console;
    else if (const std::string account = first_administrator(m); !account.empty()) start.account = m.find_account(account);
    const ProcessStartResult result = m.start_process(start);
    if (!result.process) error(c, "the outside program could not start: error " + std::to_string(result.error));
    r.process = result.process;
    if (c.flag) {  // async: only as far as finding the window
      m.settle();
      report_screen();
      if (r.process->exited() && !r.found) r.reported = true;
    } else {
      run_watching(m, [&] { return r.process->exited(); }, kSendTimeoutMs + 5'000);
      r.reported = true;
    }
    if (!r.found && r.process->exited())
      failed(c, "no top-level window of class " + quote(c.name) + " titled " + quote(c.name2) + " in session " +
                    std::to_string(start.session_id) + "; the windows are:" + window_list(start.session_id));
    if (c.flag || r.post) return;
    if (!r.answered) failed(c, "the window did not answer within " + format_ms(kSendTimeoutMs));
    print("              reply: " + std::to_string(static_cast<int64_t>(r.reply)));
    if (c.reply && static_cast<uint64_t>(r.reply) != *c.reply)
      failed(c, "the reply was " + std::to_string(static_cast<int64_t>(r.reply)) + ", not " + std::to_string(*c.reply));
  }

  // The replies of asynchronous sends that came since the last look.
  void report_replies() {
    for (const auto& request : send_requests) {
      SendRequest& r = *request;
      if (r.reported || !r.process || !r.process->exited()) continue;
      r.reported = true;
      print(stamp(machine->now_ms()) + "   reply to the send at " + r.asked_at +
            (r.answered ? std::to_string(static_cast<int64_t>(r.reply)) : std::string("none (no answer in time)")));
    }
  }

  static std::string user_names(Machine& m) {
    std::string names;
    for (const auto& account : m.accounts())
      if (account->kind != AccountKind::system) names += (names.empty() ? "" : ", ") + account->name;
    return names;
  }

  static std::string program_names(Machine& m) {
    std::string names;
    for (const char* file : {"msg.exe", "QXESRV3.exe"})
      if (m.resolve_image(file, kSuiteFolder, ".exe")) names += (names.empty() ? "" : ", ") + std::string(file);
    return names.empty() ? "no programs" : names;
  }

  void act(const Command& c) {
    need_booted(c);
    const std::string& k = c.kind;
    const DWORD screen = c.session.value_or(console());
    if (k == "answer") {
      HWND box = user->current_message_box(screen);
      if (!box) failed(c, "no message box on screen to answer; the windows are:\n" + window_list(screen));
      const int id = c.word == "ok" ? IDOK : c.word == "cancel" ? IDCANCEL : c.word == "yes" ? IDYES : IDNO;
      const user::MessageBoxRecord* record = user::message_box_record(*machine, box);
      if (record && std::find(record->button_ids.begin(), record->button_ids.end(), id) == record->button_ids.end()) {
        std::string there;
        for (const std::string& label : record->buttons) there += (there.empty() ? "" : ", ") + lower(label);
        failed(c, "the message box " + quote(record->text) + " has no " + c.word + " button; it has: " + there);
      }
      user->answer(box, id);
      return;
    }
    if (k == "close") {
      if (!user->has_window(screen, c.name))
        failed(c, "no window " + quote(c.name) + " on screen; the windows are:" + window_list(screen));
      if (!user->close(user->find_window(screen, c.name))) failed(c, "the window " + quote(c.name) + " cannot be closed now");
      return;
    }
    HWND window = target_window(c);
    if (k == "click") {
      const bool done = c.control_id ? user->click_button(window, *c.control_id)
                                     : user->click_button(window, control_by_text(c, window, c.name));
      if (!done) failed(c, "the button is disabled");
    } else if (k == "check" || k == "uncheck") {
      if (!user->set_check(window, control_by_text(c, window, c.name), k == "check"))
        failed(c, "the check box is disabled");
    } else if (k == "select") {
      if (!user->choose_item(window, *c.control_id, c.name)) failed(c, "the list is disabled");
    } else if (k == "type") {
      int id = 0;
      if (c.control_id) {
        id = *c.control_id;
      } else {
        HWND focus = user->focus_in(window);
        if (!focus) failed(c, "no edit box has the focus in " + quote(user->window(window).title) + ": say `in #ID`");
        for (const user::ControlRow& row : user->controls(window))
          if (row.hwnd == focus) id = row.id;
      }
      if (!user->type_text(window, id, c.text)) failed(c, "the edit box is disabled");
    } else if (k == "key") {
      user->press(window, c.word == "enter" ? user::Key::enter : c.word == "escape" ? user::Key::escape : user::Key::tab);
    }
  }

  // An object's name as a scenario writes it: `{NAME}` stands for the number of the registered
  // window message NAME ("Global\QXE3_Msg_Event[{QXESRV3_CTL_MESSAGE}:1]"), as the programs print it.
  std::string object_name(const Command& c) {
    std::string name = c.name;
    for (size_t open = name.find('{'); open != std::string::npos; open = name.find('{', open)) {
      const size_t close = name.find('}', open);
      if (close == std::string::npos) break;
      const UINT number =
          need_machine().extension<user::WindowManager>().register_message(name.substr(open + 1, close - open - 1));
      const std::string digits = std::to_string(number);
      name.replace(open, close - open + 1, digits);
      open += digits.size();
    }
    return name;
  }

  void named_event(const Command& c) {
    Machine& m = need_booted(c);
    if (c.name.empty()) error(c, "a named event needs a name");
    const std::string name = object_name(c);
    auto [directory, bare] = m.resolve_object_name(name, c.session.value_or(console()));
    if (!directory) error(c, "the name " + quote(name) + " names no object directory");
    ObjectPtr object = directory->find(bare);
    auto event = std::dynamic_pointer_cast<Event>(object);
    if (c.kind == "event create") {
      if (object && !event) error(c, "the name " + quote(c.name) + " belongs to a " + object->kind_name());
      if (!event) {
        event = std::make_shared<Event>(true, false);
        directory->insert(bare, event);
      }
      // The outside program holds a handle until the scenario ends: the name stays while others
      // open and close theirs.
      event->add_handle();
      created_events.push_back(event);
    } else if (event) {
      if (c.kind == "event set") event->set();
      else event->reset();
    }
    m.settle();
  }

  void execute(const Command& c) {
    const std::string& k = c.kind;
    if (is_config_command(k)) {
      if (machine) error(c, "`" + k + "` must come before the machine is first used");
      if (k == "os") config.windows = c.word == "xp" ? WindowsVersion::xp : c.word == "2000" ? WindowsVersion::win2000 : WindowsVersion::vista;
      else if (k == "language") config.language = c.word == "en" ? UiLanguage::en : c.word == "ja" ? UiLanguage::ja : UiLanguage::zh;
      else if (k == "seed") {
        if (!options.seed) config.seed = c.numbers.at(0);
      } else if (!remove_component(config, system_options, suite_options, c.word)) {
        not_available(c, missing_component(c.word) + " is not built, so there is nothing to leave out");
      }
      return;
    }
    if (k == "user add") {
      AccountConfig account{c.name, c.flag, ""};
      if (!machine) {
        for (const AccountConfig& each : config.accounts)
          if (lower(each.name) == lower(c.name)) error(c, "the user " + quote(c.name) + " exists already");
        config.accounts.push_back(account);
      } else {
        if (machine->find_account(c.name)) error(c, "the user " + quote(c.name) + " exists already");
        machine->add_account(account);
      }
      return;
    }
    if (k == "station add") return add_station_command(c);
    if (k == "station latch") {
      notebook::Station& station = need_station(c, c.name);
      station.latch_jammed = c.word == "jammed";
      print(stamp(machine->now_ms()) + "   the latch of " + quote(station.name) + " is " +
            (station.latch_jammed ? "jammed: it will not release the notebook" : "free"));
      return;
    }
    if (k == "device fault" || k == "device wake") return device_command(c);
    if (k == "device disable" || k == "device enable") return device_manager_command(c);
    if (k == "wmi slow") return slow_wmi_command(c);
    if (k == "event-log export") {
      Machine& m = need_machine();
      std::string why;
      if (!eventlog_export_evt(eventlog::event_log(m), lower(c.name) == "all" ? "" : c.name, c.name2, &why))
        error(c, why);
      print("              written to " + c.name2);
      return;
    }
    if (k == "dock" || k == "eject-button" || k == "pull") return hardware_command(c);
    if (k == "bay remove" || k == "bay insert") return bay_command(c);
    if (k == "shutdown" || k == "logon" || k == "logoff" || k == "switch-user" || k == "lock" || k == "unlock")
      return session_command(c);
    if (k == "startmenu") return start_menu_command(c);
    if (k == "control-panel open" || k == "page") not_available(c, "the settings applet is not built");

    Machine& m = need_machine();
    if (k == "registry set") {
      bool ok = c.word == "dword" ? m.registry().set_dword(c.name, c.name2, static_cast<DWORD>(c.numbers.at(0)))
                : c.word == "sz"  ? m.registry().set_string(c.name, c.name2, c.text)
                                  : m.registry().set_binary(c.name, c.name2, c.bytes);
      if (!ok) error(c, "cannot write below " + c.name + " (the roots are HKLM, HKU, HKCR and HKCC)");
    } else if (k == "registry create") {
      if (!m.registry().create_key(c.name)) error(c, "cannot create " + c.name + " (the roots are HKLM, HKU, HKCR and HKCC)");
    } else if (k == "registry export" || k == "registry save") {
      std::string why;
      bool written = false;
      if (k == "registry save") {
        written = registry_save_hive(m.registry(), c.name, c.name2, &why);
      } else {
        const std::string bytes =
            registry_export_reg(m.registry(), c.name, c.flag ? RegFormat::regedit4 : RegFormat::regedit5, &why);
        if (!bytes.empty()) {
          std::ofstream out(c.name2, std::ios::binary);
          out << bytes;
          written = out.good();
          if (!written) why = "cannot write " + quote(c.name2);
        }
      }
      if (!written) error(c, why);
      print("              written to " + c.name2);
    } else if (k == "registry read-only") {
      // Everyone may read the key; only the system may change it, administrators included.
      const RegistryKeyPtr key = find_key(m, c.name);
      if (!key) error(c, "no key " + c.name);
      SecurityDescriptor security;
      security.dacl_present = true;
      security.dacl.push_back({true, CONTAINER_INHERIT_ACE, KEY_ALL_ACCESS, Sid::local_system()});
      security.dacl.push_back({true, CONTAINER_INHERIT_ACE, KEY_READ, Sid::world()});
      key->security = security;
      m.trace_event("runner: registry key " + c.name + " is read-only but for the system");
    } else if (k == "registry delete") {
      const bool ok = c.flag ? m.registry().delete_value(c.name, c.name2) : m.registry().delete_key(c.name);
      if (!ok) error(c, c.flag ? "no value " + quote(c.name2) + " in " + c.name : "no key " + c.name + " to delete");
    } else if (k == "file write") {
      if (!m.files().write_file(c.name, c.text)) error(c, "cannot write " + quote(c.name));
    } else if (k == "file delete") {
      if (!m.files().remove(c.name)) error(c, "no file " + quote(c.name) + " to delete");
    } else if (k == "file export") {
      const auto bytes = m.files().read_file(c.name);
      if (!bytes) error(c, "no file " + quote(c.name) + " on the machine");
      std::ofstream out(c.name2, std::ios::binary);
      out << *bytes;
      if (!out.good()) error(c, "cannot write the host's file " + quote(c.name2));
    } else if (k == "firmware") {
      // The switch lives in the machine's firmware: the dock service reads it when it starts.
      maker::set_docking_service_switch(m, c.word2 == "on");
      m.trace_event("runner: the firmware's docking-service switch is " + c.word2);
      print(stamp(m.now_ms()) + "   the firmware's docking-service switch is " + c.word2);
    } else if (k == "power") {
      PowerPolicy policy = m.extension<Power>().policy();
      (c.word == "standby" ? policy.suspend_allowed : policy.hibernate_allowed) = c.word2 == "allowed";
      m.extension<Power>().set_policy(policy);
    } else if (k == "battery") {
      notebook::Battery& battery = sim->battery();
      if (c.word == "none") {
        battery.remove();
      } else if (c.word == "unknown") {
        if (!battery.present()) battery.insert(battery.level());
        battery.set_gauge_readable(false);
      } else {
        const int percent = static_cast<int>(c.numbers.at(0));
        if (!battery.present()) battery.insert(percent);
        battery.set_gauge_readable(true);
        battery.set_level(percent);
      }
      m.settle();
    } else if (k == "ac") {
      notebook::AcAdapter& ac = sim->notebook().ac();
      if (c.word == "on") ac.plug();
      else ac.unplug();
      print(stamp(m.now_ms()) + "   the AC adapter is " + (ac.plugged() ? "plugged in" : "unplugged") + "; " + ac_text());
      m.settle();
    } else if (k == "boot") {
      boot(c);
    } else if (k == "wait") {
      pass_time(m, c.duration_ms, [] { return false; });
    } else if (k == "wait until") {
      // A first look reports expectations that cannot be checked at all.
      if (check(*c.until)) {
        pass_time(m, c.duration_ms, [&] { return !check(*c.until).has_value(); });
        if (const auto found = check(*c.until))
          failed(c, "still not true after " + format_ms(c.duration_ms) + ": `" + c.source + "`\n  found: " + *found);
      }
    } else if (k == "run") {
      run_program(c);
    } else if (k == "send" || k == "post") {
      send(c);
    } else if (k == "suspend" || k == "hibernate") {
      sleep(c);
    } else if (k == "resume") {
      need_booted(c);
      if (!m.extension<Power>().wake(WakeSource::power_button)) error(c, "the machine is not asleep");
      m.settle();
    } else if (k == "service") {
      service_request(c);
    } else if (k == "event create" || k == "event set" || k == "event reset") {
      named_event(c);
    } else if (k.rfind("expect ", 0) == 0) {
      expect(c);
    } else if (k == "show") {
      show(c);
    } else {
      act(c);
    }
  }
};

Runner::Runner(RunOptions options) : state_(std::make_unique<State>()) {
  state_->options = options;
  state_->config = options.machine.config;
  if (options.seed) state_->config.seed = options.seed;
}

Runner::~Runner() = default;

void Runner::play_one(const Command& command) {
  State& s = *state_;
  s.print(s.stamp(s.machine ? s.machine->now_ms() : 0) + " " + command.source);
  const bool had_machine = s.machine != nullptr;
  const std::string line = "runner: line " + std::to_string(command.line) + ": " + command.source;
  if (had_machine) s.machine->trace_event(line);
  try {
    s.execute(command);
    // The command that built the machine is traced once the machine is there.
    if (!had_machine && s.machine) s.machine->trace_event(line);
    s.report_screen();
  } catch (const ScenarioError&) {
    s.report_screen();
    throw;
  } catch (const user::AutomationError& e) {
    throw ScenarioError(kExitFailed, where(command) + e.what());
  } catch (const MachineFault& e) {
    throw ScenarioError(kExitError, where(command) + "the machine stopped: " + e.what());
  } catch (const std::exception& e) {
    throw ScenarioError(kExitError, where(command) + "the runner could not carry this out: " + e.what());
  }
}

void Runner::let_time_pass(VirtualMs elapsed_ms) {
  State& s = *state_;
  if (!s.machine || !s.booted || elapsed_ms == 0) return;
  s.machine->run_for(elapsed_ms);
  s.report_screen();
}

int Runner::play(const std::vector<Command>& commands) {
  // Setup that shapes the machine must come before anything that uses it.
  const Command* first_use = nullptr;
  for (const Command& command : commands) {
    if (is_config_command(command.kind) && first_use) {
      fprintf(state_->options.err, "%s`%s` must come before line %d (`%s`), which starts the machine\n",
              where(command).c_str(), command.kind.c_str(), first_use->line, first_use->source.c_str());
      return kExitError;
    }
    if (!is_config_command(command.kind) && command.kind != "user add" && command.kind != "station add" && !first_use)
      first_use = &command;
  }
  try {
    for (const Command& command : commands) play_one(command);
  } catch (const ScenarioError& e) {
    fprintf(state_->options.err, "%s\n", e.what());
    if (state_->machine) fprintf(state_->options.err, "%s\n", replay_hint(commands).c_str());
    return e.status();
  }
  return kExitHeld;
}

std::vector<std::string> Runner::completion_names() const {
  std::vector<std::string> names;
  const State& s = *state_;
  if (!s.machine) return names;
  for (const auto& account : s.machine->accounts())
    if (account->kind != AccountKind::system) names.push_back(account->name);
  for (const auto& station : s.sim->notebook().stations()) names.push_back(station->name);
  for (const notebook::PresentDevice& device : s.sim->notebook().present_devices())
    names.push_back(device.device->description);
  for (user::Desktop* desktop : s.machine->extension<user::WindowManager>().desktops())
    for (const user::WindowRow& row : s.user->windows(desktop->session_id, desktop->path()))
      if (row.visible && !row.title.empty()) names.push_back(row.title);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::string Runner::replay_hint(const std::vector<Command>& commands) const {
  const std::string file = commands.empty() ? std::string("FILE") : commands.front().file;
  const std::optional<uint64_t>& seed = state_->config.seed;
  if (!seed) return "  (scheduled first in, first out: `ambrix-sim run " + file + "` plays it again)";
  return "  (seed " + std::to_string(*seed) + ": `ambrix-sim run --seed " + std::to_string(*seed) + " " + file +
         "` plays it again)";
}

std::string Runner::trace_jsonl() const { return state_->machine ? trace_to_jsonl(state_->machine->trace()) : ""; }

std::string Runner::trace_text() const { return state_->machine ? state_->machine->trace().text() : ""; }

SimMachine* Runner::machine() const { return state_->sim.get(); }

int run_file(const std::string& path, const RunOptions& options, std::string* trace) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fprintf(options.err, "%s: cannot read the file\n", path.c_str());
    return kExitError;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<Command> commands;
  try {
    commands = parse_scenario(text.str(), path);
  } catch (const ParseError& e) {
    fprintf(options.err, "%s\n", e.what());
    return kExitError;
  }
  Runner runner(options);
  const int status = runner.play(commands);
  if (trace) *trace = options.trace_jsonl ? runner.trace_jsonl() : runner.trace_text();
  return status;
}

}  // namespace ambrix::sim
