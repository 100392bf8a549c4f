#include "advapi32/eventlog.h"

#include <cstdio>

#include "advapi32/service_config.h"
#include "machine/registry.h"

namespace ambrix::eventlog {

namespace {

const std::string kEventlogKey = std::string(services::kServicesKey) + "\\Eventlog";

}  // namespace

EventLog& event_log(Machine& machine) { return machine.extension<EventLog>(); }

const char* type_name(WORD type) {
  switch (type) {
    case EVENTLOG_SUCCESS: return "success";
    case EVENTLOG_ERROR_TYPE: return "error";
    case EVENTLOG_WARNING_TYPE: return "warning";
    case EVENTLOG_INFORMATION_TYPE: return "information";
    case EVENTLOG_AUDIT_SUCCESS: return "audit success";
    case EVENTLOG_AUDIT_FAILURE: return "audit failure";
  }
  return "?";
}

EventLog::EventLog(Machine& machine) : machine_(machine) {
  // A process's source handles close with it.
  machine.add_thread_end_observer([this](Thread& thread) {
    if (thread.process().live_threads() != 1) return;
    const Process* process = &thread.process();
    std::erase_if(handles_, [process](const auto& entry) { return entry.second.owner == process; });
  });
}

std::vector<Entry> EventLog::entries_of(const std::string& source) const {
  std::vector<Entry> list;
  for (const Entry& entry : entries_)
    if (services::same_name(entry.source, source)) list.push_back(entry);
  return list;
}

std::vector<Entry> EventLog::entries_in(const std::string& log) const {
  std::vector<Entry> list;
  for (const Entry& entry : entries_)
    if (services::same_name(entry.log, log)) list.push_back(entry);
  return list;
}

std::string EventLog::log_of(const std::string& source) const {
  const RegistryStore& registry = machine_.registry();
  for (const std::string& log : registry.subkey_names(kEventlogKey))
    if (registry.key_exists(kEventlogKey + "\\" + log + "\\" + source)) return log;
  return kApplicationLog;
}

const Entry& EventLog::write(Entry entry) {
  if (entry.log.empty()) entry.log = log_of(entry.source);
  entry.record_number = ++next_record_[entry.log];
  entry.time_ms = machine_.now_ms();
  char line[160];
  snprintf(line, sizeof line, "event log %s #%u: %s %s, id 0x%08X, %zu string(s), %zu data byte(s)",
           entry.log.c_str(), entry.record_number, entry.source.c_str(), type_name(entry.type), entry.event_id,
           entry.strings.size(), entry.data.size());
  machine_.trace_event(line);
  entries_.push_back(std::move(entry));
  return entries_.back();
}

HANDLE EventLog::register_source(const Process& owner, const std::string& source) {
  next_handle_ += 4;
  handles_[next_handle_] = SourceHandle{&owner, source};
  return reinterpret_cast<HANDLE>(next_handle_);
}

const std::string* EventLog::source_of(const Process& owner, HANDLE handle) const {
  auto it = handles_.find(reinterpret_cast<uintptr_t>(handle));
  if (it == handles_.end() || it->second.owner != &owner) return nullptr;
  return &it->second.source;
}

bool EventLog::deregister_source(const Process& owner, HANDLE handle) {
  if (!source_of(owner, handle)) return false;
  handles_.erase(reinterpret_cast<uintptr_t>(handle));
  return true;
}

}  // namespace ambrix::eventlog
