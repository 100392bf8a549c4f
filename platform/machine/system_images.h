// The system DLLs of the machine's system32 folder that are images like any program's: a program
// that binds one at run time finds it, unless the machine's configuration leaves it out
// (MachineConfig::missing_system_dlls), and then LoadLibrary fails as on a machine without it.
#pragma once

namespace ambrix {

class Machine;

// Registers every system DLL image the configuration does not leave out. Called once, by the
// Machine's constructor.
void register_system_images(Machine& machine);

}  // namespace ambrix
