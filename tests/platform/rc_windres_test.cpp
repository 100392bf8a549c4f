// The test scripts are valid windres input, and windres makes of them what ambrix-rc makes: the
// same strings, dialog templates (styles, ids, positions, fonts), icons and bitmaps, in the same
// languages. Skipped on a machine without windres; GNU windres is held to the scripts being valid
// and to the same strings, icons and bitmaps, llvm's also to every dialog field.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "compiler.h"
#include "user32/resources.h"
#include "utf.h"

namespace rc = ambrix::rc;
namespace fs = std::filesystem;

namespace {

struct Windres {
  std::string path;
  bool llvm = false;  // llvm's windres preprocesses with the host's clang and needs our headers
};

std::optional<std::string> find_in_path(const std::string& name) {
  const char* path_variable = std::getenv("PATH");
  std::stringstream dirs(path_variable ? path_variable : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir) / name;
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

// A windres that can run here: llvm's needs clang to preprocess.
std::optional<Windres> find_windres() {
  std::vector<std::string> names = {"i686-w64-mingw32-windres", "x86_64-w64-mingw32-windres", "windres",
                                    "llvm-windres"};
  for (int version = 25; version >= 11; --version) names.push_back("llvm-windres-" + std::to_string(version));
  for (const std::string& name : names) {
    const bool llvm = name.find("llvm") != std::string::npos;
    if (const std::optional<std::string> path = find_in_path(name); path && (!llvm || find_in_path("clang")))
      return Windres{*path, llvm};
  }
  return std::nullopt;
}

uint16_t u16(const std::vector<uint8_t>& bytes, size_t at) { return bytes.at(at) | (bytes.at(at + 1) << 8); }
uint32_t u32(const std::vector<uint8_t>& bytes, size_t at) { return u16(bytes, at) | (uint32_t(u16(bytes, at + 2)) << 16); }

std::string utf8_of(const std::vector<uint8_t>& bytes, size_t at, size_t units) {
  std::u16string wide;
  for (size_t i = 0; i < units; ++i) wide += static_cast<char16_t>(u16(bytes, at + 2 * i));
  return ambrix::text::utf16_to_utf8(wide);
}

// A type or name field of a .res header: an ordinal as "#n", a name upper-cased.
std::string name_field(const std::vector<uint8_t>& bytes, size_t& at) {
  if (u16(bytes, at) == 0xFFFF) {
    const uint16_t ordinal = u16(bytes, at + 2);
    at += 4;
    return "#" + std::to_string(ordinal);
  }
  size_t units = 0;
  while (u16(bytes, at + 2 * units) != 0) ++units;
  std::string name = utf8_of(bytes, at, units);
  at += 2 * (units + 1);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

struct ResEntry {
  std::string type;
  std::string name;
  uint16_t language = 0;
  std::vector<uint8_t> data;
};

std::vector<ResEntry> read_res(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<ResEntry> entries;
  size_t at = 0;
  while (at + 32 <= bytes.size()) {
    const uint32_t data_size = u32(bytes, at);
    const uint32_t header_size = u32(bytes, at + 4);
    size_t field = at + 8;
    ResEntry entry;
    entry.type = name_field(bytes, field);
    entry.name = name_field(bytes, field);
    entry.language = u16(bytes, at + header_size - 10);
    entry.data.assign(bytes.begin() + at + header_size, bytes.begin() + at + header_size + data_size);
    if (entry.type != "#0") entries.push_back(std::move(entry));
    at = (at + header_size + data_size + 3) & ~size_t(3);
  }
  return entries;
}

std::string name_of(const rc::NameOrOrdinal& name) {
  return name.is_ordinal ? "#" + std::to_string(name.ordinal) : name.text;
}

std::string name_of(const ambrix::NameOrOrdinal& name) {
  if (name.empty()) return "";
  return name.is_ordinal ? "#" + std::to_string(name.ordinal) : name.text;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

void compare_dialog(const rc::Dialog& ours, const ambrix::DialogTemplate& theirs, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(ours.extended, theirs.extended);
  EXPECT_EQ(ours.style, theirs.style) << std::hex << ours.style << " " << theirs.style;
  EXPECT_EQ(ours.ex_style, theirs.ex_style);
  EXPECT_EQ(ours.help_id, theirs.help_id);
  EXPECT_EQ(std::make_tuple(ours.x, ours.y, ours.cx, ours.cy), std::make_tuple(theirs.x, theirs.y, theirs.cx, theirs.cy));
  EXPECT_EQ(ours.caption, theirs.caption);
  EXPECT_EQ(lower(name_of(ours.window_class)), lower(name_of(theirs.window_class)));
  ASSERT_EQ(ours.font.has_value(), theirs.font.has_value());
  if (ours.font) {
    EXPECT_EQ(ours.font->point_size, theirs.font->point_size);
    EXPECT_EQ(ours.font->face, theirs.font->face);
    if (ours.extended) {
      EXPECT_EQ(ours.font->weight, theirs.font->weight);
      EXPECT_EQ(ours.font->italic, theirs.font->italic);
      EXPECT_EQ(ours.font->charset, theirs.font->charset);
    }
  }
  ASSERT_EQ(ours.controls.size(), theirs.controls.size());
  for (size_t i = 0; i < ours.controls.size(); ++i) {
    const rc::Control& a = ours.controls[i];
    const ambrix::DialogControl& b = theirs.controls[i];
    SCOPED_TRACE("control " + std::to_string(i));
    EXPECT_EQ(lower(a.class_name), lower(b.class_name));
    EXPECT_EQ(name_of(a.text), name_of(b.text));
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.style, b.style) << std::hex << a.style << " " << b.style;
    EXPECT_EQ(a.ex_style, b.ex_style);
    EXPECT_EQ(a.help_id, b.help_id);
    EXPECT_EQ(std::make_tuple(a.x, a.y, a.cx, a.cy), std::make_tuple(b.x, b.y, b.cx, b.cy));
  }
}

class RcWindres : public ::testing::TestWithParam<const char*> {};

TEST_P(RcWindres, BuildsTheSameResources) {
  const std::optional<Windres> windres = find_windres();
  if (!windres) GTEST_SKIP() << "no windres on this machine";
  const fs::path script = fs::path(AMBRIX_TEST_DATA) / GetParam();
  const fs::path work = fs::temp_directory_path() / ("ambrix-windres-" + std::to_string(::getpid()));
  fs::create_directories(work);
  std::string includes;
  if (windres->llvm) {
    // The host's preprocessor reads our <windows.h>; the C++ headers it names are left empty.
    fs::create_directories(work / "shim");
    for (const char* name : {"cstring", "cstddef", "cstdint", "process_local.h"}) std::ofstream(work / "shim" / name);
    includes = "-I " + (work / "shim").string() + " -I " + AMBRIX_SYSTEM_HEADERS + " ";
  }
  const fs::path res = work / "out.res";
  const fs::path log = work / "windres.log";
  // Some windres releases ignore the script's #pragma code_page: the code page is also given.
  const std::string command = windres->path + " " + includes + "--codepage=65001 -O res -o " + res.string() + " " + script.string() +
                              " >" + log.string() + " 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream log_in(log);
  std::stringstream log_text;
  log_text << log_in.rdbuf();
  ASSERT_EQ(0, status) << command << "\n" << log_text.str();
  const std::vector<ResEntry> entries = read_res(res);
  fs::remove_all(work);

  rc::CompileOptions options;
  options.system_include_dirs = {AMBRIX_SYSTEM_HEADERS};
  const rc::CompileResult ours = rc::compile_script(script, options);
  ASSERT_TRUE(ours.script) << ours.error;

  // Strings, by block.
  std::map<std::pair<int, int>, std::string> their_strings, our_strings;
  for (const ResEntry& entry : entries) {
    if (entry.type != "#6") continue;
    const int block = std::stoi(entry.name.substr(1)) - 1;
    size_t at = 0;
    for (int i = 0; i < 16; ++i) {
      const uint16_t length = u16(entry.data, at);
      if (length) their_strings[{block * 16 + i, entry.language}] = utf8_of(entry.data, at + 2, length);
      at += 2 + 2 * length;
    }
  }
  for (const rc::StringEntry& s : ours.script->strings)
    if (!s.text.empty()) our_strings[{s.id, s.language}] = s.text;
  EXPECT_EQ(our_strings, their_strings);

  // Dialogs, icons and bitmaps, by name and language.
  size_t dialogs = 0, icons = 0, bitmaps = 0;
  for (const ResEntry& entry : entries) {
    const std::string what = entry.type + " " + entry.name + " language " + std::to_string(entry.language);
    if (entry.type == "#5") {
      ++dialogs;
      const auto ours_dialog = std::find_if(ours.script->dialogs.begin(), ours.script->dialogs.end(), [&](const rc::Dialog& d) {
        return name_of(d.name) == entry.name && d.language == entry.language;
      });
      ASSERT_NE(ours.script->dialogs.end(), ours_dialog) << what;
      const std::optional<ambrix::DialogTemplate> theirs = ambrix::parse_dialog_template(entry.data.data());
      ASSERT_TRUE(theirs) << what;
      // GNU windres departs from Microsoft's compiler in the controls' default styles (an explicit
      // style replaces the default) and writes 0 for an ICON's size; llvm's follows Microsoft's,
      // as ambrix-rc does, so only llvm's is compared field by field.
      if (windres->llvm)
        compare_dialog(*ours_dialog, *theirs, what);
      else
        EXPECT_EQ(ours_dialog->controls.size(), theirs->controls.size()) << what;
    } else if (entry.type == "#14") {
      ++icons;
      const auto icon = std::find_if(ours.script->icons.begin(), ours.script->icons.end(), [&](const rc::FileResource& r) {
        return name_of(r.name) == entry.name && r.language == entry.language;
      });
      ASSERT_NE(ours.script->icons.end(), icon) << what;
      EXPECT_EQ(u16(icon->bytes, 4), u16(entry.data, 4)) << what << ": image count";
    } else if (entry.type == "#2") {
      ++bitmaps;
      const auto bitmap = std::find_if(ours.script->bitmaps.begin(), ours.script->bitmaps.end(), [&](const rc::FileResource& r) {
        return name_of(r.name) == entry.name && r.language == entry.language;
      });
      ASSERT_NE(ours.script->bitmaps.end(), bitmap) << what;
      EXPECT_EQ(std::vector<uint8_t>(bitmap->bytes.begin() + 14, bitmap->bytes.end()), entry.data) << what;
    }
  }
  EXPECT_EQ(ours.script->dialogs.size(), dialogs);
  EXPECT_EQ(ours.script->icons.size(), icons);
  EXPECT_EQ(ours.script->bitmaps.size(), bitmaps);
}

INSTANTIATE_TEST_SUITE_P(Scripts, RcWindres, ::testing::Values("resource_test.rc", "syntax_test.rc"));

}  // namespace
