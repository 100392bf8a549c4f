// Exports of the machine's state in the formats Windows' own tools write, so that a scenario can
// hand a registry key, an event log or the trace to a program that reads the real thing.
//
//   registry_export_reg   a key and its subtree as regedit's export writes it (.reg)
//   registry_save_hive    a key and its subtree as a registry hive file, as RegSaveKey writes it
//   eventlog_export_evt   entries of the event log as an XP/2003 event log file (.evt)
//   trace_to_jsonl        the trace as JSON Lines, one object a line
//
// None of them throws: a failure is returned (an empty string or false) with a one-line reason in
// *error when `error` is not null. They read the machine only from the driver side: no simulated
// thread is needed and nothing in the machine changes. The same machine state gives the same
// bytes, so the files can be compared with expected ones.
//
// Strings in the machine are in its ANSI code page, which is UTF-8. Where a format holds UTF-16
// (the .reg file of version 5.00, a hive's string values, an .evt record's names and strings)
// they are converted; a byte that is not UTF-8 becomes U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "advapi32/eventlog.h"
#include "machine/registry.h"
#include "machine/trace.h"

namespace ambrix::sim {

// ---- registry ------------------------------------------------------------------------------------

enum class RegFormat {
  regedit5,  // "Windows Registry Editor Version 5.00": UTF-16LE with a byte order mark
  regedit4,  // "REGEDIT4": the ANSI code page
};

// The .reg text of the key at `key_path` and of every key below it, with CRLF line ends, exactly
// as regedit exports it: the first line, an empty line, then for each key (the key itself first,
// then depth first, subkeys in the registry's order) its `[HKEY_...\path]` line, its values in
// the order they were set, and an empty line. Values read
//   "name"="text"            REG_SZ (up to its first NUL; `\` and `"` escaped, in names too)
//   @=...                    the default value
//   "name"=dword:0000000a    a REG_DWORD of 4 bytes (of any other size: hex(4):)
//   "name"=hex:01,02         REG_BINARY; hex(2): REG_EXPAND_SZ, hex(7): REG_MULTI_SZ,
//                            hex(b): REG_QWORD, hex(N): any other type N (lower-case hex)
// A hex list is cut before it passes 80 columns: the line ends in `,\` and the next one starts
// with two spaces. The string types' bytes in hex(2) and hex(7) are UTF-16LE in version 5.00
// and the stored ANSI bytes in REGEDIT4.
// `key_path` is a driver path as the runner writes them: HKLM (HKEY_LOCAL_MACHINE), HKU
// (HKEY_USERS), HKCR (HKEY_CLASSES_ROOT) or HKCC (HKEY_CURRENT_CONFIG), then the subkeys; key
// lines spell the root in full and the subkeys as they were created. HKEY_CURRENT_USER has no
// meaning without a calling thread: name the user's hive as HKU\<sid>. The whole file is
// returned as bytes (for version 5.00, starting with FF FE); an unknown key returns "".
// Keys may nest any depth: the walk keeps its own stack.
std::string registry_export_reg(const RegistryStore& store, const std::string& key_path, RegFormat format,
                                std::string* error);

// Writes the key at `key_path` and its subtree to `file` as a registry hive (regf, version 1.3,
// the XP layout): the key becomes the hive's root, keeping its name. Each value keeps its name,
// type and bytes; only the string types (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) are turned from the
// machine's ANSI bytes into UTF-16LE, as Windows holds them in a hive. Every key of the file
// carries the exported key's security descriptor (owner and DACL, generic rights mapped to the
// key's own) and the time 2007-01-01 00:00:00 UTC. An existing file is replaced; on failure
// no file is left behind.
bool registry_save_hive(const RegistryStore& store, const std::string& key_path, const std::string& file,
                        std::string* error);

// ---- event log -----------------------------------------------------------------------------------

// Seconds since 1970 of virtual time 0 in exported files: the machine is taken to boot at
// 2007-01-01 00:00:00 UTC, so that a record's time is this plus its virtual ms / 1000.
inline constexpr uint32_t kExportBootEpoch = 1167609600;
// The computer name in exported event records (the machine has no name of its own yet).
inline constexpr const char* kExportComputerName = "AMBRIX-XP";

// Writes the entries of one source (compared without case), or of every source when
// `source_or_all` is "" or "*", to `file` as an event log file of Windows XP/2003: the 0x30-byte
// header, one record per entry in the order written, and the end-of-file record. The file is one
// log of its own, so its records are numbered from 1 in that order (a log's own numbers start
// again in each log); the header says the file was closed cleanly. An empty selection writes a
// valid empty log. On failure no file is left behind.
bool eventlog_export_evt(const eventlog::EventLog& log, const std::string& source_or_all, const std::string& file,
                         std::string* error);

// ---- trace ---------------------------------------------------------------------------------------

// The trace as JSON Lines: for each line one object and a "\n",
//   {"t_ms":1500,"session":0,"process":12,"thread":16,"image":"QXESRV3.exe","text":"..."}
// read from the stamp the machine puts on each line ("<ms>ms s<session> p<pid> <image> t<tid> "),
// or, for the driver's own lines ("<ms>ms driver "), with session, process and thread null and no
// image. A line without a stamp keeps all of it as text, with t_ms null too. Strings escape `"`,
// `\` and the control characters (as \u00XX); UTF-8 passes through, a byte that is not UTF-8
// becomes \ufffd.
std::string trace_to_jsonl(const Trace& trace);
// The trace in the Trace Event format that timeline viewers (Perfetto, the browsers' tracing pages)
// open: a track for each simulated thread, grouped under its process, which is named
// "s<session> p<pid> <image>" and sorted by session; every line an instant event on its thread's
// track (the driver's on a track of its own, pid 0); each wait a span ("wait", or "send" for a
// SendMessage waiting for its reply) when the trace kept spans (Trace::set_keep_spans); and each
// dock operation of the dock service, from its "QXESRV3 Dock Event" made to that event set, a
// span ("dock") around the waits it made. Times are microseconds of virtual time.
std::string trace_to_chrome(const Trace& trace);
// `text` as a JSON string, quotes included, escaped as above.
std::string json_string(std::string_view text);

// ---- shared by the exports -----------------------------------------------------------------------

// The length of the valid UTF-8 sequence at `at` (1 to 4), or 0 when the byte there starts none.
size_t export_utf8_sequence(std::string_view text, size_t at);
// UTF-16LE bytes of UTF-8 text (no terminator added).
std::string export_utf16le(std::string_view utf8);

// The key a driver path names (the roots as for registry_export_reg), with its path as a .reg
// key line spells it: "HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrix". A null key, with *error set,
// when there is none.
struct ExportKey {
  RegistryKeyPtr key;
  std::string path;
};
ExportKey find_export_key(const RegistryStore& store, const std::string& key_path, std::string* error);

}  // namespace ambrix::sim
