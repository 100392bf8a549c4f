// ambrix-sim: boots a simulated notebook and lets a person act on it.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <editline/readline.h>
#include <fstream>
#include <iostream>
#include <string>

#include "demo.h"
#include "pictures.h"
#include "scenario_syntax.h"
#include "runner.h"
#include "runner_explore.h"
#include "scenario.h"

namespace {

using ambrix::sim::kExitError;

// Ctrl-C: cancels the line being typed, or ends the wait that runs; the machine goes on.
volatile std::sig_atomic_t interrupted = 0;

void on_interrupt(int) { interrupted = 1; }

// The shell's history, kept between sessions.
std::string history_path() {
  const char* home = getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.ambrix-sim_history";
}

// Tab completion: the commands at the start of a line, then what the machine has by name (users,
// stations, devices, windows), inside quotes or as the line's last word.
const ambrix::sim::Runner* completing_runner = nullptr;
std::vector<std::string> completion_candidates;

// What is being typed is read from the line itself: the part after the opening quote inside
// quotes, else the last word. Line editors split `text` at different characters, so each match is
// handed back from where `text` starts within that part.
std::vector<std::string> candidates_for(const std::string& text) {
  const std::string before(rl_line_buffer, static_cast<size_t>(std::max(rl_point, 0)));
  const bool in_quotes = std::count(before.begin(), before.end(), '"') % 2 == 1;
  const size_t start = in_quotes ? before.rfind('"') + 1 : (before.rfind(' ') == std::string::npos ? 0 : before.rfind(' ') + 1);
  const std::string typed = before.substr(start);
  if (typed.size() < text.size() || typed.compare(typed.size() - text.size(), text.size(), text) != 0) return {};
  const size_t skip = typed.size() - text.size();
  std::vector<std::string> names;
  if (!in_quotes && start == 0) names = ambrix::sim::command_names();
  else if (completing_runner) names = completing_runner->completion_names();
  std::vector<std::string> words;
  for (const std::string& name : names)
    if (name.rfind(typed, 0) == 0) words.push_back(name.substr(skip));
  return words;
}

char* next_candidate(const char* text, int state) {
  if (state == 0) completion_candidates = candidates_for(text);
  if (static_cast<size_t>(state) >= completion_candidates.size()) return nullptr;
  return strdup(completion_candidates[static_cast<size_t>(state)].c_str());
}

char** complete(const char* text, int, int) {
  rl_attempted_completion_over = 1;
  return rl_completion_matches(text, next_candidate);
}

// Reads the shell's lines: with line editing, history and completion on a terminal, plainly from a
// pipe. A Ctrl-C at the prompt drops the line and asks again.
bool read_shell_line(bool terminal, std::string& line) {
  if (!terminal) return static_cast<bool>(std::getline(std::cin, line));
  for (;;) {
    interrupted = 0;
    char* text = readline("ambrix> ");
    if (!text) {
      if (!interrupted) return false;
      printf("\n");
      continue;
    }
    line = text;
    free(text);
    if (interrupted) {
      interrupted = 0;
      continue;
    }
    if (!line.empty()) add_history(line.c_str());
    return true;
  }
}

// Prints a command's syntax, meaning and an example, or the list of commands.
void print_help(const std::string& topic) {
  if (topic.empty()) {
    std::string names;
    for (const std::string& name : ambrix::sim::command_names()) names += " " + name;
    printf("commands:%s\n`help COMMAND` shows one.\n", names.c_str());
    return;
  }
  const ambrix::sim::CommandHelp* help = ambrix::sim::find_help(topic);
  if (!help) {
    printf("no command `%s`; `help` lists them\n", topic.c_str());
    return;
  }
  for (const std::string& form : help->forms) printf("  %s\n", form.c_str());
  printf("%s\nexample: %s\n", help->summary.c_str(), help->example.c_str());
}

int run_shell(ambrix::sim::RunOptions options) {
  const bool terminal = isatty(STDIN_FILENO);
  if (terminal)
    printf("ambrix-sim shell: one command of the scenario language a line; `help` lists them, `quit` leaves.\n");
  options.interrupt = &interrupted;
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  ambrix::sim::Runner runner(options);
  completing_runner = &runner;
  const std::string history = history_path();
  if (terminal) {
    rl_attempted_completion_function = complete;
    rl_completer_word_break_characters = const_cast<char*>("\"");
    stifle_history(1000);
    read_history(history.c_str());
  }
  std::string line;
  int number = 0;
  int status = 0;
  auto last_command = std::chrono::steady_clock::now();
  while (read_shell_line(terminal, line)) {
    ++number;
    if (options.realtime) {
      // The time the person spent at the prompt passes on the machine before the command plays.
      const auto now = std::chrono::steady_clock::now();
      runner.let_time_pass(static_cast<ambrix::VirtualMs>(
          std::chrono::duration_cast<std::chrono::milliseconds>(now - last_command).count()));
    }
    if (line == "quit" || line == "exit") break;
    if (line == "help" || line.rfind("help ", 0) == 0) {
      print_help(line.size() > 5 ? line.substr(5) : "");
      continue;
    }
    interrupted = 0;
    try {
      if (const auto command = ambrix::sim::parse_line(line, "shell", number)) runner.play_one(*command);
    } catch (const ambrix::sim::ParseError& e) {
      fprintf(stderr, "%s\n", e.what());
      status = kExitError;
    } catch (const ambrix::sim::ScenarioError& e) {
      fprintf(stderr, "%s\n", e.what());
      status = std::max(status, e.status());
    }
    last_command = std::chrono::steady_clock::now();
  }
  if (terminal) write_history(history.c_str());
  completing_runner = nullptr;
  return status;
}

int run_files(const std::vector<std::string>& files, const ambrix::sim::RunOptions& options,
              const std::string& trace_path) {
  if (options.trace_chrome && files.size() > 1) {
    fprintf(stderr, "ambrix-sim: --trace-format chrome writes one timeline: play one file at a time\n");
    return kExitError;
  }
  int status = 0;
  std::string traces;
  int passed = 0;
  for (const std::string& file : files) {
    std::string trace;
    if (files.size() > 1 && !options.quiet) printf("== %s\n", file.c_str());
    fflush(stdout);
    const int file_status = ambrix::sim::run_file(file, options, &trace);
    if (files.size() > 1 && !options.trace_jsonl && !options.trace_chrome) traces += "== " + file + "\n";
    traces += trace;
    status = std::max(status, file_status);
    if (file_status == 0) ++passed;
  }
  if (files.size() > 1) {
    const int failed = static_cast<int>(files.size()) - passed;
    printf("%d passed, %d failed\n", passed, failed);
  }
  if (!trace_path.empty()) {
    std::ofstream out(trace_path, std::ios::binary);
    out << traces;
    if (!out.good()) {
      fprintf(stderr, "ambrix-sim: cannot write the trace to %s\n", trace_path.c_str());
      return kExitError;
    }
  }
  return status;
}

}  // namespace

