// The dock service's part of the demonstration, told as Alice sees it: her notebook starts on its
// docking station, she chooses "Eject PC" in the Start menu, the dock's devices are stopped and the
// notebook is released while a small dialog says so, and a notice tells her that she may take it
// off; she puts it back, the devices come back and the notice goes. The story is a scenario played
// by the runner, which prints every step and everything the users are shown.
#include <cstdio>

#include "demo.h"
#include "runner.h"
#include "scenario.h"

namespace ambrix::sim {

namespace {

struct Chapter {
  const char* narration;
  const char* commands;
};

constexpr Chapter kStory[] = {
    {"The notebook starts on Station A and Alice logs on at the console. The dock service runs and puts\n"
     "\"Eject PC\" and \"Eject PC and Sleep\" into the Start menu.",
     "boot docked \"Station A\"\n"
     "wait until shortcut \"Eject PC\" present within 30s\n"
     "expect shortcut \"Eject PC and Sleep\" present\n"
     "expect service QXESRV running\n"
     "wait 6s\n"},
    {"Alice chooses the shortcut \"Eject PC\" in the Start menu, which runs QXESRV3.exe /Eject as her. A\n"
     "small dialog says that the notebook is being undocked while the station's devices are stopped and\n"
     "taken away; the station lets the notebook go, and a notice tells her that the eject has completed.",
     "run \"QXESRV3.exe /Eject\" as Alice\n"
     "wait until undocked within 60s\n"
     "expect shortcut \"Eject PC\" absent\n"
     "expect device \"USB Keyboard\" absent\n"
     "wait until window \"QUILMET Ambrix\" with \"Eject PC has completed.\" visible within 10s\n"},
    {"She takes the notebook away and, later, puts it back on the station: the devices come back, the\n"
     "shortcuts return and the notice, which she never answered, goes.",
     "wait 5s\n"
     "dock\n"
     "wait until shortcut \"Eject PC\" present within 60s\n"
     "expect docked\n"
     "expect device \"USB Keyboard\" started\n"
     "wait until window \"QUILMET Ambrix\" absent within 10s\n"},
};

}  // namespace

int run_dock_service_demo() {
  printf("Ambrix demo: Eject PC and a re-dock, as the user sees them.\n");
  RunOptions options;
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
