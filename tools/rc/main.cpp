// ambrix-rc: compiles a resource script into a C++ source file with a ResourceTable.
//
//   ambrix-rc --symbol NAME [-I DIR]... [--depfile FILE] -o OUT.cpp SCRIPT.rc
//
// -I names a directory of system headers (the machine's platform/include). The depfile lists the
// script, what it includes and the icon and bitmap files, in the form build tools read. Errors go
// to stderr as "file:line: reason". The exit status is 2 when the command line or the script is at
// fault (a usage error, a script that cannot be read or does not compile) and 1 when the output
// cannot be written.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "compiler.h"
#include "emitter.h"

namespace {

struct Arguments {
  std::string symbol;
  std::string output;
  std::string depfile;
  std::string script;
  std::vector<std::filesystem::path> include_dirs;
};

int usage(const std::string& problem) {
  std::cerr << "ambrix-rc: " << problem << "\n"
            << "usage: ambrix-rc --symbol NAME [-I DIR]... [--depfile FILE] -o OUT.cpp SCRIPT.rc\n";
  return 2;
}

bool parse_arguments(int argc, char** argv, Arguments& args, std::string& problem) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if ((arg == "--symbol" || arg == "-o" || arg == "-I" || arg == "--depfile") && !has_value) {
      problem = arg + " needs a value";
      return false;
    }
    if (arg == "--symbol") args.symbol = argv[++i];
    else if (arg == "-o") args.output = argv[++i];
    else if (arg == "--depfile") args.depfile = argv[++i];
    else if (arg == "-I") args.include_dirs.emplace_back(argv[++i]);
    else if (arg.rfind("-I", 0) == 0) args.include_dirs.emplace_back(arg.substr(2));
    else if (!arg.empty() && arg[0] == '-') { problem = "unknown option " + arg; return false; }
    else if (args.script.empty()) args.script = arg;
    else { problem = "more than one script"; return false; }
  }
  if (args.script.empty() || args.output.empty() || args.symbol.empty()) problem = "a script, -o and --symbol are needed";
  else if (!ambrix::rc::valid_symbol(args.symbol)) problem = "'" + args.symbol + "' is not a C++ name";
  return problem.empty();
}

// Make's rule syntax: spaces in names are escaped.
std::string escape_for_depfile(const std::string& path) {
  std::string out;
  for (const char c : path) {
    if (c == ' ' || c == '#') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  std::string problem;
  if (!parse_arguments(argc, argv, args, problem)) return usage(problem);
  ambrix::rc::CompileOptions options;
  options.system_include_dirs = args.include_dirs;
  const ambrix::rc::CompileResult result = ambrix::rc::compile_script(args.script, options);
  if (!result.script) {
    std::cerr << result.error << "\n";
    return 2;
  }
  if (!write_file(args.output, ambrix::rc::emit_table(*result.script, args.symbol, args.script))) {
    std::cerr << "ambrix-rc: cannot write " << args.output << "\n";
    return 1;
  }
  if (!args.depfile.empty()) {
    std::string rule = escape_for_depfile(args.output) + ":";
    for (const std::string& file : result.dependencies)
      rule += " " + escape_for_depfile(std::filesystem::absolute(file).lexically_normal().string());
    if (!write_file(args.depfile, rule + "\n")) {
      std::cerr << "ambrix-rc: cannot write " << args.depfile << "\n";
      return 1;
    }
  }
  return 0;
}
