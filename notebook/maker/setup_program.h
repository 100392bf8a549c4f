// A model of the setup program that drives the uninstall helper: it loads a DLL and calls its
// exports in the order its command line gives, each with the arguments its contract takes.
//
//   "<program>" [/dll PATH] CALL... [-c"SETUP FILE"]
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
// setup folder (the file's folder); the model itself does not read it.
//
// The DLL (default "RMVKIT.dll", looked for in the program's folder first) is loaded before the
// first call and freed after the last. Each call is traced as "setup: NAME returned R" (R in
// decimal, as the export's signed result). The exit code is the last call's result; 0xFFFFFFFF
// when the command line is not understood, the DLL does not load or an export is missing (the
// calls stop there).
#pragma once

#include <string>
#include <vector>

#include "machine/image.h"

namespace ambrix::notebook {

constexpr char kSetupProgramPath[] = "C:\\Setup\\setup.exe";
constexpr char kUninstallHelperName[] = "RMVKIT.dll";

// The command line that runs `calls` (export names and arguments, as above) with the setup file
// `setup_file`; `dll` empty for the uninstall helper.
std::string setup_command_line(const std::vector<std::string>& calls, const std::string& setup_file = kSetupProgramPath,
                               const std::string& dll = {});

Image setup_program_image();

}  // namespace ambrix::notebook
