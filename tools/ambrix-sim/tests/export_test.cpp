// The exports: .reg text compared with what regedit writes, hives and .evt files read back by
// tools that read the real formats (skipped where those tools are not installed), the .evt
// layout checked field by field, and the trace's JSON Lines.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "sim_export.h"
#include "utf.h"
#include "xp_machine.h"

namespace ambrix::sim {
namespace {

using namespace std::string_literals;

constexpr DWORD kRegQword = 11;

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// UTF-16LE (after a byte order mark) back to UTF-8, to compare version 5.00 files as text.
std::string utf16_file_text(const std::string& file) {
  EXPECT_EQ("\xFF\xFE", file.substr(0, 2)) << "a version 5.00 file starts with a byte order mark";
  std::u16string units;
  for (size_t at = 2; at + 1 < file.size(); at += 2)
    units += static_cast<char16_t>(static_cast<uint8_t>(file[at]) | static_cast<uint8_t>(file[at + 1]) << 8);
  return text::utf16_to_utf8(units);
}

std::string temp_file(const std::string& extension) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return ::testing::TempDir() + "ambrix_export_" + test->test_suite_name() + "_" + test->name() + extension;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool have_tool(const std::string& name) { return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0; }

// What a command prints on its standard output, and its exit status.
std::string run_tool(const std::string& command, int* status) {
  struct Closer {
    int* status;
    void operator()(FILE* pipe) const { *status = pclose(pipe); }
  };
  std::string out;
  {
    std::unique_ptr<FILE, Closer> pipe(popen(command.c_str(), "r"), Closer{status});
    if (!pipe) return out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
  }
  return out;
}

uint32_t dword_at(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes.at(at + i));
  return value;
}
uint16_t word_at(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(at)) | static_cast<uint8_t>(bytes.at(at + 1)) << 8);
}

// ---- .reg ----------------------------------------------------------------------------------------

struct ValueCase {
  const char* name;
  DWORD type;
  std::vector<uint8_t> data;
  const char* line5;  // in a version 5.00 file
  const char* line4;  // in a REGEDIT4 file; null: as in 5.00
};

std::vector<uint8_t> counting_bytes(size_t count) {
  std::vector<uint8_t> data(count);
  for (size_t i = 0; i < count; ++i) data[i] = static_cast<uint8_t>(i);
  return data;
}

const std::vector<ValueCase>& value_cases() {
  using namespace std::string_view_literals;
  static const std::vector<ValueCase> cases = {
      {"", REG_SZ, bytes_of("default\0"sv), R"(@="default")", nullptr},
      {R"(Path "x")", REG_SZ, bytes_of("C:\\Program Files\\\"q\"\0"sv), R"("Path \"x\""="C:\\Program Files\\\"q\"")",
       nullptr},
      {"Empty", REG_SZ, {}, R"("Empty"="")", nullptr},
      {"名前", REG_SZ, bytes_of("ドック\0"sv), R"("名前"="ドック")", nullptr},
      {"Count", REG_DWORD, {10, 0, 0, 0}, R"("Count"=dword:0000000a)", nullptr},
      {"Short", REG_DWORD, {1, 2}, R"("Short"=hex(4):01,02)", nullptr},
      {"Blob", REG_BINARY, {}, R"("Blob"=hex:)", nullptr},
      // 18 bytes after this name reach column 77, then 25 bytes a line.
      {"DigitalProductId", REG_BINARY, counting_bytes(44),
       "\"DigitalProductId\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,\\\r\n"
       "  12,13,14,15,16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,\\\r\n"
       "  2b",
       nullptr},
      // Twice the bytes in UTF-16LE: only the 5.00 line is long enough to wrap.
      {"Root", REG_EXPAND_SZ, bytes_of("%SystemRoot%\0"sv),
       "\"Root\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,\\\r\n"
       "  00,25,00,00,00",
       R"("Root"=hex(2):25,53,79,73,74,65,6d,52,6f,6f,74,25,00)"},
      {"List", REG_MULTI_SZ, bytes_of("a\0b\0\0"sv), R"("List"=hex(7):61,00,00,00,62,00,00,00,00,00)",
       R"("List"=hex(7):61,00,62,00,00)"},
      {"Big", kRegQword, {1, 0, 0, 0, 0, 0, 0, 0}, R"("Big"=hex(b):01,00,00,00,00,00,00,00)", nullptr},
      {"Nothing", REG_NONE, {}, R"("Nothing"=hex(0):)", nullptr},
      {"Custom", 0x12, {0xFF}, R"("Custom"=hex(12):ff)", nullptr},
  };
  return cases;
}