// The explorer's settings, as `run` and `explore` both take them.
struct ExploringFlags {
  std::string strategy = "random";
  int depth = 3;
  uint32_t faults = 0;
  bool invariants = false;
  std::string plant;

  void add_to(CLI::App* app, bool with_invariants) {
    app->add_option("--strategy", strategy,
                    "how a seed schedules: random (each pick a seeded choice) or pct (seeded priorities, "
                    "changed at --depth points)")
        ->check(CLI::IsMember({"random", "pct"}));
    app->add_option("--depth", depth, "pct: the number of priority change points (default 3)")
        ->check(CLI::Range(0, 64));
    app->add_option("--faults", faults,
                    "inject faults into the suite's calls that can fail, at this rate in a million "
                    "(CreateEventA, CreateThread, DeviceIoControl, WTSSendMessageA, CoCreateInstance, "
                    "registry reads, memory); a failed expectation then ends the run without failing it")
        ->check(CLI::Range(0u, 1'000'000u));
    if (with_invariants) app->add_flag("--invariants", invariants, "check the runner's invariants after each command and at the end");
    app->add_option("--plant", plant, "test only: switch on a planted fault of the dock service (skip-give-back)")
        ->check(CLI::IsMember({"skip-give-back"}));
  }

  ambrix::sim::Exploring get() const {
    ambrix::sim::Exploring e;
    e.strategy = strategy == "pct" ? ambrix::ScheduleStrategy::pct : ambrix::ScheduleStrategy::random;
    e.depth = depth;
    e.fault_rate_per_million = faults;
    e.invariants = invariants;
    e.plant = plant;
    return e;
  }
};

