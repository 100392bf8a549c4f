// The stage the runner's parts share: printing, the machine built on first use, the console, and
// the errors that end a scenario.
#include "runner_stage.h"

#include <set>

#include "winlogon/session_manager.h"

namespace ambrix::sim::runner {

void Stage::print(const std::string& text) {
  if (options.quiet) return;
  fputs(text.c_str(), options.out);
  fputc('\n', options.out);
  fflush(options.out);
}

void Stage::notice(const std::string& text) {
  fprintf(options.err, "ambrix-sim: %s\n", text.c_str());
  fflush(options.err);
}

std::string Stage::stamp(VirtualMs ms) const {
  char text[40];
  snprintf(text, sizeof text, "[%11s]", format_ms(ms).c_str());
  return text;
}

std::string Stage::stamp_now() const { return stamp(machine ? machine->now_ms() : 0); }

Machine& Stage::need_machine() {
  if (machine) return *machine;
  sim = std::make_unique<SimMachine>(config, options.machine, system_options, suite_options);
  machine = &sim->machine();
  user = std::make_unique<user::SimulatedUser>(*machine);
  if (machine_built) machine_built();
  return *machine;
}

notebook::Notebook& Stage::hardware() {
  need_machine();
  return sim->notebook();
}

Machine& Stage::need_booted(const Command& command) {
  if (!booted) error(command, "the machine is not running: `boot` it first");
  if (session_manager(*machine).powered_off()) error(command, "the machine is off: it was shut down");
  return *machine;
}

Machine& Stage::need_running(const Command& command) {
  need_machine();
  return need_booted(command);
}

DWORD Stage::console() {
  if (!machine) return 0;
  const DWORD id = session_manager(*machine).console_session();
  return id == kNoSession ? 0 : id;
}

const Account* Stage::console_user() {
  if (!machine) return nullptr;
  const Session* session = session_manager(*machine).find(console());
  return session ? session->user : nullptr;
}

std::vector<DWORD> Stage::sessions() {
  std::set<DWORD> ids = {0};
  for (const Session* session : session_manager(*machine).sessions()) ids.insert(session->id);
  for (Process* process : machine->processes())
    if (!process->exited()) ids.insert(process->session_id());
  return {ids.begin(), ids.end()};
}

// ---- ending the scenario --------------------------------------------------------------------

std::string where(const Command& command) { return command.file + ":" + std::to_string(command.line) + ": "; }

void not_available(const Command& command, const std::string& missing) {
  throw ScenarioError(kExitError, where(command) + "`" + command.source + "` is not available yet: " + missing);
}

void error(const Command& command, const std::string& text) { throw ScenarioError(kExitError, where(command) + text); }

void failed(const Command& command, const std::string& text) {
  throw ScenarioError(kExitFailed, where(command) + text);
}

// ---- texts ------------------------------------------------------------------------------------

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string without_ampersand(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      plain += text[++i];
      continue;
    }
    plain += text[i];
  }
  return plain;
}

bool same_label(const std::string& shown, const std::string& wanted) {
  return lower(without_ampersand(shown)) == lower(without_ampersand(wanted));
}

std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace ambrix::sim::runner