class ExportTest : public ::testing::Test {
 protected:
  RegistryStore& registry() { return machine.registry(); }

  void set_all_types(const std::string& key) {
    for (const ValueCase& c : value_cases()) registry().set_value(key, c.name, c.type, c.data);
  }

  XpMachine machine;
};

TEST_F(ExportTest, RegValueLinesAsRegeditWritesThem) {
  set_all_types("HKLM\\SOFTWARE\\Ambrix");
  std::string expected5 = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrix]\r\n";
  std::string expected4 = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrix]\r\n";
  for (const ValueCase& c : value_cases()) {
    expected5 += std::string(c.line5) + "\r\n";
    expected4 += std::string(c.line4 ? c.line4 : c.line5) + "\r\n";
  }
  std::string error;
  EXPECT_EQ(expected5 + "\r\n",
            utf16_file_text(registry_export_reg(registry(), "HKLM\\SOFTWARE\\Ambrix", RegFormat::regedit5, &error)));
  EXPECT_EQ(expected4 + "\r\n", registry_export_reg(registry(), "HKLM\\SOFTWARE\\Ambrix", RegFormat::regedit4, &error));
  EXPECT_EQ("", error);
}

TEST_F(ExportTest, RegTreeIsDepthFirstInRegistryOrderWithStoredNames) {
  for (const char* key : {"gamma", "Beta", "alpha\\Deep"}) registry().create_key("HKLM\\SOFTWARE\\Ambrix\\" + std::string(key));
  registry().set_dword("HKLM\\SOFTWARE\\Ambrix\\alpha\\Deep", "V", 1);
  std::string error;
  EXPECT_EQ("REGEDIT4\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrix]\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrix\\alpha]\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrix\\alpha\\Deep]\r\n\"V\"=dword:00000001\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrix\\Beta]\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrix\\gamma]\r\n\r\n",
            registry_export_reg(registry(), "hkey_local_machine\\software\\AMBRIX\\", RegFormat::regedit4, &error));

  registry().create_key("HKCR\\.dock");
  const struct {
    const char* path;
    const char* first_key;
  } roots[] = {
      {"HKU\\S-1-5-18", "[HKEY_USERS\\S-1-5-18]"},
      {"HKCR\\.DOCK", "[HKEY_CLASSES_ROOT\\.dock]"},
      {"HKCC", "[HKEY_CURRENT_CONFIG]"},
      {"HKLM", "[HKEY_LOCAL_MACHINE]"},
  };
  for (const auto& root : roots) {
    const std::string text = registry_export_reg(registry(), root.path, RegFormat::regedit4, &error);
    EXPECT_EQ(std::string("REGEDIT4\r\n\r\n") + root.first_key + "\r\n", text.substr(0, text.find("\r\n", 12) + 2))
        << root.path;
  }
}

