// A scenario played by the runner's library with nothing printed, for the fuzz targets that reach
// a reader of the suite through a booted machine: they prepare the machine with lines of the
// scenario language and with the fuzzed bytes written straight into its registry or files, then
// play the acts that make the suite read them.
//
// A line that the machine cannot carry out (say `dock` while docked) is no fault of the reader under
// test: its error is dropped and the scenario goes on. A line that does not parse is a fault of the
// fuzz target, and escapes as a ParseError. With AMBRIX_FUZZ_VERBOSE set in the environment the
// scenario is printed as it plays, errors included.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

#include "runner.h"

namespace ambrix::fuzz {

class MachineDriver {
 public:
  MachineDriver();
  ~MachineDriver();
  MachineDriver(const MachineDriver&) = delete;
  MachineDriver& operator=(const MachineDriver&) = delete;

  // Plays one line; false when the runner refused it or an expectation failed.
  bool play(const std::string& line);
  // The scenario's machine, built by the first line that needs one.
  Machine& machine();

 private:
  FILE* quiet_;
  std::unique_ptr<sim::Runner> runner_;
  int line_ = 0;
};

}  // namespace ambrix::fuzz
