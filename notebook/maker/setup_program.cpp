// The setup program: installation, removal, or a list of the uninstall helper's exports called in
// order.
#include "maker/setup_program.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "machine/api.h"
#include "maker/setup_internal.h"

namespace ambrix::notebook {

namespace setup {

bool has(const InstallChoice& choice, const char* feature) {
  return std::find(choice.features.begin(), choice.features.end(), feature) != choice.features.end();
}

void trace(const std::string& text) { current_machine().trace_event("setup: " + text); }

std::string machine_subkey(const char* driver_path) {
  const char* after = std::strchr(driver_path, '\\');
  return after ? after + 1 : "";
}

HMODULE load_uninstall_helper(const std::string& dll) {
  HMODULE helper = LoadLibraryA(dll.c_str());
  if (!helper) trace("cannot load " + dll + ", error " + std::to_string(GetLastError()));
  return helper;
}

}  // namespace setup

namespace {

using setup::kFailed;
using setup::trace;

using NoArguments = LONG(WINAPI*)(void);
using ThreeWords = LONG(WINAPI*)(DWORD, DWORD, DWORD);
using OneText = LONG(WINAPI*)(LPCSTR);
using TwoTexts = LONG(WINAPI*)(LPCSTR, LPCSTR);

enum class Shape { three_words, no_arguments, one_text, two_texts };

struct CallKind {
  const char* name;
  Shape shape;
};

constexpr CallKind kCalls[] = {
    {"UninstInitialize", Shape::three_words},      {"UninstUnInitialize", Shape::three_words},
    {"UninstallService", Shape::one_text},         {"RemoveProgram", Shape::no_arguments},
    {"QXEStartModule", Shape::one_text},           {"LoadAndStartDeviceDriver", Shape::two_texts},
    {"LoadDeviceDriver", Shape::two_texts},        {"UnloadDeviceDriver", Shape::one_text},
};

int argument_count(Shape shape) {
  switch (shape) {
    case Shape::one_text: return 1;
    case Shape::two_texts: return 2;
    default: return 0;
  }
}

struct Call {
  const CallKind* kind = nullptr;
  std::vector<std::string> arguments;
};

enum class Mode { calls, install, remove };

struct Plan {
  std::string dll = kUninstallHelperName;
  Mode mode = Mode::calls;
  std::vector<Call> calls;
  setup::InstallChoice choice;  // install, remove (only `upgrade`)
};

// Splits a command line into tokens; double quotes group blanks into a token and are dropped.
// Stops before a token that starts with "-c".
std::vector<std::string> tokens_of(const char* line) {
  std::vector<std::string> tokens;
  const char* at = line;
  for (;;) {
    while (*at == ' ' || *at == '\t') ++at;
    if (!*at || std::strncmp(at, "-c", 2) == 0) return tokens;
    std::string token;
    bool quoted = false;
    for (; *at && (quoted || (*at != ' ' && *at != '\t')); ++at) {
      if (*at == '"')
        quoted = !quoted;
      else
        token += *at;
    }
    tokens.push_back(std::move(token));
  }
}

const CallKind* find_call(const std::string& name) {
  for (const CallKind& kind : kCalls)
    if (name == kind.name) return &kind;
  return nullptr;
}

bool known_feature(const std::string& name) {
  return std::any_of(std::begin(kFeatures), std::end(kFeatures), [&](const char* f) { return name == f; });
}

// "/upgrade", "/preinstall" (installation only) and "/without FEATURE" (installation only).
bool parse_option(const std::vector<std::string>& tokens, size_t& i, Plan& plan, std::vector<std::string>& left_out) {
  if (tokens[i] == "/upgrade") {
    plan.choice.upgrade = true;
  } else if (tokens[i] == "/preinstall" && plan.mode == Mode::install) {
    plan.choice.preinstall = true;
  } else if (tokens[i] == "/without" && plan.mode == Mode::install && i + 1 < tokens.size() &&
             known_feature(tokens[i + 1])) {
    left_out.push_back(tokens[++i]);
  } else {
    return false;
  }
  ++i;
  return true;
}

std::optional<Plan> parse(const char* line) {
  Plan plan;
  const std::vector<std::string> tokens = tokens_of(line);
  std::vector<std::string> left_out;
  for (size_t i = 0; i < tokens.size();) {
    if (tokens[i] == "/dll" && i + 1 < tokens.size()) {
      plan.dll = tokens[i + 1];
      i += 2;
      continue;
    }
    if ((tokens[i] == "/install" || tokens[i] == "/remove") && plan.mode == Mode::calls && plan.calls.empty()) {
      plan.mode = tokens[i] == "/install" ? Mode::install : Mode::remove;
      ++i;
      continue;
    }
    if (plan.mode != Mode::calls) {
      if (!parse_option(tokens, i, plan, left_out)) return std::nullopt;
      continue;
    }
    Call call;
    call.kind = find_call(tokens[i]);
    if (!call.kind) return std::nullopt;
    const size_t count = static_cast<size_t>(argument_count(call.kind->shape));
    if (i + 1 + count > tokens.size()) return std::nullopt;
    call.arguments.assign(tokens.begin() + static_cast<std::ptrdiff_t>(i + 1),
                          tokens.begin() + static_cast<std::ptrdiff_t>(i + 1 + count));
    plan.calls.push_back(std::move(call));
    i += 1 + count;
  }
  for (const char* feature : kFeatures)
    if (std::find(left_out.begin(), left_out.end(), feature) == left_out.end()) plan.choice.features.push_back(feature);
  return plan;
}

LONG invoke(FARPROC address, const Call& call) {
  const std::vector<std::string>& args = call.arguments;
  switch (call.kind->shape) {
    case Shape::three_words: return reinterpret_cast<ThreeWords>(address)(0, 0, 0);
    case Shape::no_arguments: return reinterpret_cast<NoArguments>(address)();
    case Shape::one_text: return reinterpret_cast<OneText>(address)(args[0].c_str());
    case Shape::two_texts: return reinterpret_cast<TwoTexts>(address)(args[0].c_str(), args[1].c_str());
  }
  return kFailed;
}

int run_calls(const Plan& plan) {
  HMODULE dll = setup::load_uninstall_helper(plan.dll);
  if (!dll) return kFailed;
  LONG result = 0;
  for (const Call& call : plan.calls) {
    const FARPROC address = GetProcAddress(dll, call.kind->name);
    if (!address) {
      trace(std::string(call.kind->name) + " is missing");
      result = kFailed;
      break;
    }
    result = invoke(address, call);
    trace(std::string(call.kind->name) + " returned " + std::to_string(result));
  }
  FreeLibrary(dll);
  return static_cast<int>(result);
}

int setup_main(LPSTR arguments) {
  const std::optional<Plan> plan = parse(arguments);
  if (!plan) {
    trace("command line not understood");
    return kFailed;
  }
  switch (plan->mode) {
    case Mode::install: return setup::install(plan->choice, plan->dll);
    case Mode::remove: return setup::remove(plan->choice.upgrade, plan->dll);
    case Mode::calls: break;
  }
  return run_calls(*plan);
}

std::string quoted(const std::string& token) {
  return token.empty() || token.find_first_of(" \t") != std::string::npos ? "\"" + token + "\"" : token;
}

}  // namespace

std::string setup_command_line(const std::vector<std::string>& calls, const std::string& setup_file,
                               const std::string& dll) {
  std::string line = "\"" + std::string(kSetupProgramPath) + "\"";
  if (!dll.empty()) line += " /dll " + quoted(dll);
  for (const std::string& token : calls) line += " " + quoted(token);
  return line + " -c\"" + setup_file + "\"";
}

Image setup_program_image() {
  Image image;
  image.path = kSetupProgramPath;
  image.win_main = [](HINSTANCE, LPSTR arguments, int) { return setup_main(arguments); };
  return image;
}

}  // namespace ambrix::notebook
