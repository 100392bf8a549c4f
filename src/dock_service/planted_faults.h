// Faults planted on purpose, for the machine's exploration to prove that it finds what it should:
// a run of the simulated machine may switch one on to check that the exploration reports it.
// Nothing in the suite switches them on, so a build for Windows never meets them.
#pragma once

#include <windows.h>

struct PlantedFaults {
  // A refused undock leaves the devices it had already taken away as they are.
  BOOL skip_give_back;
};

// The faults planted on this machine (all off at first).
PlantedFaults& Planted();
