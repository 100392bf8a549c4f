// The runner: plays parsed commands on a Machine. Each command is printed as it plays, traced on
// the machine, carried out by its entry through the runner's parts (runner_parts.h), and followed
// by what the users were shown meanwhile; whatever it throws ends the scenario as a ScenarioError.
#include "runner.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

#include "runner_parts.h"
#include "scenario_commands.h"
#include "sim_export.h"
#include "user32/window_manager.h"

namespace ambrix::sim {

namespace runner {

Parts::Parts(const RunOptions& options) {
  stage.options = options;
  stage.config = options.machine.config;
  if (options.seed) stage.config.seed = options.seed;
  stage.config.strategy = options.exploring.strategy;
  stage.config.pct_depth = options.exploring.depth;
  stage.config.fault_rate_per_million = options.exploring.fault_rate_per_million;
  // Whoever acts on the hardware (the runner, or later the software releasing the notebook),
  // what happened is reported at the next look.
  stage.machine_built = [this] {
    hardware.watch();
    power.watch();
    if (stage.options.trace_chrome) stage.machine->trace().set_keep_spans(true);
    save_pictures_as_shown(stage);
  };
}

Parts::~Parts() {
  stage.user.reset();
  outside.release_events();
  stage.machine = nullptr;
  stage.sim.reset();
}

void unplayable(const Command& command) {
  throw std::logic_error("`" + command.kind + "` holds arguments its entry does not take");
}

}  // namespace runner

namespace {

// `os`, `language`, `seed`, `without` and `fail` shape the machine: they come before it is first used.
bool shapes_machine(const Command& command) {
  return std::holds_alternative<Os>(command.args) || std::holds_alternative<Language>(command.args) ||
         std::holds_alternative<Seed>(command.args) || std::holds_alternative<Without>(command.args) ||
         std::holds_alternative<FailCall>(command.args);
}

// Accounts and stations may be added before the machine is used, or after.
bool uses_machine(const Command& command) {
  return !shapes_machine(command) && !std::holds_alternative<UserAdd>(command.args) &&
         !std::holds_alternative<StationAdd>(command.args);
}

}  // namespace

Runner::Runner(RunOptions options) : parts_(std::make_unique<runner::Parts>(options)) {}

Runner::~Runner() = default;

void Runner::play_one(const Command& written) {
  runner::Stage& s = parts_->stage;
  // The line as it reads while it plays, in the output, the trace and the errors: a password
  // typed into a password box reads "****".
  std::optional<Command> masked;
  if (written.entry && written.entry->shown)
    if (std::string line = written.entry->shown(*parts_, written); line != written.source) {
      masked = written;
      masked->source = std::move(line);
    }
  const Command& command = masked ? *masked : written;
  s.print(s.stamp_now() + " " + command.source);
  const bool had_machine = s.machine != nullptr;
  const std::string line = "runner: line " + std::to_string(command.line) + ": " + command.source;
  if (had_machine) s.machine->trace_event(line);
  try {
    if (!command.entry) throw std::invalid_argument("the command was not parsed");
    command.entry->play(*parts_, command);
    // The command that built the machine is traced once the machine is there.
    if (!had_machine && s.machine) s.machine->trace_event(line);
    parts_->screen.report();
  } catch (const ScenarioError&) {
    parts_->screen.report();
    throw;
  } catch (const user::AutomationError& e) {
    throw ScenarioError(kExitFailed, runner::where(command) + e.what());
  } catch (const MachineFault& e) {
    throw ScenarioError(kExitError, runner::where(command) + "the machine stopped: " + e.what(),
                        ScenarioError::Kind::machine);
  } catch (const std::exception& e) {
    throw ScenarioError(kExitError, runner::where(command) + "the runner could not carry this out: " + e.what());
  }
}

void Runner::let_time_pass(VirtualMs elapsed_ms) {
  runner::Stage& s = parts_->stage;
  if (!s.machine || !s.booted || elapsed_ms == 0) return;
  s.machine->run_for(elapsed_ms);
  parts_->screen.report();
}

int Runner::play(const std::vector<Command>& commands) {
  FILE* err = parts_->stage.options.err;
  // Setup that shapes the machine must come before anything that uses it.
  const Command* first_use = nullptr;
  for (const Command& command : commands) {
    if (shapes_machine(command) && first_use) {
      fprintf(err, "%s`%s` must come before line %d (`%s`), which starts the machine\n",
              runner::where(command).c_str(), command.kind.c_str(), first_use->line, first_use->source.c_str());
      return kExitError;
    }
    if (uses_machine(command) && !first_use) first_use = &command;
  }
  const Exploring& exploring = parts_->stage.options.exploring;
  const Command* last = nullptr;
  try {
    try {
      for (const Command& command : commands) {
        last = &command;
        play_one(command);
        after_command(command);
      }
    } catch (const ScenarioError& e) {
      // Under injected faults a command may well fail: the run only has to end cleanly, with
      // the invariants holding.
      if (!exploring.fault_rate_per_million || e.kind() != ScenarioError::Kind::command) throw;
      fprintf(err, "%s\n  (under injected faults: the run goes on to its end checks)\n", e.what());
    }
    if (exploring.invariants && last) check_end(*last);
  } catch (const ScenarioError& e) {
    failure_ = e;
    fprintf(err, "%s\n", e.what());
    if (parts_->stage.machine) fprintf(err, "%s\n", replay_hint(commands).c_str());
    return e.status();
  }
  return kExitHeld;
}

void Runner::after_command(const Command& command) {
  runner::Stage& s = parts_->stage;
  const Exploring& exploring = s.options.exploring;
  if (!s.machine) return;
  if (!exploring.plant.empty() && !planted_) planted_ = runner::plant_fault(s, exploring.plant);
  if (exploring.invariants) parts_->invariants.check_quiet(command);
}

void Runner::check_end(const Command& last) {
  parts_->invariants.check_end(last);
  parts_->screen.report();
}

std::vector<std::string> Runner::completion_names() const {
  std::vector<std::string> names;
  const runner::Stage& s = parts_->stage;
  if (!s.machine) return names;
  for (const auto& account : s.machine->accounts())
    if (account->kind != AccountKind::system) names.push_back(account->name);
  for (const auto& station : s.sim->notebook().stations()) names.push_back(station->name);
  for (const notebook::PresentDevice& device : s.sim->notebook().present_devices())
    names.push_back(device.device->description);
  for (user::Desktop* desktop : s.machine->extension<user::WindowManager>().desktops())
    for (const user::WindowRow& row : s.user->windows(desktop->session_id, desktop->path()))
      if (row.visible && !row.title.empty()) names.push_back(row.title);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::string Runner::replay_hint(const std::vector<Command>& commands) const {
  const std::string file = commands.empty() ? std::string("FILE") : commands.front().file;
  const std::optional<uint64_t>& seed = parts_->stage.config.seed;
  const std::string command = replay_command(file, seed, parts_->stage.options.exploring);
  if (!seed) return "  (scheduled first in, first out: `" + command + "` plays it again)";
  return "  (seed " + std::to_string(*seed) + ": `" + command + "` plays it again)";
}

std::string replay_command(const std::string& file, std::optional<uint64_t> seed, const Exploring& exploring) {
  std::string command = "ambrix-sim run";
  if (seed) {
    command += " --seed " + std::to_string(*seed);
    if (exploring.strategy == ScheduleStrategy::pct)
      command += " --strategy pct --depth " + std::to_string(exploring.depth);
  }
  if (exploring.fault_rate_per_million) command += " --faults " + std::to_string(exploring.fault_rate_per_million);
  if (exploring.invariants) command += " --invariants";
  if (!exploring.plant.empty()) command += " --plant " + exploring.plant;
  return command + " " + file;
}

std::string Runner::trace_chrome() const {
  return parts_->stage.machine ? trace_to_chrome(parts_->stage.machine->trace()) : "";
}

std::string Runner::trace_jsonl() const {
  return parts_->stage.machine ? trace_to_jsonl(parts_->stage.machine->trace()) : "";
}

std::string Runner::trace_text() const { return parts_->stage.machine ? parts_->stage.machine->trace().text() : ""; }

SimMachine* Runner::machine() const { return parts_->stage.sim.get(); }

int run_file(const std::string& path, const RunOptions& options, std::string* trace) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fprintf(options.err, "%s: cannot read the file\n", path.c_str());
    return kExitError;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<Command> commands;
  try {
    commands = parse_scenario(text.str(), path);
  } catch (const ParseError& e) {
    fprintf(options.err, "%s\n", e.what());
    return kExitError;
  }
  Runner runner(options);
  const int status = runner.play(commands);
  if (trace) *trace = options.trace_chrome ? runner.trace_chrome() : options.trace_jsonl ? runner.trace_jsonl() : runner.trace_text();
  return status;
}

}  // namespace ambrix::sim
