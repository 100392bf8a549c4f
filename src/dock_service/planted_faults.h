// Faults planted on purpose, for the machine's exploration to prove that it finds what it should:
// a run of the simulated machine may switch one on to check that the exploration reports it.
// Nothing in the suite switches them on, so a build for Windows never meets them.
#pragma once

#include <windows.h>

// Switches on, for this machine, the fault that makes a refused undock leave the devices it had
// already taken away as they are.
void PlantSkipGiveBack();
