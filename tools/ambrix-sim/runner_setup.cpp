// The runner's setup part: the commands that shape the machine before it is built (the Windows
// version and language, the scheduling seed, the components left out).
#include "runner_parts.h"

namespace ambrix::sim::runner {

void Setup::need_unbuilt(const Command& c) {
  if (stage_.machine) error(c, "`" + c.kind + "` must come before the machine is first used");
}

void Setup::os(const Command& c, const Os& args) {
  need_unbuilt(c);
  stage_.config.windows = args.version;
}

void Setup::language(const Command& c, const Language& args) {
  need_unbuilt(c);
  stage_.config.language = args.language;
}

// A seed given on the command line wins over the scenario's.
void Setup::seed(const Command& c, const Seed& args) {
  need_unbuilt(c);
  if (!stage_.options.seed) stage_.config.seed = args.seed;
}

void Setup::fail(const Command& c, const FailCall& args) {
  need_unbuilt(c);
  if (args.nth == 0) error(c, "calls are counted from 1");
  stage_.config.planned_failures.push_back({args.program, args.call, args.nth});
}

void Setup::without(const Command& c, const Without& args) {
  need_unbuilt(c);
  if (!remove_component(stage_.config, stage_.system_options, stage_.suite_options, args.component))
    not_available(c, missing_component(args.component) + " is not built, so there is nothing to leave out");
}

}  // namespace ambrix::sim::runner
