// Script: what a resource script defines, as the compiler hands it to the emitter (and to tests).
// Strings are UTF-8. Names of resources follow the resource compiler: a number is an ordinal, a
// name is kept upper-case.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ambrix::rc {

struct NameOrOrdinal {
  bool is_ordinal = false;
  uint16_t ordinal = 0;
  std::string text;

  static NameOrOrdinal of(uint16_t ordinal) { return {true, ordinal, {}}; }
  static NameOrOrdinal named(std::string text) { return {false, 0, std::move(text)}; }
  bool empty() const { return !is_ordinal && text.empty(); }
  bool operator==(const NameOrOrdinal&) const = default;
};

struct StringEntry {
  uint16_t id = 0;
  uint16_t language = 0;
  std::string text;
  bool operator==(const StringEntry&) const = default;
};

struct Font {
  uint16_t point_size = 0;
  std::string face;
  uint16_t weight = 0;  // DIALOGEX only
  uint8_t italic = 0;
  uint8_t charset = 1;  // DEFAULT_CHARSET
  bool operator==(const Font&) const = default;
};

struct Control {
  std::string class_name;  // "Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox" or as written
  NameOrOrdinal text;      // the title; an ordinal for an icon by id
  uint32_t id = 0;         // a DIALOG's control ids are 16-bit
  uint32_t style = 0;
  uint32_t ex_style = 0;
  uint32_t help_id = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  bool operator==(const Control&) const = default;
};

struct Dialog {
  NameOrOrdinal name;
  uint16_t language = 0;
  bool extended = false;  // DIALOGEX
  uint32_t style = 0;
  uint32_t ex_style = 0;
  uint32_t help_id = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::string caption;
  NameOrOrdinal menu;
  NameOrOrdinal window_class;
  std::optional<Font> font;
  std::vector<Control> controls;
};

// An ICON or BITMAP resource: the file's bytes as they are.
struct FileResource {
  NameOrOrdinal name;
  uint16_t language = 0;
  std::vector<uint8_t> bytes;
};

struct Script {
  std::vector<StringEntry> strings;
  std::vector<Dialog> dialogs;
  std::vector<FileResource> icons;
  std::vector<FileResource> bitmaps;
};

}  // namespace ambrix::rc
