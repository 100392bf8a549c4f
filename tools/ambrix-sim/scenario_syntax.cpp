// The scenario language's help table and the reference rendered from it.
#include "scenario_syntax.h"

#include <sstream>

#include "scenario.h"

namespace ambrix::sim {

namespace {

std::string components() {
  std::string text;
  for (const std::string& name : component_names()) text += (text.empty() ? "`" : ", `") + name + "`";
  return text;
}

const char* const kSetupOrder =
    "2 when it comes after a command that uses the machine (only `os`, `language`, `seed`, `without`, `user add` and "
    "`station add` may come before it)";
const char* const kCannotFail = "none; it cannot fail";
const char* const kExpectationStatus = "1 when it does not hold";

std::vector<CommandHelp> build_table() {
  return {
      // ---- setup ------------------------------------------------------------------------------
      {"os",
       {"os xp|2000|vista"},
       "The Windows version the machine reports, XP (5.1) unless a scenario says otherwise. On Windows 2000 and "
       "Vista the dock service program does nothing, so the service never comes up.",
       "os 2000",
       kSetupOrder},
      {"language",
       {"language en|ja|zh"},
       "The user-interface language, English unless a scenario says otherwise. The suite follows it: its shortcuts, "
       "dialogs and messages are in Japanese with `ja` and in Simplified Chinese with `zh`.",
       "language ja",
       kSetupOrder},
      {"seed",
       {"seed N"},
       "The scheduling seed. Without one, the threads that are ready at the same virtual time run first in, first "
       "out; with one, in an order the seed chooses, the same on every host. `--seed N` on the command line "
       "overrides it.",
       "seed 7",
       kSetupOrder},
      {"without",
       {"without COMPONENT"},
       "Leaves a component out of the machine; COMPONENT is one of " + components() +
           ". `powrprof`, `cfgmgr32`, `setupapi` and `wmi` are parts of Windows; `dock-service`, `eject-helper`, "
           "`display-keeper` and `swapbay` are the suite's; the rest are the maker's drivers, libraries and utilities.",
       "without control-driver",
       std::string(kSetupOrder) +
           ", or names a part of the suite that is not built yet (`eject-helper`, `display-keeper`, `swapbay`)"},
      {"registry",
       {R"(registry set KEY NAME dword N|sz "TEXT"|binary HEX)", "registry delete KEY [NAME]", "registry create KEY",
        "registry read-only KEY", "registry export KEY HOSTPATH [regedit4]", "registry save KEY HOSTPATH"},
       R"(Changes the registry, before or after `boot`: `set` writes a value, `delete` deletes a value (without NAME, )"
       R"(the key with everything below it), `create` makes a key, and `read-only` lets everyone but the system, )"
       R"(administrators included, only read the key and those below it. `export` writes the key and those below it )"
       R"(to HOSTPATH on the host as regedit exports them (version 5.00, or REGEDIT4 with `regedit4`), and `save` as )"
       R"(a registry hive file. KEY starts with HKLM, HKU, HKCR or HKCC and is quoted when it holds spaces; NAME `""` )"
       R"(is the key's default value; HEX is pairs of hex digits, quoted when they are spaced.)",
       R"(registry set HKLM\SYSTEM\CurrentControlSet\Services\QXESRV\Parameter EjectAndSleepMode dword 2)",
       "2 when KEY is not below HKLM, HKU, HKCR or HKCC, `delete`, `read-only`, `export` or `save` finds no such key "
       "or value, or the host's file cannot be written"},
      {"file",
       {R"(file write PATH "TEXT")", "file delete PATH", "file export PATH HOSTPATH"},
       "Writes a file of the machine (its folders are made as needed), deletes a file or an empty folder, or copies "
       "a file of the machine to HOSTPATH on the host, relative to the directory `ambrix-sim` runs in. Any time; "
       "PATH is quoted when it holds spaces.",
       R"(file write "C:\Program Files\Quilmet\QXE3\readme.txt" "Dock support\n")",
       "2 when the file cannot be written (PATH names a folder), `delete` or `export` finds no such file, or the "
       "host's file cannot be written"},
      {"user",
       {"user add NAME [admin]"},
       "Adds an account, a standard user unless `admin`, before or after `boot`. The default machine has `Alice` "
       "(administrator) and `Bob`.",
       "user add Carol admin",
       "2 when an account of that name exists already"},
      {"station",
       {"station add NAME id N serial N [needs-dock-control]", R"(station "NAME" latch jammed|free)"},
       "Adds a docking station with that dock id and serial number, carrying the default station's devices, before "
       "or after `boot` (with `needs-dock-control` the two read 0 until the firmware's dock control is on); or jams "
       "a station's latch, so that it does not release the notebook, or frees it. `boot docked NAME` or `dock NAME` "
       "puts the notebook on a station.",
       R"(station add "Station B" id 0x00002B3C serial 0x0000BEEF)",
       "2 when `add` names a station that exists already, or `latch` one that does not"},
      {"device",
       {R"(device "DESC" fault refuse-stop|refuse-remove|refuse-enable|none)", R"(device "DESC" wake on|off)",
        R"(device "DESC" disable|enable)"},
       "`fault` and `wake` act at any time on every device with that description, on the notebook and on each "
       "station: a fault adds to those the device has (`refuse-stop` vetoes a disable, `refuse-remove` a removal or "
       "an eject, `refuse-enable` fails its start) until `none` clears them, and `wake` sets whether the device may "
       "wake the machine. `disable` and `enable` act on its first device node as a person does in Device Manager.",
       R"(device "USB Keyboard" fault refuse-stop)",
       "1 when Device Manager cannot disable or enable the device, or it has no device node; 2 when no device has "
       "that description (the error lists them all), `wake on` names a device that cannot wake the machine, or "
       "`disable` or `enable` comes before `boot`"},
      {"wmi",
       {"wmi slow DURATION"},
       R"(The WMI provider of the devices' wake settings, `MSPower_DeviceWakeEnable` in `Root\Wmi`, hands out each )"
       R"(instance DURATION after the last, so that a program that enumerates them takes longer.)",
       "wmi slow 2s",
       "2 when the machine has no such provider: before `boot`, or `without wmi`"},
      {"firmware",
       {"firmware docking-service on|off"},
       "Sets the firmware's docking-service switch, which the suite's installation turns on. The dock service reads "
       "it when it starts: finding it off, the service turns it on and stops, so that its next start runs.",
       "firmware docking-service off",
       kCannotFail},
      {"power",
       {"power standby|hibernate allowed|denied"},
       "Sets the power policy: whether the machine may stand by, and whether it may hibernate (both are allowed on "
       "the default machine). A sleep the policy denies leaves the machine awake, and the dock service offers "
       "\"Eject PC and Sleep\" only while standby is allowed.",
       "power hibernate denied",
       kCannotFail},
      {"battery",
       {"battery N%|none|unknown"},
       "Sets the battery's level (80% on the default machine), takes the battery out, or makes its level unknown, "
       "at any time. The system hears of it at once, with the AC line of that moment.",
       "battery 9%",
       kCannotFail},
      {"ac",
       {"ac on|off"},
       "Plugs the AC adapter into the docking stations or unplugs it, at any time. The notebook has AC power exactly "
       "while it sits on a station and the adapter is plugged in.",
       "ac off",
       kCannotFail},

      // ---- booting and time -------------------------------------------------------------------
      {"boot",
       {"boot [docked STATION|undocked] [no-logon]"},
       "Powers the machine on, once a scenario. The notebook is placed on `Station A` (or STATION) first unless "
       "`undocked`, the automatic services start, and `Alice` logs on at the console unless `no-logon` (on a machine "
       "without her, its first account), which starts her session's programs.",
       "boot undocked no-logon",
       "2 when the machine is running already or was shut down, or STATION is unknown"},
      {"wait",
       {"wait DURATION", "wait until EXPECTATION [within DURATION]"},
       "Lets virtual time pass: DURATION, or until EXPECTATION (any expectation without its `expect`) holds, for at "
       "most DURATION, 60s when `within` is left out. What the users are shown meanwhile is printed with the time it "
       "appeared.",
       R"(wait until shortcut "Eject PC" present within 10s)",
       "1 when the expectation still does not hold at the limit (the error says what was found); 2 when it cannot be "
       "checked at all (an unknown device, service or display)"},

      // ---- the hardware -----------------------------------------------------------------------
      {"dock",
       {"dock [STATION]"},
       "Places the notebook on a docking station, `Station A` unless STATION is given: the station's devices join, "
       "and AC power with them while the adapter is plugged in.",
       R"(dock "Station A")",
       "2 when the machine is not running, the notebook sits on a station already, or STATION is unknown"},
      {"eject-button",
       {"eject-button"},
       "Presses the eject button of the station the notebook sits on. The button only asks the software (the dock "
       "service); nothing undocks by itself.",
       "eject-button",
       "2 when the machine is not running or the notebook is not on a station"},
      {"pull",
       {"pull"},
       "Takes the notebook off its docking station without asking anyone: the station's devices leave at once, and "
       "the software hears of it afterwards.",
       "pull",
       "2 when the machine is not running or the notebook is not on a station"},
      {"bay",
       {"bay remove", R"(bay insert "DESC" [password "PW"])"},
       "Takes the drive out of the Swapbay, or pushes the drive DESC in, locked with a drive password of at most 10 "
       "characters when one is given. The password is printed and traced as `\"****\"`.",
       R"(bay insert "Hard Disk Drive" password "pw1234")",
       "2 when the machine is not running, the Swapbay is empty (`remove`) or holds a drive (`insert`), or the "
       "password is empty or too long"},
      {"suspend",
       {"suspend"},
       "The power manager asks for standby, as the sleep button does: the applications are asked first, and the "
       "machine sleeps unless one refuses or the policy denies it, in which case the runner prints why it stays "
       "awake and the scenario goes on.",
       "suspend",
       "2 when the machine is not running or is asleep already"},
      {"hibernate",
       {"hibernate"},
       "The power manager asks for hibernation: the applications are asked first, and the machine hibernates unless "
       "one refuses or the policy denies it, in which case the runner prints why it stays awake and the scenario "
       "goes on.",
       "hibernate",
       "2 when the machine is not running or is asleep already"},
      {"resume",
       {"resume"},
       "Presses the power button of the sleeping machine: it wakes up, and the programs hear of the resume.",
       "resume",
       "2 when the machine is not running or is not asleep"},
      {"shutdown",
       {"shutdown"},
       "Shuts Windows down: every user's session ends, then the windows of the processes left are asked, an "
       "interactive service's among them. A refusal keeps Windows on and is printed; otherwise the machine stays off "
       "for the rest of the scenario.",
       "shutdown",
       "2 when the machine is not running or is off already"},

      // ---- users and sessions -----------------------------------------------------------------
      {"logon",
       {"logon USER"},
       "USER logs on at the console and the session's programs start. While another user's session exists, the "
       "console leaves it, disconnected, for a new session of USER's.",
       "logon Bob",
       "2 when the machine is not running, USER is unknown, or Windows does not log them on"},
      {"logoff",
       {"logoff [USER]"},
       "The console's user, or USER, logs off: the session's programs are asked and end with it. A program that "
       "refuses cancels the logoff, which is printed.",
       "logoff Bob",
       "2 when the machine is not running, nobody is logged on at the console (without USER), or USER is unknown or "
       "has no session"},
      {"switch-user",
       {"switch-user USER"},
       "Fast user switching: the console's session is disconnected, and USER's session is connected, or created when "
       "USER has none.",
       "switch-user Bob",
       "2 when the machine is not running or USER is unknown"},
      {"lock",
       {"lock"},
       "The console shows the log-on desktop; the user's session goes on behind it.",
       "lock",
       "2 when the machine is not running, nobody is logged on at the console, or it is locked already"},
      {"unlock",
       {"unlock"},
       "The console shows its user's desktop again.",
       "unlock",
       "2 when the machine is not running, nobody is logged on at the console, or it is not locked"},

      // ---- programs and what a user does ------------------------------------------------------
      {"run",
       {R"(run "COMMAND LINE" [as USER|as system] [in session N])"},
       R"(Starts a program of the machine and lets it settle. A bare file name is looked up in the suite's folder, )"
       R"(then in `C:\WINDOWS\system32` and `C:\WINDOWS`; the program runs as the console's user in the console's )"
       R"(session (with nobody there, as the first administrator in session 0), as USER in USER's session, or as )"
       R"(LocalSystem with `as system`, and `in session N` puts it in session N.)",
       R"(run "QXESRV3.exe /Eject")",
       "2 when the machine is not running, there is no such program (or it belongs to a part of the suite that is "
       "not built yet), it cannot start, or USER is unknown"},
      {"service",
       {"service start|stop|interrogate NAME"},
       "Sends the service control manager's request for the service NAME and waits up to 35s for the answer, which "
       "is printed: `done`, or why the request was refused. A refusal does not end the scenario.",
       "service stop QXESRV",
       "2 when the machine is not running, NAME is not a service of the machine, or it belongs to a part of the suite "
       "that is not built yet"},
      {"startmenu",
       {"startmenu open|close|undock|recreate|hide-undock"},
       "Acts on the Start menu of the console's shell: opens or closes it, clicks its undock button, has the shell "
       "build it anew, or has the shell hide the undock button by itself. The shell builds the menu with the undock "
       "button hidden until a program shows it.",
       "startmenu open",
       "1 when `undock` finds the button hidden; 2 when the machine is not running or no shell runs in the console's "
       "session"},
      {"click",
       {R"(click "TEXT" [in "WINDOW"])", R"(click #ID [in "WINDOW"])"},
       "Clicks a button named by its text (case and `&` ignored) or by its resource id, in WINDOW, or else in the "
       "console's newest message box, its topmost dialog, or its topmost window.",
       R"(click "OK" in "QUILMET Ambrix")",
       "1 when the window or the button is not on screen, or the button is disabled; 2 when the machine is not "
       "running"},
      {"check",
       {R"(check "TEXT" [in "WINDOW"])"},
       "Ticks the check box with that text, in WINDOW or in the window `click` would act on.",
       R"(check "Do not show this dialog in the future." in "QUILMET Ambrix")",
       "1 when the window or the check box is not on screen, or the check box is disabled; 2 when the machine is not "
       "running"},
      {"uncheck",
       {R"(uncheck "TEXT" [in "WINDOW"])"},
       "Clears the check box with that text, in WINDOW or in the window `click` would act on.",
       R"(uncheck "Do not show this dialog in the future.")",
       "1 when the window or the check box is not on screen, or the check box is disabled; 2 when the machine is not "
       "running"},
      {"select",
       {R"(select "ITEM" in #ID [in "WINDOW"])"},
       "Chooses ITEM in the list with resource id ID, in WINDOW or in the window `click` would act on.",
       R"(select "Standby" in #1010 in "Options")",
       "1 when the window or the list is not on screen, the list has no such item, or it is disabled; 2 when the "
       "machine is not running"},
      {"type",
       {R"(type "TEXT" [in #ID] [in "WINDOW"])"},
       "Types TEXT into the edit box with resource id ID, or into the one that has the focus, in WINDOW or in the "
       "window `click` would act on.",
       R"(type "pw1234" in #1001)",
       "1 when the window or the edit box is not on screen, no edit box has the focus and no #ID is given, or the "
       "edit box is disabled; 2 when the machine is not running"},
      {"key",
       {R"(key enter|escape|tab [in "WINDOW"])"},
       "Presses Enter, Escape or Tab in WINDOW, or in the window `click` would act on.",
       "key escape",
       "1 when there is no window on screen to press it in; 2 when the machine is not running"},
      {"answer",
       {"answer ok|cancel|yes|no"},
       "Answers the newest message box on the console's screen with that button.",
       "answer ok",
       "1 when no message box is on the console's screen or it has no such button; 2 when the machine is not "
       "running"},
      {"close",
       {R"(close "WINDOW")"},
       "Clicks the close box of a visible window of the console's session.",
       R"(close "QUILMET Ambrix")",
       "1 when no such window is on screen or it cannot be closed now; 2 when the machine is not running"},
      {"control-panel",
       {"control-panel open [qxeprop|qxeprpj]"},
       "Opens the suite's settings applet, `qxeprop` unless `qxeprpj` is named, in the console's session. The "
       "applet is not built yet.",
       "control-panel open",
       "2 always for now: the settings applet is not built"},
      {"page",
       {R"(page "TITLE")"},
       "Switches the open property sheet to the page with that title. The settings applet it serves is not built "
       "yet.",
       R"(page "Options")",
       "2 always for now: the settings applet is not built"},

      // ---- outside programs -------------------------------------------------------------------
      {"event",
       {R"(event create "NAME" [in session N])", R"(event set|reset "NAME" [in session N])"},
       R"(Acts as an outside program of the console's session, or of session N. `create` makes a manual-reset named )"
       R"(event, clear, and holds it until the scenario ends; `set` and `reset` open an existing event and change it, )"
       R"(and do nothing when there is none. A name without `Global\` is in the session's own namespace, which for )"
       R"(session 0 is the global one; `{MESSAGE}` in a name stands for the number of the registered window message )"
       R"(MESSAGE.)",
       R"(event set "Global\QXE_XP.EVENT.CPL.SETTINGS")",
       "2 when the machine is not running, or `create` finds the name taken by another kind of object"},
      {"send",
       {R"(send "CLASS" "TITLE" MESSAGE WPARAM LPARAM [reply N] [async] [in session N])"},
       "An outside program of the console's session, or of session N, finds the top-level window by class and title "
       "and sends it MESSAGE, a number or a registered message's name in quotes, waiting up to 30s. The reply is "
       "printed, and with `reply` it must equal N; with `async` the scenario goes on while the program waits, and "
       "the reply is printed when it comes, unchecked.",
       R"(send "QXESRV_CLASS" "QXESRV3_Srv_Wnd" "QXESRV3_CTL_MESSAGE" 0 0 reply 0x10000)",
       "1 when there is no such window, or, without `async`, it does not answer within 30s or the reply is not N; 2 "
       "when the machine is not running"},
      {"post",
       {R"(post "CLASS" "TITLE" MESSAGE WPARAM LPARAM [in session N])"},
       "An outside program of the console's session, or of session N, finds the top-level window by class and title "
       "and posts MESSAGE, a number or a registered message's name in quotes, to its queue without waiting.",
       R"(post "QXESRV_CLASS" "QXESRV3_Srv_Wnd" "QXESRV3_CTL_MESSAGE" 2 0)",
       "1 when there is no such window; 2 when the machine is not running"},

      // ---- looking and exporting ----------------------------------------------------------------
      {"show",
       {"show windows|messages|devices|services|processes|event-log|power", R"(show window "TITLE" [in session N])",
        "show registry KEY", "show trace [N]"},
       "Prints the machine's state for a person to read, also under `--quiet`: the windows of every desktop, the "
       "message boxes on screen, the device tree, the services, the processes, the event log, the power state with "
       "the AC line and the battery, a window's controls (the console's session's unless `in session N`), a key "
       "with its values and every key below it, or the last N lines of the trace (all of it without N).",
       R"(show registry HKLM\SYSTEM\CurrentControlSet\Services\QXESRV\Parameter)",
       kCannotFail},
      {"event-log",
       {"event-log export SOURCE|all HOSTPATH"},
       "Writes the event log's entries of SOURCE (case ignored; quoted when it holds spaces), or of every source "
       "with `all`, to HOSTPATH on the host as an event log file of Windows XP, at any time.",
       "event-log export all system.evt",
       "2 when the host's file cannot be written"},

      // ---- expectations -----------------------------------------------------------------------
      {"expect",
       {"expect EXPECTATION"},
       "States what must be true at this point; the expectations follow. Each also serves `wait until`, which waits "
       "for it instead.",
       "expect docked",
       "1 when the expectation does not hold: the error names the line and what was found instead"},
      {"expect docked", {"expect docked"}, "The notebook sits on a docking station.", "expect docked",
       kExpectationStatus},
      {"expect undocked", {"expect undocked"}, "The notebook is off every docking station.", "expect undocked",
       kExpectationStatus},
      {"expect window",
       {R"(expect window "TITLE" [with "TEXT"] [visible|hidden|absent] [in session N])"},
       "A top-level window with exactly that title is on the session's desktop (the console's unless `in session "
       "N`), with a control showing TEXT when `with` is given, in that state. Without a state it only has to exist; "
       "`absent` holds when there is none.",
       R"(expect window "QUILMET Ambrix" with "Eject PC has completed." visible)",
       kExpectationStatus},
      {"expect message",
       {R"(expect message [contains] "TEXT" [caption "CAPTION"] [icon )"
        R"(error|hand|warning|exclamation|information|question] [in session N])"},
       "An unanswered message box on the session's screen (the console's unless `in session N`) shows exactly TEXT, "
       "or has it in its text with `contains`, with that caption and icon when they are given (`hand` is the error "
       "icon, `exclamation` the warning icon).",
       R"(expect message contains "denied" caption "QUILMET Ambrix" icon hand)",
       "1 when there is no such message box (the error lists those on screen)"},
      {"expect no",
       {R"(expect no message [contains "TEXT"] [in session N])"},
       "No message box is on the session's screen (the console's unless `in session N`), or none with TEXT in its "
       "text.",
       "expect no message",
       "1 when there is one (the error shows it)"},
      {"expect shortcut",
       {R"(expect shortcut "NAME" present|absent)"},
       R"(The shortcut `NAME.lnk` is in the common Start menu, `C:\Documents and Settings\All Users\Start Menu`, or )"
       R"(in its `Programs` folder; or it is in neither.)",
       R"(expect shortcut "Eject PC" present)",
       kExpectationStatus},
      {"expect file",
       {R"(expect file "PATH" present|absent)", R"(expect file "PATH" contains "TEXT")"},
       "A file or folder of the machine exists, or does not; or the file holds TEXT, where a shortcut (`.lnk`) reads "
       "as its target, its arguments and its working folder.",
       R"(expect file "C:\Program Files\Quilmet\QXE3\readme.txt" present)",
       "1 when it does not hold (the error shows the start of the file's text)"},
      {"expect control",
       {R"(expect control "TEXT" [in "WINDOW"] enabled|disabled|checked|unchecked|visible|hidden [in session N])",
        R"(expect control #ID [in "WINDOW"] enabled|disabled|checked|unchecked|visible|hidden [in session N])"},
       "A control named by its text (case and `&` ignored) or by its resource id, in WINDOW or else in the newest "
       "message box or the topmost dialog of the session (the console's unless `in session N`), is in that state.",
       R"(expect control "Do not show this dialog in the future." in "QUILMET Ambrix" enabled)",
       "1 when it does not hold, or there is no such window or control (the error lists the controls)"},
      {"expect count",
       {R"(expect count processes "IMAGE" N [in session N])", R"(expect count windows "TITLE" N [in session N])"},
       "Exactly N live processes of that image file name (case ignored) run, in any session or in session N; or "
       "exactly N top-level windows with that title, hidden ones included, are on the session's desktop (the "
       "console's unless `in session N`).",
       R"(expect count processes "QXESRV3.exe" 1)",
       "1 when there are more or fewer; 2 when IMAGE belongs to a part of the suite that is not built yet"},
      {"expect registry",
       {R"(expect registry KEY NAME dword N|sz "TEXT"|binary HEX|absent)"},
       "The value NAME of KEY has that type and data, or does not exist (`absent`, which also holds when the key "
       "does not).",
       R"(expect registry HKLM\SYSTEM\CurrentControlSet\Services\QXESRV\Parameter LogonStatus dword 1)",
       "1 when it does not hold (the error shows the value found)"},
      {"expect event",
       {R"(expect event "NAME" set|clear|absent)"},
       R"(The named event exists and is set, exists and is clear, or does not exist. A name without `Global\` is )"
       R"(looked up in the console's session; `{MESSAGE}` in a name stands for the number of the registered window )"
       R"(message MESSAGE.)",
       R"(expect event "Global\QXE3_Notify_UndockComplete" clear)",
       "1 when the event is in another state, or the name belongs to another kind of object"},
      {"expect mapping",
       {R"(expect mapping "NAME" words W0 [W1 ...])"},
       "The named file mapping exists and its first 32-bit words are W0, W1 and so on. Names are written as for "
       "`expect event`.",
       R"(expect mapping "Global\QXE3ServiceStatusSharedMemory" words 0 1 0x1A2B 0xC0DE)",
       "1 when there is no such mapping, it is shorter, or a word differs (the error shows the words found)"},
      {"expect device",
       {R"(expect device "DESC" started|disabled|removed|absent)"},
       "The device node of the first device with that description is started, disabled, removed (the node was taken "
       "away but the hardware is there), or absent (no node, as for a station's device while the notebook is off the "
       "station).",
       R"(expect device "USB Keyboard" started)",
       "1 when the node is in another state; 2 when neither the hardware nor the device tree has a device of that "
       "description (the error lists them)"},
      {"expect service",
       {"expect service NAME running|stopped|start-pending|stop-pending"},
       "The service NAME reports that state to the service control manager.",
       "expect service QXESRV running",
       "1 when it reports another; 2 when NAME is not a service of the machine, or belongs to a part of the suite "
       "that is not built yet"},
      {"expect process",
       {R"(expect process "IMAGE" running|absent [in session N])"},
       "A live process of that image file name (case ignored) runs in any session, or in session N; `absent`: none "
       "does.",
       R"(expect process "QXESRV3.exe" running)",
       "1 when it does not hold; 2 when IMAGE belongs to a part of the suite that is not built yet"},
      {"expect undock-button",
       {"expect undock-button shown|hidden"},
       "The undock button of the Start menu in the console's session is shown, or hidden.",
       "expect undock-button hidden",
       "1 when it is in the other state, or no shell runs in the console's session"},
      {"expect power",
       {"expect power awake|standby|hibernated|off"},
       "The machine is awake, stands by, hibernates, or is off after a `shutdown`.",
       "expect power standby",
       kExpectationStatus},
      {"expect display",
       {R"(expect display "DEVICE" WxH BPP HZ)"},
       R"(The current mode of the display adapter DEVICE, written `"\\.\DISPLAY1"` as Windows names it or just )"
       R"(`"DISPLAY1"`, has that size, colour depth and refresh rate.)",
       R"(expect display "\\.\DISPLAY1" 1024x768 32 60)",
       "1 when the mode differs or the adapter is detached from the desktop; 2 when DEVICE is not a display adapter "
       "of the machine"},
      {"expect event-log",
       {R"(expect event-log SOURCE contains "TEXT")"},
       "An entry of the event log written by SOURCE (case ignored; quoted when it holds spaces) has TEXT in its "
       "strings.",
       R"(expect event-log QXESRV contains "started")",
       "1 when none has (the error lists the source's entries)"},
      {"expect trace",
       {R"(expect trace [not] contains "TEXT")"},
       "A line of the machine's trace so far, as `--trace` writes it and `show trace` prints it, contains TEXT; with "
       "`not`, none does.",
       R"(expect trace contains "QXESRV3.exe\" /CreateUndockProc")",
       kExpectationStatus},
  };
}

const CommandHelp* find_named(const std::string& name) {
  for (const CommandHelp& help : command_help())
    if (help.name == name) return &help;
  return nullptr;
}

}  // namespace

