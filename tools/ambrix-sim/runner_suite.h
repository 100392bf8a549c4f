// The product on the machine as a whole, as its setup lays it and takes it away: what of it is
// there, for `expect suite` and `show suite`. Each thing is one text: "file PATH", "service NAME",
// "Run value NAME", "key KEY", "value NAME of KEY", "process IMAGE (session N)".
#pragma once

#include <string>
#include <vector>

#include "machine/machine.h"

namespace ambrix::sim::runner {

// Everything of the product that is on the machine: its files where the setup puts them, its
// services (one marked for deletion counts until it is gone), its Run key values, its keys and
// its Control Panel entry, and the live processes of its programs. Empty once it is removed.
std::vector<std::string> suite_left(Machine& m);

// What an installation of every feature lacks: its files, its two services, its installation
// key. Empty when the suite is installed.
std::vector<std::string> suite_missing(Machine& m);

}  // namespace ambrix::sim::runner
