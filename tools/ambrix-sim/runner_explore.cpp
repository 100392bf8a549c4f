// The explorer (runner_explore.h).
#include "runner_explore.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runner.h"
#include "scenario.h"
#include "sim_export.h"

namespace ambrix::sim {

namespace {

// Plays scenarios over a range of schedule seeds and records how each run ended. `explore` reads
// the files first and stops if one cannot be used; then `play_once` gives each file and seed a new
// Runner, so no runner is carried from one run to the next. A failed run also leaves a trace file
// and a replay command, and `write_result` adds one JSON line per run, held or failed. The summary
// counts the runs and the failures and carries the exit status.
struct Scenario {
  std::string file;
  std::vector<Command> commands;
};

// Fills `out` on success alone; a file that cannot be opened or parsed is reported to `err`.
// Exceptions other than ParseError pass through to the caller.
bool read_scenario(const std::string& file, Scenario* out, FILE* err) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    fprintf(err, "%s: cannot read the file\n", file.c_str());
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  try {
    *out = {file, parse_scenario(text.str(), file)};
  } catch (const ParseError& e) {
    fprintf(err, "%s\n", e.what());
    return false;
  }
  return true;
}

const char* strategy_name(ScheduleStrategy strategy) { return strategy == ScheduleStrategy::pct ? "pct" : "random"; }

const char* kind_name(ScenarioError::Kind kind) {
  switch (kind) {
    case ScenarioError::Kind::machine: return "machine";
    case ScenarioError::Kind::invariant: return "invariant";
    default: return "command";
  }
}

// The trace is filled for a failed run alone. `failure` can be empty even then, and `virtual_ms`
// stays 0 if the runner had no machine.
struct RunResult {
  int status = 0;
  std::optional<ScenarioError> failure;
  std::string trace;
  VirtualMs virtual_ms = 0;
  double wall_ms = 0;
};

RunResult play_once(const Scenario& scenario, uint64_t seed, const ExploreOptions& options) {
  RunOptions run;
  run.machine = options.machine;
  run.seed = seed;
  run.quiet = true;
  run.exploring = options.exploring;
  char* errors = nullptr;
  size_t errors_size = 0;
  // The runner's error text goes to memory and is dropped, since the failure itself is taken from
  // the runner. The stream allocates the buffer, which must be freed after the stream is closed.
  FILE* err = open_memstream(&errors, &errors_size);
  FILE* out = fopen("/dev/null", "w");
  run.err = err;
  run.out = out ? out : err;
  RunResult result;
  const auto started = std::chrono::steady_clock::now();
  {
    // The inner scope destroys the runner before the clock is read and the streams it was given
    // are closed. What is needed from it must be copied into `result` inside the scope.
    Runner runner(run);
    result.status = runner.play(scenario.commands);
    result.failure = runner.failure();
    if (result.status != 0) result.trace = runner.trace_text();
    if (SimMachine* sim = runner.machine()) result.virtual_ms = sim->machine().now_ms();
  }
  result.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  // If /dev/null did not open, the runner wrote to `err` instead; closing `run.out` here would
  // then close that stream twice.
  if (out) fclose(out);
  fclose(err);
  free(errors);
  return result;
}

// The name carries the file's stem, the strategy and the seed: "a/dock.txt" with pct and seed 7
// gives "dock-pct-7.trace" in the traces folder.
std::string trace_file(const ExploreOptions& options, const Scenario& scenario, uint64_t seed) {
  const std::string stem = std::filesystem::path(scenario.file).stem().string();
  return options.traces_dir + "/" + stem + "-" + strategy_name(options.exploring.strategy) + "-" +
         std::to_string(seed) + ".trace";
}

std::string keep_trace(const ExploreOptions& options, const Scenario& scenario, uint64_t seed, const std::string& trace) {
  std::error_code ignored;
  // The error is set aside because a folder that could not be made shows up when the file below
  // fails to open, and the path then comes back empty.
  std::filesystem::create_directories(options.traces_dir, ignored);
  const std::string path = trace_file(options, scenario, seed);
  std::ofstream out(path, std::ios::binary);
  out << trace;
  return out.good() ? path : "";
}

void write_result(const ExploreOptions& options, const Scenario& scenario, uint64_t seed, const RunResult& result,
                  const std::string& replay, const std::string& trace_path) {
  const Exploring& e = options.exploring;
  std::string line = "{\"file\":" + json_string(scenario.file) + ",\"seed\":" + std::to_string(seed) +
                     ",\"strategy\":\"" + strategy_name(e.strategy) + "\",\"depth\":" + std::to_string(e.depth) +
                     ",\"faults\":" + std::to_string(e.fault_rate_per_million) +
                     ",\"status\":" + std::to_string(result.status) + ",\"verdict\":\"" +
                     (result.status == 0 ? "held" : "failed") + "\"";
  // The failure fields appear for a failed run alone, so a reader of the results must not expect
  // them on a line whose verdict is "held".
  if (result.status != 0) {
    const std::string failure = result.failure ? result.failure->what() : "";
    const char* kind = result.failure ? kind_name(result.failure->kind()) : "command";
    line += ",\"kind\":\"" + std::string(kind) + "\",\"failure\":" + json_string(failure) +
            ",\"replay\":" + json_string(replay) + ",\"trace\":" + json_string(trace_path);
  }
  char figures[96];
  // These figures also close the JSON object and end the line, so they must come last.
  snprintf(figures, sizeof figures, ",\"virtual_ms\":%llu,\"wall_ms\":%.1f}\n",
           static_cast<unsigned long long>(result.virtual_ms), result.wall_ms);
  line += figures;
  fputs(line.c_str(), options.results);
}

}  // namespace

