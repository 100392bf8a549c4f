// The maker's setup program, C:\Setup\setup.exe. It installs the product, removes it, or (as a
// model of the calls a setup makes) calls the uninstall helper's exports in the order its command
// line gives:
//
//   "<program>" [/dll PATH] /install [/upgrade] [/preinstall] [/without FEATURE]... [-c"SETUP FILE"]
//   "<program>" [/dll PATH] /remove [/upgrade] [-c"SETUP FILE"]
//   "<program>" [/dll PATH] CALL... [-c"SETUP FILE"]
//
// /install copies the chosen features' files (every feature of kFeatures but those left out) from
// C:\Setup\Files, creates the services with their parameters, the Run entries, the display
// profile store with its permissions, the installation key ("ImagePath", "QXEDockMode" with the
// dock service, "InstallUpGrade" with /upgrade), installs the IEEE 1394 support driver through the
// uninstall helper's LoadAndStartDeviceDriver, writes "service.ini" into C:\Setup, turns the
// firmware's docking-service switch on and starts the services (not with /preinstall, the
// factory's installation on a machine that is switched off next). 0, or -1 when a file or a
// service cannot be made.
//
// /remove (with /upgrade: marks the installation an upgrade first, so that the display profiles
// stay) calls the uninstall helper's UninstInitialize and UninstUnInitialize; when the first gives
// 0 it deletes the product's files and keys. The exit code is UninstInitialize's result when
// that is not 0, 3010 when files in use stay until a restart, else 0.
//
// Each CALL is an export name followed by its arguments as tokens of their own (double quotes
// keep blanks inside one token):
//   UninstInitialize, UninstUnInitialize      called with three zeros
//   UninstallService FOLDER
//   RemoveProgram
//   QXEStartModule COMMAND_LINE
//   LoadAndStartDeviceDriver SERVICE DRIVER_FILE, LoadDeviceDriver SERVICE DRIVER_FILE
//   UnloadDeviceDriver SERVICE
// "-c" and everything after it name the setup file, from which the uninstall helper takes its
// setup folder (the file's folder); the program itself does not read it.
//
// The uninstall helper (default "RMVKIT.dll", found in the program's folder) is loaded for the
// calls that need it and freed after. Each call is traced as "setup: NAME returned R" (R in
// decimal, as the export's signed result), and each step of an installation or removal as
// "setup: ...". With CALLs the exit code is the last call's result; 0xFFFFFFFF when the command
// line is not understood, the DLL does not load or an export is missing (the calls stop there).
#pragma once

#include <string>
#include <vector>

#include "machine/image.h"

namespace ambrix::notebook {

constexpr char kSetupProgramPath[] = "C:\\Setup\\setup.exe";
constexpr char kUninstallHelperName[] = "RMVKIT.dll";
constexpr char kUninstallHelperPath[] = "C:\\Setup\\RMVKIT.dll";

// The command line that runs `calls` (a mode and its options, or export names and arguments, as
// above) with the setup file `setup_file`; `dll` empty for the uninstall helper.
std::string setup_command_line(const std::vector<std::string>& calls, const std::string& setup_file = kSetupProgramPath,
                               const std::string& dll = {});

Image setup_program_image();

}  // namespace ambrix::notebook
