// ambrix-sim: boots a simulated notebook and lets a person act on it.
#include <cstdio>
#include <cstring>
#include <string>

#include "demo.h"

namespace {

void usage(FILE* out) {
  fputs(
      "usage: ambrix-sim COMMAND [ARGS...]\n"
      "  demo                 show the simulated machine at work\n"
      "  run FILE... [--seed N] [--trace OUT] [--quiet]\n"
      "  shell [--seed N]\n"
      "  machine --print\n",
      out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
    usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string command = argv[1];
  if (command == "demo") {
    const int events = ambrix::sim::run_demo();
    const int windows = ambrix::sim::run_windows_demo();
    const int services = ambrix::sim::run_services_demo();
    return events != 0 ? events : windows != 0 ? windows : services;
  }
  if (command == "run" || command == "shell" || command == "machine") {
    fprintf(stderr, "ambrix-sim: '%s' is not available yet: the scenario runner has not been built\n",
            command.c_str());
    return 2;
  }
  fprintf(stderr, "ambrix-sim: unknown command '%s'\n", command.c_str());
  usage(stderr);
  return 2;
}