TEST_F(ExportTest, RegAndHiveReportWhatTheyCannotDo) {
  const struct {
    const char* path;
    const char* error;
  } cases[] = {
      {"HKLM\\SOFTWARE\\Nope", "no registry key HKLM\\SOFTWARE\\Nope"},
      {"HKXX\\SOFTWARE", "unknown registry root"},
      {"", "unknown registry root"},
      {"HKCU\\Software", "name it as HKU\\<sid>"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ("", registry_export_reg(registry(), c.path, RegFormat::regedit5, &error)) << c.path;
    EXPECT_NE(std::string::npos, error.find(c.error)) << c.path << ": " << error;
    error.clear();
    EXPECT_FALSE(registry_save_hive(registry(), c.path, temp_file(".hiv"), &error)) << c.path;
    EXPECT_NE(std::string::npos, error.find(c.error)) << c.path << ": " << error;
  }
  EXPECT_EQ("", registry_export_reg(registry(), "HKLM\\Nope", RegFormat::regedit4, nullptr)) << "no error wanted";
  std::string error;
  EXPECT_FALSE(registry_save_hive(registry(), "HKLM\\SOFTWARE", "/nonexistent-folder/x.hiv", &error));
  EXPECT_NE(std::string::npos, error.find("cannot write /nonexistent-folder/x.hiv")) << error;
}

// The deepest tree the registry holds, 512 levels below HKLM, exports whole.
TEST_F(ExportTest, KeysAsDeepAsTheRegistryHoldsExport) {
  std::string path = "HKLM\\SOFTWARE\\Deep";
  for (size_t depth = 2; depth < kMaxRegistryKeyDepth; ++depth) path += "\\k";
  ASSERT_TRUE(registry().set_dword(path, "Bottom", 7));
  std::string error;
  const std::string text = registry_export_reg(registry(), "HKLM\\SOFTWARE\\Deep", RegFormat::regedit4, &error);
  const std::string last = "[HKEY_LOCAL_MACHINE" + path.substr(4) + "]\r\n\"Bottom\"=dword:00000007\r\n\r\n";
  ASSERT_GE(text.size(), last.size()) << error;
  EXPECT_EQ(last, text.substr(text.size() - last.size()));

  const std::string hive = temp_file(".hiv");
  EXPECT_TRUE(registry_save_hive(registry(), "HKLM\\SOFTWARE\\Deep", hive, &error)) << error;
  std::remove(hive.c_str());
}

// ---- hive ----------------------------------------------------------------------------------------

TEST_F(ExportTest, HiveReadsBackWithHivexregedit) {
  set_all_types("HKLM\\SOFTWARE\\Ambrix");
  registry().set_string("HKLM\\SOFTWARE\\Ambrix\\Beta\\Deep", "Where", "down");
  registry().create_key("HKLM\\SOFTWARE\\Ambrix\\alpha");
  const std::string hive = temp_file(".hiv");
  std::string error;
  ASSERT_TRUE(registry_save_hive(registry(), "HKLM\\SOFTWARE\\Ambrix", hive, &error)) << error;
  EXPECT_EQ("regf", read_file(hive).substr(0, 4));
  if (!have_tool("hivexregedit")) GTEST_SKIP() << "hivexregedit is not installed (Debian: libwin-hivex-perl)";

  int status = -1;
  const std::string text = run_tool("hivexregedit --export --prefix 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrix' '" + hive +
                                        "' '\\'",
                                    &status);
  std::remove(hive.c_str());
  ASSERT_EQ(0, status) << text;
  // hivexregedit shows each value as the hive holds it: the string types in UTF-16LE.
  const char* expected[] = {
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrix\\]\n",
      "@=hex(1):64,00,65,00,66,00,61,00,75,00,6c,00,74,00,00,00\n",
      R"("Path \"x\""=hex(1):43,00,3a,00,5c,00,50,00,72,00,6f,00,67,00,72,00,61,00,6d,00,20,00,46,00,69,00,6c,00,)"
      "65,00,73,00,5c,00,22,00,71,00,22,00,00,00\n",
      "\"Empty\"=hex(1):\n",
      "\"名前\"=hex(1):c9,30,c3,30,af,30,00,00\n",
      "\"Count\"=dword:0000000a\n",
      "\"Short\"=hex(4):01,02\n",
      "\"Blob\"=hex(3):\n",
      "\"DigitalProductId\"=hex(3):00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,18,19,1a,"
      "1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b\n",
      "\"Root\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,00,25,00,00,00\n",
      "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\n",
      "\"Big\"=hex(b):01,00,00,00,00,00,00,00\n",
      "\"Nothing\"=hex(0):\n",
      "\"Custom\"=hex(12):ff\n",
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrix\\alpha]\n\n",
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrix\\Beta\\Deep]\n\"Where\"=hex(1):64,00,6f,00,77,00,6e,00,00,00\n",
  };
  for (const char* line : expected) EXPECT_NE(std::string::npos, text.find(line)) << line << "\nin:\n" << text;
}

