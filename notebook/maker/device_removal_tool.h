// The maker's device-removal tool, as far as the uninstall helper meets it: a program with one
// hidden top-level window of class "QXEDevRm_Class_Name", titled "QXEDevRm_Window_Name". WM_CLOSE
// destroys the window and the program ends with exit code 0.
#pragma once

#include "machine/image.h"

namespace ambrix::notebook {

constexpr char kDeviceRemovalToolPath[] = "C:\\Program Files\\Quilmet\\QXE3\\QXEDevRm.exe";
constexpr char kDeviceRemovalClass[] = "QXEDevRm_Class_Name";
constexpr char kDeviceRemovalTitle[] = "QXEDevRm_Window_Name";

Image device_removal_tool_image();

}  // namespace ambrix::notebook