const std::vector<CommandHelp>& command_help() {
  static const std::vector<CommandHelp> table = build_table();
  return table;
}

const CommandHelp* find_help(const std::string& name) {
  std::istringstream words(name);
  std::string first, second;
  words >> first >> second;
  if (first.empty()) return nullptr;
  if (first == "expect") return find_named(second.empty() ? first : first + " " + second);
  if (const CommandHelp* help = find_named(first)) return help;
  return find_named("expect " + first);
}

std::string language_reference_markdown() {
  std::string text =
      "## Commands\n"
      "\n"
      "Each command is given in the forms it is typed in. Words in lower case are typed as they stand; a word in "
      "capitals stands for a value: `\"TEXT\"` is a string in double quotes, `N` a number, `DURATION` a duration, "
      "`KEY` a registry key, and a name such as `USER` or `NAME` a word, or a string in quotes when it holds spaces. "
      "`a|b` is one of them, `[...]` may be left out, and `...` may repeat. The exit status given for a command is "
      "the one its failure ends the scenario with.\n";
  for (const CommandHelp& help : command_help()) {
    text += "\n### `" + help.name + "`\n\n```\n";
    for (const std::string& form : help.forms) text += form + "\n";
    text += "```\n\n" + help.summary + "\n\n";
    text += "Example: `" + help.example + "`\n\n";
    text += "Exit status: " + help.status + ".\n";
  }
  return text;
}

}  // namespace ambrix::sim
