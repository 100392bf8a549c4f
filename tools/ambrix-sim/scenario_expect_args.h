// The arguments of each expectation of the scenario language (`expect X`, `wait until X`), as its
// parser hands them to the check: one struct an expectation, held in Command::args like a
// command's (scenario_args.h). A `state` held as a string is the word the writer typed, compared
// with the word of what is found.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scenario_args.h"

namespace ambrix::sim {

enum class WindowState { present, visible, hidden, absent };
struct ExpectWindow {
  std::string title;
  std::string with_text;  // "": any controls
  WindowState state = WindowState::present;
  std::optional<uint32_t> session;
  bool topmost = false;  // WS_EX_TOPMOST
  bool centred = false;  // its top-left halfway between the screen's size and its own, rounded toward zero
  bool operator==(const ExpectWindow&) const = default;
};
// expect dialog "TITLE" icon NAME: a dialog with that title shows that system icon.
struct ExpectDialog {
  std::string title;
  std::string icon;  // error, hand, warning, exclamation, information or question
  std::optional<uint32_t> session;
  bool operator==(const ExpectDialog&) const = default;
};
struct ExpectMessage {
  std::string text;
  bool contains = false;
  std::optional<std::string> caption;
  std::optional<std::string> icon;  // error, hand, warning, exclamation, information or question
  std::optional<uint32_t> session;
  bool operator==(const ExpectMessage&) const = default;
};
struct ExpectNoMessage {
  std::string containing;  // "": any message box
  std::optional<uint32_t> session;
  bool operator==(const ExpectNoMessage&) const = default;
};
struct ExpectShortcut {
  std::string name;
  bool present = false;
  bool operator==(const ExpectShortcut&) const = default;
};

enum class FileState { present, absent, contains };
struct ExpectFile {
  std::string path;
  FileState state;
  std::string text;  // with `contains`
  bool operator==(const ExpectFile&) const = default;
};

enum class ControlState { enabled, disabled, checked, unchecked, visible, hidden, selected };
struct ExpectControl {
  ControlName control;
  std::optional<std::string> window;  // none: the newest message box or the topmost dialog
  ControlState state;
  std::optional<uint32_t> session;
  std::optional<std::string> selected;  // with `selected`: the item's text; none for `selected none`
  bool operator==(const ExpectControl&) const = default;
};
struct ExpectCount {
  bool processes = false;  // else windows, or trace lines
  std::string name;        // the image name, the window title, or the text of trace lines
  uint32_t count = 0;
  std::optional<uint32_t> session;
  bool trace = false;  // `expect count trace "TEXT" N`
  bool operator==(const ExpectCount&) const = default;
};
// expect registry KEY NAME dword N|sz "TEXT"|binary HEX|absent: a value; expect registry KEY
// present|absent: the key itself.
struct ExpectRegistry {
  std::string key, value;
  std::optional<RegistryData> data;  // none: `absent`
  std::optional<bool> key_present;   // the key's own form: `present` or `absent`; value and data unused
  bool operator==(const ExpectRegistry&) const = default;
};
struct ExpectEvent {
  std::string name;
  std::string state;  // set, clear or absent
  bool operator==(const ExpectEvent&) const = default;
};
struct ExpectMapping {
  std::string name;
  std::vector<uint32_t> words;
  bool operator==(const ExpectMapping&) const = default;
};
struct ExpectDevice {
  std::string device;
  std::string state;  // started, disabled, removed or absent
  bool operator==(const ExpectDevice&) const = default;
};
struct ExpectService {
  std::string service;
  std::string state;  // running, stopped, start-pending, stop-pending, or absent from the database
  bool operator==(const ExpectService&) const = default;
};
// expect setup running|ended [N]: the setup program that `setup` started last.
struct ExpectSetup {
  bool ended = false;               // else running
  std::optional<int32_t> exit_code;  // with `ended`: the code it must have ended with (0xFFFFFFFF is -1)
  bool operator==(const ExpectSetup&) const = default;
};
// expect suite installed|removed: the product on the machine, as a whole.
struct ExpectSuite {
  bool installed = false;  // else removed
  bool operator==(const ExpectSuite&) const = default;
};
struct ExpectProcess {
  std::string image;
  bool running = false;  // else absent
  std::optional<uint32_t> session;
  bool operator==(const ExpectProcess&) const = default;
};
struct ExpectUndockButton {
  bool shown = false;
  std::optional<uint32_t> session;  // none: the console's
  bool operator==(const ExpectUndockButton&) const = default;
};
struct ExpectPower {
  std::string state;  // awake, standby, hibernated or off
  bool operator==(const ExpectPower&) const = default;
};
struct ExpectDisplay {
  std::string adapter;
  uint64_t width = 0, height = 0;
  uint32_t bits_per_pixel = 0, hertz = 0;
  std::optional<std::pair<int32_t, int32_t>> position;  // `at X,Y`
  bool detached = false;                                 // `detached` in place of a mode
  bool operator==(const ExpectDisplay&) const = default;
};
// `expect profile "NAME" present|absent` or `expect profile "NAME" "DEVICE" mode WxH BPP HZ
// [attached|detached]`: the display profile keeper's stored profile of a dock state.
struct ExpectProfile {
  std::string name;
  bool present = true;  // the first form
  std::string adapter;  // the second form: empty in the first
  uint32_t width = 0, height = 0, bits_per_pixel = 0, hertz = 0;
  std::optional<bool> attached;
  bool operator==(const ExpectProfile&) const = default;
};
// expect bay empty|locked|unlocked|leaving|holds "DESC"|hot-swap on|off|reports N|refused N: the
// Swapbay as hardware, and its firmware as the maker's components reach it.
enum class BayCheck { empty, locked, unlocked, leaving, holds, hot_swap, reports, refused };
struct ExpectBay {
  BayCheck check = BayCheck::empty;
  std::string drive;   // with `holds`
  bool on = false;     // with `hot-swap`
  uint32_t count = 0;  // with `reports` and `refused`
  bool operator==(const ExpectBay&) const = default;
};
struct ExpectEventLog {
  std::string source;
  std::string text;
  bool operator==(const ExpectEventLog&) const = default;
};
struct ExpectTrace {
  std::string text;
  bool absent = false;  // `not contains`
  bool operator==(const ExpectTrace&) const = default;
};
// expect winhelp "FILE" [COMMAND] [ids ID,HELPID ...]: the newest WinHelp request of the machine.
struct ExpectWinHelp {
  std::string file;                // the request's file, or its last part
  std::optional<uint32_t> command;  // HELP_* number; none: any
  std::vector<std::pair<uint32_t, uint32_t>> ids;  // (control id, help id) pairs it must hold
  bool operator==(const ExpectWinHelp&) const = default;
};

}  // namespace ambrix::sim
