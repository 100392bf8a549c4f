// The shell library as an image of the machine: "C:\WINDOWS\system32\shell32.dll", with the
// special-folder functions, the shell link class (served through DllGetClassObject) and the
// Control Panel's Control_RunDLL (control_panel.h). A machine without it has none of them.
#pragma once

#include "machine/image.h"

namespace ambrix {

inline constexpr const char* kShell32Path = "C:\\WINDOWS\\system32\\shell32.dll";

Image shell32_image();

}  // namespace ambrix