int run_explore(const std::vector<std::string>& files, const std::string& seeds, const ExploringFlags& flags,
                const std::string& results_path, const std::string& traces_dir,
                const ambrix::sim::MachineDescription& machine) {
  ambrix::sim::ExploreOptions options;
  options.files = files;
  options.exploring = flags.get();
  options.machine = machine;
  options.traces_dir = traces_dir;
  if (!ambrix::sim::parse_seed_range(seeds, &options.first_seed, &options.last_seed)) {
    fprintf(stderr, "ambrix-sim: --seeds %s: expected A..B with A <= B\n", seeds.c_str());
    return kExitError;
  }
  FILE* results = results_path.empty() || results_path == "-" ? stdout : fopen(results_path.c_str(), "w");
  if (!results) {
    fprintf(stderr, "ambrix-sim: cannot write %s\n", results_path.c_str());
    return kExitError;
  }
  options.results = results;
  const ambrix::sim::ExploreSummary summary = ambrix::sim::explore(options);
  if (results != stdout) fclose(results);
  if (summary.runs > 0)
    fprintf(stderr, "explored %llu runs in %.1f s (%.0f runs a second): %llu failed\n",
            static_cast<unsigned long long>(summary.runs), summary.wall_seconds,
            summary.wall_seconds > 0 ? static_cast<double>(summary.runs) / summary.wall_seconds : 0.0,
            static_cast<unsigned long long>(summary.failed));
  return summary.status;
}

