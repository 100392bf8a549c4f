#include "hardware/ac_adapter.h"

#include "machine/power.h"

namespace ambrix::notebook {

AcAdapter::AcAdapter(Machine& machine, bool plugged, bool connected)
    : machine_(machine), plugged_(plugged), connected_(connected) {
  apply();
}

void AcAdapter::plug() {
  if (plugged_) return;
  plugged_ = true;
  machine_.trace_event("hardware: AC adapter plugged in");
  apply();
}

void AcAdapter::unplug() {
  if (!plugged_) return;
  plugged_ = false;
  machine_.trace_event("hardware: AC adapter unplugged");
  apply();
}

void AcAdapter::set_connected(bool connected) {
  if (connected_ == connected) return;
  connected_ = connected;
  apply();
}

void AcAdapter::apply() {
  machine_.extension<Power>().set_ac_line(online() ? AcLine::online : AcLine::offline);
}

}  // namespace ambrix::notebook
