// The runner's exports to the host: a registry key as regedit exports it or as a hive file, a
// file of the machine, and the event log as an XP event log file. Each names the host's file it
// wrote, or ends the scenario with status 2 saying why it could not.
#include <fstream>

#include "advapi32/eventlog.h"
#include "machine/filesystem.h"
#include "runner_parts.h"
#include "sim_export.h"

namespace ambrix::sim::runner {

namespace {

// Writes `bytes` to the host's file; false when it cannot.
bool write_host_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return out.good();
}

}  // namespace

void Looks::export_registry(const Command& c, const RegistryExport& args) {
  std::string why;
  const std::string bytes = registry_export_reg(stage_.need_machine().registry(), args.key,
                                                args.regedit4 ? RegFormat::regedit4 : RegFormat::regedit5, &why);
  if (bytes.empty()) error(c, why);
  if (!write_host_file(args.host_path, bytes)) error(c, "cannot write " + quote(args.host_path));
  stage_.print("              written to " + args.host_path);
}

void Looks::save_registry(const Command& c, const RegistrySave& args) {
  std::string why;
  if (!registry_save_hive(stage_.need_machine().registry(), args.key, args.host_path, &why)) error(c, why);
  stage_.print("              written to " + args.host_path);
}

void Looks::export_file(const Command& c, const FileExport& args) {
  const auto bytes = stage_.need_machine().files().read_file(args.path);
  if (!bytes) error(c, "no file " + quote(args.path) + " on the machine");
  if (!write_host_file(args.host_path, *bytes)) error(c, "cannot write the host's file " + quote(args.host_path));
}

void Looks::export_event_log(const Command& c, const EventLogExport& args) {
  std::string why;
  const eventlog::EventLog& log = eventlog::event_log(stage_.need_machine());
  if (!eventlog_export_evt(log, lower(args.source) == "all" ? "" : args.source, args.host_path, &why)) error(c, why);
  stage_.print("              written to " + args.host_path);
}

}  // namespace ambrix::sim::runner
