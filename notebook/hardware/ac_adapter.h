// AcAdapter: the notebook's AC adapter. Plugging it in or pulling it out changes the AC line the
// system sees (GetSystemPowerStatus) and so whether the battery charges.
//
// Build it after the Machine and destroy it before.
#pragma once

#include "machine/machine.h"

namespace ambrix::notebook {

class AcAdapter {
 public:
  explicit AcAdapter(Machine& machine, bool plugged = true);
  AcAdapter(const AcAdapter&) = delete;
  AcAdapter& operator=(const AcAdapter&) = delete;

  bool plugged() const { return plugged_; }
  void plug();
  void unplug();

 private:
  void apply();

  Machine& machine_;
  bool plugged_;
};

}  // namespace ambrix::notebook