// A single number stands for a range of one: "5" gives 5 to 5, "1..100" gives 1 to 100, and "5..3"
// is refused. The outputs may already be written when this returns false, so they count only on
// true.
bool parse_seed_range(const std::string& text, uint64_t* first, uint64_t* last) {
  const size_t dots = text.find("..");
  const std::string a = dots == std::string::npos ? text : text.substr(0, dots);
  const std::string b = dots == std::string::npos ? text : text.substr(dots + 2);
  const auto number = [](const std::string& digits, uint64_t* out) {
    // Nineteen digits stay below the 64-bit limit (a 20-digit number), so stoull cannot overflow.
    // The digit test also refuses signs, spaces and a second "..".
    if (digits.empty() || digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    *out = std::stoull(digits);
    return true;
  };
  return number(a, first) && number(b, last) && *first <= *last;
}

ExploreSummary explore(const ExploreOptions& asked) {
  // The invariants are what an exploration checks, whatever else it was asked for.
  ExploreOptions options = asked;
  options.exploring.invariants = true;
  ExploreSummary summary;
  std::vector<Scenario> scenarios(options.files.size());
  // The loop goes on after a bad file, so one attempt reports them all, and no run starts until
  // the whole list has been read.
  for (size_t i = 0; i < options.files.size(); ++i)
    if (!read_scenario(options.files[i], &scenarios[i], options.err)) summary.status = kExitError;
  if (summary.status != 0) return summary;
  const auto started = std::chrono::steady_clock::now();
  for (const Scenario& scenario : scenarios) {
    // The end is tested after the run, at the bottom, so a last seed of the largest 64-bit value
    // still ends the loop; `seed <= last` would hold for it forever. The first seed must not
    // exceed the last.
    for (uint64_t seed = options.first_seed;; ++seed) {
      const RunResult result = play_once(scenario, seed, options);
      ++summary.runs;
      std::string replay, trace_path;
      if (result.status != 0) {
        ++summary.failed;
        replay = replay_command(scenario.file, seed, options.exploring);
        trace_path = keep_trace(options, scenario, seed, result.trace);
        // A failed run without a ScenarioError has no message of its own, so the scenario's file
        // name stands in.
        fprintf(options.err, "%s\n  replay: %s\n", result.failure ? result.failure->what() : scenario.file.c_str(),
                replay.c_str());
      }
      write_result(options, scenario, seed, result, replay, trace_path);
      if (seed == options.last_seed) break;
    }
  }
  fflush(options.results);
  summary.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  summary.status = summary.failed ? kExitFailed : 0;
  return summary;
}

}  // namespace ambrix::sim
