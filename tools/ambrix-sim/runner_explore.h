// Exploration: plays scenario files under many schedules, one seed after another, with the
// invariants checked (runner_invariants.h) and, if asked, injected faults. Every run is one JSON
// line on `results`:
//
//   {"file":"tests/scenarios/eject.scn","seed":7,"strategy":"pct","depth":3,"faults":0,
//    "status":1,"verdict":"failed","kind":"invariant","failure":"...","replay":"ambrix-sim run ...",
//    "trace":"explore-traces/eject-pct-7.trace","virtual_ms":31250,"wall_ms":4.1}
//
// "verdict" is "held" or "failed"; a failed run keeps its trace in `traces_dir` and names the one
// command that plays it again. Seed ranges are independent of each other, so a long exploration
// can be split over machines by seed range and the lines put together afterwards.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "runner_options.h"

namespace ambrix::sim {

struct ExploreOptions {
  std::vector<std::string> files;
  uint64_t first_seed = 1;
  uint64_t last_seed = 100;
  Exploring exploring;                        // its invariants are always checked
  MachineDescription machine = default_machine();
  std::string traces_dir = "explore-traces";  // the traces of failed runs
  FILE* results = stdout;                     // JSON Lines
  FILE* err = stderr;                         // the failures' replay commands, the summary
};

struct ExploreSummary {
  uint64_t runs = 0;
  uint64_t failed = 0;
  double wall_seconds = 0;
  int status = 0;  // 0 when every run held, 1 when one failed, 2 when a file could not be read
};

ExploreSummary explore(const ExploreOptions& options);

// "A..B" (or a single "N") into a seed range; false when it does not read as one.
bool parse_seed_range(const std::string& text, uint64_t* first, uint64_t* last);

}  // namespace ambrix::sim