// ---- .evt ----------------------------------------------------------------------------------------

class ExportEvtTest : public ExportTest {
 protected:
  void SetUp() override {
    machine.run_for(1500);
    eventlog::Entry first;
    first.source = "QXESWB";
    first.type = EVENTLOG_ERROR_TYPE;
    first.category = 3;
    first.event_id = 0x40070001;
    first.user_sid = Sid::world().binary();
    first.strings = {"Dock \"A\"", "ドック"};
    first.data = {1, 2, 3, 0, 255};
    log().write(first);
    machine.run_for(1250);
    eventlog::Entry second;
    second.source = "Other";
    second.event_id = 7;
    log().write(second);
  }
  eventlog::EventLog& log() { return eventlog::event_log(machine); }
};

TEST_F(ExportEvtTest, HeaderRecordsAndEndRecordHoldTheirFields) {
  const std::string file = temp_file(".evt");
  std::string error;
  ASSERT_TRUE(eventlog_export_evt(log(), "", file, &error)) << error;
  const std::string evt = read_file(file);
  std::remove(file.c_str());

  const std::string source = "Q\0X\0E\0S\0W\0B\0\0\0"s;
  const std::string computer = "A\0M\0B\0R\0I\0X\0-\0X\0P\0\0\0"s;
  const std::vector<uint8_t> world = Sid::world().binary();
  const std::string sid(world.begin(), world.end());
  const std::string strings = "D\0o\0c\0k\0 \0\"\0A\0\"\0\0\0\xC9\x30\xC3\x30\xAF\x30\0\0"s;
  // The first record: its fixed part, the names, the SID from the first DWORD after them, the
  // strings, the data, padding and the length again.
  const uint32_t sid_at = (0x38 + source.size() + computer.size() + 3) & ~3u;
  const uint32_t strings_at = sid_at + static_cast<uint32_t>(sid.size());
  const uint32_t data_at = strings_at + static_cast<uint32_t>(strings.size());
  const uint32_t length = ((data_at + 5 + 3) & ~3u) + 4;
  const uint32_t second_at = 0x30 + length;
  const uint32_t second_length = evt.size() >= second_at + 4 ? dword_at(evt, second_at) : 0;
  const uint32_t end_at = second_at + second_length;
  ASSERT_EQ(end_at + 0x28, evt.size());

  const struct {
    const char* field;
    size_t at;
    uint32_t expected;
  } dwords[] = {
      {"header size", 0x00, 0x30}, {"signature", 0x04, 0x654C664C}, {"major version", 0x08, 1},
      {"minor version", 0x0C, 1}, {"start offset", 0x10, 0x30}, {"end offset", 0x14, end_at},
      {"current record number", 0x18, 3}, {"oldest record number", 0x1C, 1}, {"max size", 0x20, 0x80000},
      {"flags", 0x24, 0}, {"retention", 0x28, 604800}, {"end header size", 0x2C, 0x30},
      {"record length", 0x30, length}, {"record signature", 0x34, 0x654C664C}, {"record number", 0x38, 1},
      {"time generated", 0x3C, kExportBootEpoch + 1}, {"time written", 0x40, kExportBootEpoch + 1},
      {"event id", 0x44, 0x40070001}, {"closing record number", 0x50, 0}, {"string offset", 0x54, strings_at},
      {"SID length", 0x58, static_cast<uint32_t>(sid.size())}, {"SID offset", 0x5C, sid_at},
      {"data length", 0x60, 5}, {"data offset", 0x64, data_at}, {"length at the end", 0x30 + length - 4, length},
      {"second record number", second_at + 8, 2}, {"second time", second_at + 12, kExportBootEpoch + 2},
      {"end record size", end_at, 0x28}, {"end record one", end_at + 4, 0x11111111},
      {"end record four", end_at + 16, 0x44444444}, {"end record begin", end_at + 20, 0x30},
      {"end record end", end_at + 24, end_at}, {"end record current", end_at + 28, 3},
      {"end record oldest", end_at + 32, 1}, {"end record size again", end_at + 36, 0x28},
  };
  for (const auto& d : dwords) EXPECT_EQ(d.expected, dword_at(evt, d.at)) << d.field << " at " << d.at;
  const struct {
    const char* field;
    size_t at;
    uint16_t expected;
  } words[] = {{"event type", 0x48, EVENTLOG_ERROR_TYPE}, {"string count", 0x4A, 2}, {"category", 0x4C, 3}};
  for (const auto& w : words) EXPECT_EQ(w.expected, word_at(evt, w.at)) << w.field;
  EXPECT_EQ(source + computer, evt.substr(0x30 + 0x38, source.size() + computer.size()));
  EXPECT_EQ(sid, evt.substr(0x30 + sid_at, sid.size()));
  EXPECT_EQ(strings, evt.substr(0x30 + strings_at, strings.size()));
  EXPECT_EQ("\x01\x02\x03\x00\xFF"s, evt.substr(0x30 + data_at, 5));
}