int main(int argc, char** argv) {
  CLI::App app{"ambrix-sim: boots a simulated notebook and lets a person act on it."};
  app.require_subcommand(1);

  std::vector<std::string> files;
  uint64_t seed = 0;
  std::string trace_path;
  bool quiet = false;
  CLI::App* run = app.add_subcommand(
      "run",
      "Play scenario files. Exit status: 0 when every expectation held, 1 when one failed, 2 when a file "
      "cannot be read, has a line that does not parse, or uses a part that is not available yet.");
  run->add_option("FILE", files, "scenario files, each played on a fresh machine")->required();
  CLI::Option* run_seed = run->add_option("--seed", seed, "the scheduling seed (overrides the files' `seed`)");
  run->add_option("--trace", trace_path, "write the machine's trace to this file");
  std::string trace_format = "text";
  run->add_option("--trace-format", trace_format,
                  "text (the default), jsonl (one JSON object an event) or chrome (the Trace Event format of "
                  "timeline viewers: a track a thread, spans for waits, sends and dock operations)")
      ->check(CLI::IsMember({"text", "jsonl", "chrome"}));
  run->add_flag("--quiet", quiet, "print only errors, not the commands and what the users are shown");
  std::string screenshots_dir;
  run->add_option("--screenshots", screenshots_dir,
                  "save a PNG picture of each dialog and message box as it appears in this folder, named by the "
                  "virtual time and the title");
  std::string machine_path;
  run->add_option("--machine", machine_path, "boot the machine this file describes (see `machine --print`)");
  ExploringFlags run_flags;
  run_flags.add_to(run, true);

  std::vector<std::string> explore_files;
  std::string explore_seeds = "1..100";
  std::string explore_results;
  std::string explore_traces = "explore-traces";
  ExploringFlags explore_flags;
  CLI::App* explore = app.add_subcommand(
      "explore",
      "Play scenario files under many schedules, with the invariants checked; one JSON line a run. Exit "
      "status: 0 when every run held, 1 when one failed (its replay command is printed), 2 when a file "
      "cannot be read or does not parse.");
  explore->add_option("FILE", explore_files, "scenario files")->required();
  explore->add_option("--seeds", explore_seeds, "the seeds, A..B (default 1..100)");
  explore->add_option("--results", explore_results, "write the JSON lines to this file (default: standard output)");
  explore->add_option("--traces", explore_traces, "keep the traces of failed runs in this folder (default explore-traces)");
  explore->add_option("--machine", machine_path, "boot the machine this file describes");
  explore_flags.add_to(explore, false);

  uint64_t shell_seed = 0;
  bool realtime = false;
  CLI::App* shell = app.add_subcommand(
      "shell",
      "Read commands of the scenario language one a line. On a terminal with line editing and history; "
      "from a pipe, line by line from standard input.");
  CLI::Option* shell_seed_option = shell->add_option("--seed", shell_seed, "the scheduling seed");
  shell->add_flag("--realtime", realtime,
                  "let virtual time follow the wall clock: waits take as long as they say, and time at the prompt "
                  "passes on the machine too");
  shell->add_option("--machine", machine_path, "boot the machine this file describes (see `machine --print`)");

  CLI::App* demo = app.add_subcommand("demo", "A narrated tour of the simulated machine at work.");
  std::string demo_screenshots;
  demo->add_option("--screenshots", demo_screenshots,
                   "save a PNG picture of each dialog and message box the demo shows in this folder");
  CLI::App* language = app.add_subcommand(
      "language", "Print the commands of the scenario language as docs/scenario-language.md lists them.");

  bool print = false;
  CLI::App* machine = app.add_subcommand(
      "machine", "Machine files: TOML descriptions of the notebook that `run --machine FILE` boots.");
  machine->add_flag("--print", print, "write the default machine as a file to start from")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : kExitError;
  }

  if (*language) {
    fputs(ambrix::sim::language_reference_markdown().c_str(), stdout);
    return 0;
  }
  if (*demo) {
    ambrix::sim::demo_screenshots_dir() = demo_screenshots;
    // The machine's parts first; then the suite as Alice lives with it, which ends with its removal.
    const int events = ambrix::sim::run_demo();
    const int windows = ambrix::sim::run_windows_demo();
    const int services = ambrix::sim::run_services_demo();
    const int sessions = ambrix::sim::run_sessions_demo();
    const int docking = ambrix::sim::run_docking_demo();
    const int desktop = ambrix::sim::run_desktop_demo();
    const int story = ambrix::sim::run_dock_service_demo();
    for (const int status : {events, windows, services, sessions, docking, desktop, story})
      if (status != 0) return status;
    return 0;
  }
  ambrix::sim::RunOptions options;
  if (!machine_path.empty()) {
    try {
      options.machine = ambrix::sim::read_machine_file(machine_path);
    } catch (const ambrix::sim::MachineFileError& e) {
      fprintf(stderr, "%s\n", e.what());
      return kExitError;
    }
  }
  if (*explore) return run_explore(explore_files, explore_seeds, explore_flags, explore_results, explore_traces, options.machine);
  if (*run) {
    if (run_seed->count()) options.seed = seed;
    options.exploring = run_flags.get();
    options.quiet = quiet;
    options.trace_jsonl = trace_format == "jsonl";
    options.trace_chrome = trace_format == "chrome";
    options.screenshots_dir = screenshots_dir;
    return run_files(files, options, trace_path);
  }
  if (*shell) {
    options.realtime = realtime;
    if (shell_seed_option->count()) options.seed = shell_seed;
    return run_shell(options);
  }
  if (*machine) {
    fputs(ambrix::sim::machine_file_text(ambrix::sim::default_machine()).c_str(), stdout);
    return 0;
  }
  return kExitError;
}
