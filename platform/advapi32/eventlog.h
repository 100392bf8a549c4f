// EventLog: the event logs of one machine (its `extension<eventlog::EventLog>()`).
//
// Entries go to the log their source is registered under
// (HKLM\SYSTEM\CurrentControlSet\Services\Eventlog\<log>\<source>), or to the Application log
// for a source registered nowhere, as Windows does. Each entry keeps every field ReportEvent was
// given (the user SID and the raw data copied), the virtual time, and the process and thread that
// wrote it; record numbers count up per log from 1.
//
// Source handles (RegisterEventSource) belong to the process that opened them and close when it
// ends. The driver side reads entries() at any time it holds the baton.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace ambrix::eventlog {

inline constexpr const char* kApplicationLog = "Application";
inline constexpr const char* kSystemLog = "System";

struct Entry {
  DWORD record_number = 0;  // per log
  std::string log;
  std::string source;
  VirtualMs time_ms = 0;
  DWORD process_id = 0;  // 0 for the system's own entries
  DWORD thread_id = 0;
  WORD type = EVENTLOG_INFORMATION_TYPE;
  WORD category = 0;
  DWORD event_id = 0;
  std::vector<uint8_t> user_sid;  // empty: none
  std::vector<std::string> strings;
  std::vector<uint8_t> data;
};

class EventLog {
 public:
  static constexpr int kExtensionTag = 0;
  explicit EventLog(Machine& machine);

  // Every entry of every log, in the order written.
  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<Entry> entries_of(const std::string& source) const;
  std::vector<Entry> entries_in(const std::string& log) const;

  // Adds an entry; fills in its log, record number and time.
  const Entry& write(Entry entry);
  // The log a source writes to.
  std::string log_of(const std::string& source) const;

  HANDLE register_source(const Process& owner, const std::string& source);
  // The source a handle of `owner` was registered for; null when it is not open.
  const std::string* source_of(const Process& owner, HANDLE handle) const;
  bool deregister_source(const Process& owner, HANDLE handle);

 private:
  struct SourceHandle {
    const Process* owner = nullptr;
    std::string source;
  };

  Machine& machine_;
  std::vector<Entry> entries_;
  std::map<std::string, DWORD> next_record_;
  std::map<uintptr_t, SourceHandle> handles_;
  uintptr_t next_handle_ = 0x00EE0000;
};

EventLog& event_log(Machine& machine);
const char* type_name(WORD type);

}  // namespace ambrix::eventlog
