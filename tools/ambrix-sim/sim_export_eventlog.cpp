// The event log export: entries written as an event log file of Windows XP/2003 (.evt).
//
// Layout, all little-endian DWORDs unless said:
//   header (0x30)   size, "LfLe", version 1.1, offset of the oldest record, offset of the
//                   end-of-file record, next record number, oldest record number, maximum size,
//                   flags, retention, size again
//   each record     length, "LfLe", record number, time generated, time written, event id, type
//                   (WORD), string count (WORD), category (WORD), reserved (WORD), closing record
//                   number, string offset, SID length, SID offset, data length, data offset
//                   (offsets from the record's start); then the source and computer names in
//                   UTF-16LE with their NULs, padding to a DWORD, the SID, the strings (UTF-16LE,
//                   each with its NUL), the data, padding to a DWORD, and the length again
//   end (0x28)      0x28, 0x11111111, 0x22222222, 0x33333333, 0x44444444, offset of the oldest
//                   record, its own offset, next record number, oldest record number, 0x28
// The file is written compact (no wrapped space after the end record), as a backup of a log is.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "sim_export.h"

namespace ambrix::sim {

namespace {

constexpr uint32_t kSignature = 0x654C664C;  // "LfLe"
constexpr uint32_t kHeaderSize = 0x30;
constexpr uint32_t kEndRecordSize = 0x28;
constexpr uint32_t kRecordFixedSize = 0x38;
// A log's size and retention as XP sets them up: 512 KiB, entries kept 7 days.
constexpr uint32_t kDefaultMaxSize = 0x80000;
constexpr uint32_t kRetentionSeconds = 7 * 24 * 3600;

void set_error(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

void append16(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}
void append32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
}
void pad_to_dword(std::string& out) { out.resize((out.size() + 3) & ~size_t{3}, '\0'); }

std::string utf16z(const std::string& text) { return export_utf16le(text) + std::string(2, '\0'); }

uint32_t seconds_of(VirtualMs ms) { return static_cast<uint32_t>(kExportBootEpoch + ms / 1000); }

std::string record(const eventlog::Entry& entry, uint32_t number) {
  std::string out(kRecordFixedSize, '\0');
  out += utf16z(entry.source) + utf16z(kExportComputerName);
  pad_to_dword(out);
  const auto sid_at = static_cast<uint32_t>(out.size());
  out.append(entry.user_sid.begin(), entry.user_sid.end());
  const auto strings_at = static_cast<uint32_t>(out.size());
  for (const std::string& text : entry.strings) out += utf16z(text);
  const auto data_at = static_cast<uint32_t>(out.size());
  out.append(entry.data.begin(), entry.data.end());
  pad_to_dword(out);
  const auto length = static_cast<uint32_t>(out.size() + 4);
  append32(out, length);

  std::string fixed;
  append32(fixed, length);
  append32(fixed, kSignature);
  append32(fixed, number);
  append32(fixed, seconds_of(entry.time_ms));  // generated
  append32(fixed, seconds_of(entry.time_ms));  // written
  append32(fixed, entry.event_id);
  append16(fixed, entry.type);
  append16(fixed, static_cast<uint16_t>(entry.strings.size()));
  append16(fixed, entry.category);
  append16(fixed, 0);  // reserved flags
  append32(fixed, 0);  // closing record number
  append32(fixed, strings_at);
  append32(fixed, static_cast<uint32_t>(entry.user_sid.size()));
  append32(fixed, sid_at);
  append32(fixed, static_cast<uint32_t>(entry.data.size()));
  append32(fixed, data_at);
  out.replace(0, fixed.size(), fixed);
  return out;
}

struct LogNumbers {
  uint32_t end_at = 0;   // the end-of-file record's offset
  uint32_t next = 0;     // the next record number
  uint32_t oldest = 0;   // 0 for an empty log
};

std::string header(const LogNumbers& numbers, uint32_t file_size) {
  std::string out;
  append32(out, kHeaderSize);
  append32(out, kSignature);
  append32(out, 1);  // version 1.1
  append32(out, 1);
  append32(out, kHeaderSize);  // the oldest record follows the header
  append32(out, numbers.end_at);
  append32(out, numbers.next);
  append32(out, numbers.oldest);
  append32(out, std::max(kDefaultMaxSize, (file_size + 0xFFFF) & ~uint32_t{0xFFFF}));
  append32(out, 0);  // flags: closed cleanly, never wrapped
  append32(out, kRetentionSeconds);
  append32(out, kHeaderSize);
  return out;
}

std::string end_record(const LogNumbers& numbers) {
  std::string out;
  for (const uint32_t word : {kEndRecordSize, 0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u, kHeaderSize,
                              numbers.end_at, numbers.next, numbers.oldest, kEndRecordSize})
    append32(out, word);
  return out;
}

std::string evt_file(const std::vector<eventlog::Entry>& entries) {
  std::string records;
  uint32_t number = 0;
  for (const eventlog::Entry& entry : entries) records += record(entry, ++number);
  LogNumbers numbers;
  numbers.end_at = static_cast<uint32_t>(kHeaderSize + records.size());
  numbers.next = number + 1;
  numbers.oldest = entries.empty() ? 0 : 1;
  const uint32_t file_size = numbers.end_at + kEndRecordSize;
  return header(numbers, file_size) + records + end_record(numbers);
}

bool write_file(const std::string& file, const std::string& bytes, std::string* error) {
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (out) out.close();
    if (out) return true;
  }
  set_error(error, "cannot write " + file + ": " + strerror(errno));
  std::remove(file.c_str());
  return false;
}

}  // namespace

bool eventlog_export_evt(const eventlog::EventLog& log, const std::string& source_or_all, const std::string& file,
                         std::string* error) {
  const bool all = source_or_all.empty() || source_or_all == "*";
  const std::string bytes = evt_file(all ? log.entries() : log.entries_of(source_or_all));
  if (bytes.size() > 0xFFFFFFFFull) {
    set_error(error, "the entries do not fit in an event log file (4 GiB)");
    return false;
  }
  return write_file(file, bytes, error);
}

}  // namespace ambrix::sim
