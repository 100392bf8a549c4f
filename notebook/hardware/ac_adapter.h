// AcAdapter: the AC adapter. Plugging it in or pulling it out changes the AC line the system sees
// (GetSystemPowerStatus) and so whether the battery charges. When the adapter is plugged into a
// docking station, the notebook is connected to it only while docked: the system sees AC exactly
// while the adapter is plugged in and connected.
//
// Build it after the Machine and destroy it before.
#pragma once

#include "machine/machine.h"

namespace ambrix::notebook {

class AcAdapter {
 public:
  explicit AcAdapter(Machine& machine, bool plugged = true, bool connected = true);
  AcAdapter(const AcAdapter&) = delete;
  AcAdapter& operator=(const AcAdapter&) = delete;

  bool plugged() const { return plugged_; }
  void plug();
  void unplug();
  // Whether the notebook is connected to the adapter (it sits on the station that holds it).
  bool connected() const { return connected_; }
  void set_connected(bool connected);
  bool online() const { return plugged_ && connected_; }

 private:
  void apply();

  Machine& machine_;
  bool plugged_;
  bool connected_;
};

}  // namespace ambrix::notebook