TEST_F(ExportEvtTest, SelectionBySourceAndEmptyLogs) {
  const struct {
    const char* selection;
    uint32_t records;
  } cases[] = {{"*", 2}, {"qxeswb", 1}, {"Nobody", 0}};
  for (const auto& c : cases) {
    const std::string file = temp_file(".evt");
    std::string error;
    ASSERT_TRUE(eventlog_export_evt(log(), c.selection, file, &error)) << error;
    const std::string evt = read_file(file);
    std::remove(file.c_str());
    EXPECT_EQ(c.records + 1, dword_at(evt, 0x18)) << c.selection << ": the next record number";
    EXPECT_EQ(c.records ? 1u : 0u, dword_at(evt, 0x1C)) << c.selection << ": the oldest record number";
    EXPECT_EQ(dword_at(evt, 0x14) + 0x28, evt.size()) << c.selection << ": the end record ends the file";
  }
  std::string error;
  EXPECT_FALSE(eventlog_export_evt(log(), "", "/nonexistent-folder/x.evt", &error));
  EXPECT_NE(std::string::npos, error.find("cannot write /nonexistent-folder/x.evt")) << error;
}

TEST_F(ExportEvtTest, EvtexportAndEvtinfoReadTheFile) {
  if (!have_tool("evtexport") || !have_tool("evtinfo")) GTEST_SKIP() << "evtexport and evtinfo are not installed (Debian: libevt-utils)";
  const std::string file = temp_file(".evt");
  std::string error;
  ASSERT_TRUE(eventlog_export_evt(log(), "", file, &error)) << error;
  int status = -1;
  const std::string info = run_tool("evtinfo '" + file + "'", &status);
  EXPECT_EQ(0, status) << info;
  const std::string text = run_tool("evtexport '" + file + "'", &status);
  std::remove(file.c_str());
  ASSERT_EQ(0, status) << text;
  for (const char* line : {"Version\t\t\t\t: 1.1\n", "Number of records\t\t: 2\n", "Number of recovered records\t: 0\n"})
    EXPECT_NE(std::string::npos, info.find(line)) << line << "in:\n" << info;
  const std::string events = text.substr(std::min(text.size(), text.find("Event number")));
  EXPECT_EQ("Event number\t\t\t: 1\n"
            "Creation time\t\t\t: Jan 01, 2007 00:00:01 UTC\n"
            "Written time\t\t\t: Jan 01, 2007 00:00:01 UTC\n"
            "Event type\t\t\t: Error event (1)\n"
            "User security identifier\t: S-1-1-0\n"
            "Computer name\t\t\t: AMBRIX-XP\n"
            "Source name\t\t\t: QXESWB\n"
            "Event category\t\t\t: 3\n"
            "Event identifier\t\t: 0x40070001 (1074200577)\n"
            "Number of strings\t\t: 2\n"
            "String: 1\t\t\t: Dock \"A\"\n"
            "String: 2\t\t\t: ドック\n"
            "\n"
            "Event number\t\t\t: 2\n"
            "Creation time\t\t\t: Jan 01, 2007 00:00:02 UTC\n"
            "Written time\t\t\t: Jan 01, 2007 00:00:02 UTC\n"
            "Event type\t\t\t: Information event (4)\n"
            "Computer name\t\t\t: AMBRIX-XP\n"
            "Source name\t\t\t: Other\n"
            "Event category\t\t\t: 0\n"
            "Event identifier\t\t: 0x00000007 (7)\n"
            "Number of strings\t\t: 0\n"
            "\n",
            events);
}

