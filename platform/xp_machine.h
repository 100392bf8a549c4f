// XpMachine: a Machine with Windows XP's system DLLs and programs in its system32 folder, as every
// test, the runner and the benchmarks build it. The core (machine/) knows no library; the images
// of the libraries above it are registered here, by whoever builds the machine, in one list.
//
// A program that binds one of these at run time finds it, unless the machine's configuration
// leaves it out (MachineConfig::missing_system_dlls), and then LoadLibrary fails as on a machine
// without it.
#pragma once

#include "machine/machine.h"

namespace ambrix {

// Registers every system image the machine's configuration does not leave out. Once per machine.
void register_system_images(Machine& machine);

class XpMachine : public Machine {
 public:
  explicit XpMachine(MachineConfig config = {}) : Machine(std::move(config)) { register_system_images(*this); }
};

}  // namespace ambrix
