// The runner's programs part: starting a program of the machine as a user or the system, the
// product's setup program, and the service control manager's requests to a service, whose answer
// is printed.
#include "maker/setup_program.h"
#include "runner_lookup.h"
#include "winlogon/session_manager.h"
#include "runner_parts.h"

namespace ambrix::sim::runner {

namespace {

std::string program_names(Machine& m) {
  std::vector<std::string> names;
  for (const char* file : {"msg.exe", "QXESRV3.exe"})
    if (m.resolve_image(file, kSuiteFolder, ".exe")) names.push_back(file);
  return names.empty() ? "no programs" : listed(names);
}

std::string error_name(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS: return "done";
    case ERROR_SERVICE_ALREADY_RUNNING: return "refused: already running (ERROR_SERVICE_ALREADY_RUNNING)";
    case ERROR_SERVICE_NOT_ACTIVE: return "refused: not running (ERROR_SERVICE_NOT_ACTIVE)";
    case ERROR_SERVICE_CANNOT_ACCEPT_CTRL:
      return "refused: cannot accept the control now (ERROR_SERVICE_CANNOT_ACCEPT_CTRL)";
    case ERROR_INVALID_SERVICE_CONTROL: return "refused: the service does not take it (ERROR_INVALID_SERVICE_CONTROL)";
    case ERROR_SERVICE_REQUEST_TIMEOUT: return "no answer in time (ERROR_SERVICE_REQUEST_TIMEOUT)";
    case ERROR_SERVICE_DISABLED: return "refused: disabled (ERROR_SERVICE_DISABLED)";
    default: return "failed with error " + std::to_string(code);
  }
}

}  // namespace

// Who runs a program, and in which session: without `as`, the console's user in the console
// session (the first administrator in session 0 while nobody is logged on there); `as USER` the
// user, in their session when they have one; `as system` LocalSystem.
Programs::RunsAs Programs::runs_as(const Command& c, Machine& m, const RunProgram& args) {
  if (!args.account) {
    if (const Account* at_console = stage_.console_user()) return {stage_.console(), at_console->name};
    return {0, first_administrator(m)};
  }
  RunsAs runs{stage_.console(), *args.account};
  if (runs.account.empty()) return runs;
  need_user(c, m, runs.account);
  const DWORD own = session_manager(m).session_of(runs.account);
  runs.session = own != kNoSession ? own : 0;
  return runs;
}

void Programs::run(const Command& c, const RunProgram& args) {
  Machine& m = stage_.need_running(c);
  const RunsAs runs = runs_as(c, m, args);
  ProcessStart start;
  start.command_line = args.command_line;
  start.search_directory = kSuiteFolder;
  start.session_id = args.session.value_or(runs.session);
  if (!runs.account.empty()) start.account = m.find_account(runs.account);
  const ProcessStartResult result = m.start_process(start);
  if (!result.process) not_started(c, m, args.command_line, result.error);
  m.settle();
}

// The setup's command line as the product's own programs start it, the setup file named by -c.
// The scenario goes on while the setup runs; `expect setup` asks about it.
void Programs::setup(const Command& c, const RunSetup& args) {
  Machine& m = stage_.need_running(c);
  const LoggedOn user = need_logged_on(stage_, c, args.account);
  std::vector<std::string> tokens = {args.mode == SetupMode::install ? "/install" : "/remove"};
  if (args.upgrade) tokens.push_back("/upgrade");
  for (const std::string& feature : args.without) {
    tokens.push_back("/without");
    tokens.push_back(feature);
  }
  ProcessStart start;
  start.command_line = notebook::setup_command_line(tokens);
  start.session_id = user.session;
  start.account = user.account;
  const ProcessStartResult result = m.start_process(start);
  if (!result.process && (result.error == ERROR_FILE_NOT_FOUND || result.error == ERROR_PATH_NOT_FOUND))
    error(c, std::string("the setup program ") + notebook::kSetupProgramPath + " is not on this machine");
  if (!result.process) error(c, "the setup program could not start: error " + std::to_string(result.error));
  stage_.setup_process = result.process->id();
  stage_.print(stage_.stamp(m.now_ms()) + "   setup started as " + user.account->name + " in session " +
               std::to_string(user.session) + ": " + start.command_line);
  m.settle();
}

void Programs::not_started(const Command& c, Machine& m, const std::string& command_line, DWORD why) {
  if (why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND)
    error(c, "no such program on this machine (it has: " + program_names(m) + ")");
  error(c, "the program could not start: error " + std::to_string(why));
}

// The request is sent and answered as the service control manager does it; a driver is stopped
// at once.
void Programs::service(const Command& c, const ServiceRequest& args) {
  Machine& m = stage_.need_running(c);
  const services::ServicePtr service = need_service(c, m, args.service);
  services::RequestPtr request;
  DWORD result = ask(m, service, args.verb, request);
  if (request) {
    screen_.run_watching(m, [&] { return !request->pending(); }, kRequestLimitMs);
    result = request->pending() ? ERROR_SERVICE_REQUEST_TIMEOUT : request->result;
  }
  stage_.print("              service " + std::string(word_of(kServiceVerbs, args.verb)) + " " +
               service->config.name + ": " + error_name(result));
}

// Sends the request: the refusal, or ERROR_SUCCESS with the request to wait for in `request`
// (none when a driver was stopped at once).
DWORD Programs::ask(Machine& m, const services::ServicePtr& service, ServiceVerb verb, services::RequestPtr& request) {
  auto& manager = m.extension<services::ServiceControlManager>();
  if (verb == ServiceVerb::start) return manager.start(service, {}, &request);
  const DWORD control = verb == ServiceVerb::stop ? SERVICE_CONTROL_STOP : SERVICE_CONTROL_INTERROGATE;
  if (services::is_driver(service->config.type) && control == SERVICE_CONTROL_STOP && !service->stopped()) {
    manager.stop_driver(service);
    return ERROR_SUCCESS;
  }
  const DWORD refusal = manager.control_refusal(*service, control);
  if (refusal == ERROR_SUCCESS) request = manager.send(service, control);
  return refusal;
}

}  // namespace ambrix::sim::runner