// ---- trace ---------------------------------------------------------------------------------------

TEST_F(ExportTest, TraceLinesBecomeJsonObjects) {
  machine.run_for(1500);
  machine.trace_event("docked \"A\" at C:\\x\nnext\tドック \x01");
  DWORD thread_id = 0;
  Image image;
  image.path = "C:\\Tools\\Dock Tool.exe";
  image.win_main = [&](HINSTANCE, LPSTR, int) {
    thread_id = GetCurrentThreadId();
    machine.trace_event("from t9 inside");
    return 0;
  };
  ProcessStart start;
  start.command_line = "\"" + machine.register_image(std::move(image)).path + "\"";
  const ProcessPtr process = machine.start_process(start).process;
  ASSERT_TRUE(process);
  ASSERT_TRUE(machine.run_until([&] { return process->exited(); }, 60000));
  machine.trace().add("a line with no stamp \xFF");

  const std::string jsonl = trace_to_jsonl(machine.trace());
  std::vector<std::string> lines;
  std::istringstream in(jsonl);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(machine.trace().lines().size(), lines.size());
  for (const std::string& line : lines) {
    EXPECT_EQ(0u, line.find("{\"t_ms\":")) << line;
    EXPECT_NE(std::string::npos, line.find(",\"text\":\"")) << line;
    EXPECT_EQ("\"}", line.substr(line.size() - 2)) << line;
    EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        << line;
  }
  const auto has = [&](const std::string& wanted) { return std::find(lines.begin(), lines.end(), wanted) != lines.end(); };
  EXPECT_TRUE(has(R"({"t_ms":1500,"session":null,"process":null,"thread":null,)"
                  R"("text":"docked \"A\" at C:\\x\u000anext\u0009ドック \u0001"})"));
  EXPECT_TRUE(has(R"({"t_ms":1500,"session":0,"process":)" + std::to_string(process->id()) + R"(,"thread":)" +
                  std::to_string(thread_id) + R"(,"image":"Dock Tool.exe","text":"from t9 inside"})"))
      << jsonl;
  EXPECT_EQ(R"({"t_ms":null,"session":null,"process":null,"thread":null,"text":"a line with no stamp \ufffd"})",
            lines.back());
}

}  // namespace
}  // namespace ambrix::sim
