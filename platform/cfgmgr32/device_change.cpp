// WM_DEVICECHANGE with DBT_DEVNODES_CHANGED after a change of the device tree: sent, as the system
// sends it, to every top-level window of every desktop of every session, and nobody waits for the
// answers.
#include <dbt.h>
#include <windows.h>

#include <cstdio>

#include "machine/machine.h"
#include "user32/system_broadcast.h"

namespace ambrix {

void broadcast_devnodes_changed(Machine& machine) {
  if (machine.tearing_down()) return;
  const int told = user::notify_top_level_windows(machine, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
  char line[96];
  snprintf(line, sizeof line, "system sends WM_DEVICECHANGE DBT_DEVNODES_CHANGED to %d windows", told);
  machine.trace_event(line);
}

}  // namespace ambrix
