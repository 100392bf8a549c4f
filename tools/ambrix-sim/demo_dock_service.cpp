// The dock service's part of the demonstration, told as Alice sees it: her notebook starts on its
// docking station, she clicks Undock Computer in the Start menu and chooses "Eject PC" in the
// dialog that offers it, the dock's devices are stopped and the notebook is released while a small
// dialog says so, and a notice tells her that she may take it off; she puts it back, the devices
// and the undock button come back, her external monitor returns at its place and mode, and the
// notice goes. Back at her desk she swaps the Swapbay's DVD drive for a disk locked with a drive
// password and unlocks it at the prompt, and in the Control Panel makes "Eject PC and Sleep"
// hibernate, which the dock service follows at once. At last she removes the suite with its setup
// program, and nothing of it is left. The story is a scenario played by the runner, which prints
// every step and everything the users are shown.
#include <cstdio>

#include "demo.h"
#include "pictures.h"
#include "runner.h"
#include "scenario.h"

namespace ambrix::sim {

namespace {

struct Chapter {
  const char* narration;
  const char* commands;
};

constexpr Chapter kStory[] = {
    {"The notebook starts on Station A and Alice logs on at the console. The dock service runs, and the\n"
     "eject helper that logon starts in her session finds it and shows the undock button in the log-off\n"
     "pane of her Start menu (so the service offers no shortcuts of its own).",
     "boot docked \"Station A\"\n"
     "wait until undock-button shown within 30s\n"
     "expect service QXESRV running\n"
     "expect process \"QXEEJME.exe\" running\n"
     "expect shortcut \"Eject PC\" absent\n"
     "wait 6s\n"},
    {"In Display Properties she extends her desktop onto the station's external monitor, to the left of\n"
     "the panel, at 1280x1024. Her display profile keeper stores the layout as Station A's profile.",
     "display \"\\\\.\\DISPLAY2\" attach at -1280,0\n"
     "display \"\\\\.\\DISPLAY2\" mode 1280x1024 32 60\n"
     "wait until profile \"Docked(00001A2B&0000C0DE)\" \"\\\\.\\DISPLAY2\" mode 1280x1024 32 60 attached within 10s\n"},
    {"Alice opens the Start menu and clicks Undock Computer. The eject helper offers \"Eject PC\" and\n"
     "\"Eject PC and Sleep\"; she chooses \"Eject PC\". A small dialog says that the notebook is being\n"
     "undocked while the station's devices are stopped and taken away; the station lets the notebook\n"
     "go, the undock button goes, and a notice tells her that the eject has completed.",
     "startmenu undock\n"
     "expect window \"Undock Computer\" visible\n"
     "click \"Eject\" in \"Undock Computer\"\n"
     "wait until undocked within 60s\n"
     "expect device \"USB Keyboard\" absent\n"
     "wait until undock-button hidden within 10s\n"
     "expect window \"Undock Computer\" hidden\n"
     "wait until window \"QUILMET Ambrix\" with \"Eject PC has completed.\" visible within 10s\n"},
    {"She takes the notebook away and, later, puts it back on the station: the devices come back, the\n"
     "undock button returns, the keeper brings the external monitor back where it was at 1280x1024, and\n"
     "the notice, which she never answered, goes.",
     "wait 5s\n"
     "dock\n"
     "wait until undock-button shown within 60s\n"
     "wait until display \"\\\\.\\DISPLAY2\" 1280x1024 32 60 at -1280,0 within 10s\n"
     "expect docked\n"
     "expect device \"USB Keyboard\" started\n"
     "wait until window \"QUILMET Ambrix\" absent within 10s\n"},
    {"At her desk she swaps the DVD drive in the Swapbay for her backup disk, which is locked with a\n"
     "drive password. As she pulls the lever the Swapbay service takes the drive off the device tree\n"
     "and reminds her to stop it from the tray first; she pushes the disk in and is asked for its\n"
     "password. Her first try is wrong, the second unlocks the disk, and the service has the system\n"
     "find it again.",
     "bay lever\n"
     "wait until message contains \"Please stop the Swapbay device\" within 5s\n"
     "answer ok\n"
     "wait until bay empty within 5s\n"
     "bay insert \"Hard Disk Drive\" password \"backup7\"\n"
     "wait until window \"Swapbay Service\" with \"Enter Password :\" visible within 5s\n"
     "type \"backup\" in #1000 in \"Swapbay Service\"\n"
     "click \"OK\" in \"Swapbay Service\"\n"
     "wait until bay refused 1 within 5s\n"
     "wait until window \"Swapbay Service\" with \"Enter Password :\" visible within 5s\n"
     "type \"backup7\" in #1000 in \"Swapbay Service\"\n"
     "click \"OK\" in \"Swapbay Service\"\n"
     "wait until bay unlocked within 5s\n"
     "wait 2s\n"
     "expect device \"Hard Disk Drive\" started\n"
     "expect event-log QXESWB contains \"QXESWB3 :PwdHddConnectCheck\"\n"},
    {"Before she leaves she opens \"QUILMET Ambrix\" in the Control Panel and makes \"Eject PC and Sleep\"\n"
     "hibernate rather than stand by. OK writes the setting and tells the running dock service, which\n"
     "takes it at once: her next \"Eject And Sleep\" undocks the notebook and hibernates it.",
     "control-panel open\n"
     "wait until window \"QUILMET Ambrix Service Configuration\" visible within 5s\n"
     "select \"Hibernate\" in #1017 in \"QUILMET Ambrix Service Configuration\"\n"
     "click \"OK\" in \"QUILMET Ambrix Service Configuration\"\n"
     "wait until window \"QUILMET Ambrix Service Configuration\" absent within 5s\n"
     "expect registry HKLM\\SYSTEM\\CurrentControlSet\\Services\\QXESRV\\Parameter EjectAndSleepMode dword 2\n"
     "startmenu undock\n"
     "wait until window \"Undock Computer\" visible within 2s\n"
     "click \"Eject And Sleep\" in \"Undock Computer\"\n"
     "wait until power hibernated within 60s\n"
     "expect undocked\n"},
    {"Months later she hands the notebook on and removes the suite with its setup program. She is the\n"
     "only user logged on, so the uninstall helper goes ahead: it stops and deletes the two services in\n"
     "the order of its service list, closes her eject helper and display keeper, removes the IEEE 1394\n"
     "support driver and the display profiles and switches the dock control off; the setup deletes the\n"
     "files and keys. Nothing of the suite is left, running or registered.",
     "resume\n"
     "wait until power awake within 10s\n"
     "setup remove\n"
     "wait until setup ended 0 within 120s\n"
     "expect suite removed\n"
     "expect service QXEI3E absent\n"
     "expect registry HKLM\\SOFTWARE\\Quilmet\\QXERzCtl absent\n"
     "expect undock-button hidden\n"
     "show suite\n"},
};

}  // namespace

int run_dock_service_demo() {
  printf("Ambrix demo: Undock Computer, Eject PC, a re-dock, a locked disk in the Swapbay, the Control Panel and the suite's removal, as the user sees them.\n");
  RunOptions options;
  options.screenshots_dir = demo_screenshots_dir();
  Runner runner(options);
  try {
    for (const Chapter& chapter : kStory) {
      printf("\n%s\n\n", chapter.narration);
      for (const Command& command : parse_scenario(chapter.commands, "dock-service-demo")) runner.play_one(command);
    }
  } catch (const ParseError& e) {
    fprintf(stderr, "%s\n", e.what());
    return 2;
  } catch (const ScenarioError& e) {
    fprintf(stderr, "%s\n", e.what());
    return e.status();
  }
  printf("\n");
  return 0;
}

}  // namespace ambrix::sim
