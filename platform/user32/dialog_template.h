// Dialog templates: the DialogTemplate that the dialog manager makes windows from, and its one
// binary form, the in-memory DLGTEMPLATE or DLGTEMPLATEEX with its items as the resource compiler
// emits them (fixed headers, 16-bit UTF-16 strings and sz_Or_Ord names, items on DWORD
// boundaries, each item's creation data after a count that does not include itself).
//
// Everything that reads or writes that form goes through here: FindResource's RT_DIALOG data,
// CreateDialogIndirectParamA and DialogBoxIndirectParamA, and comctl32's property sheet, which
// builds its frame and rewrites its pages' templates before the dialog manager makes them. The
// message box and the sheet build their items with dialog_item.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ambrix {

// A resource name or a template's sz_Or_Ord field: an ordinal or a string; neither is "none".
struct NameOrOrdinal {
  bool is_ordinal = false;
  WORD ordinal = 0;
  std::string text;

  static NameOrOrdinal of(WORD ordinal) { return {true, ordinal, {}}; }
  static NameOrOrdinal named(std::string text) { return {false, 0, std::move(text)}; }
  // The way FindResource reads a name: MAKEINTRESOURCE, "#123", or a name in any case.
  static NameOrOrdinal from_resource_name(LPCSTR name_or_id);
  bool empty() const { return !is_ordinal && text.empty(); }
  bool operator==(const NameOrOrdinal&) const = default;
};

struct DialogFont {
  WORD point_size = 0;
  std::string face;
  WORD weight = 0;  // extended templates only
  BYTE italic = 0;
  BYTE charset = 1;

  // The 8-point "MS Shell Dlg" that the system's own dialogs (message boxes, property sheets) use.
  static DialogFont shell() { return DialogFont{8, "MS Shell Dlg", 0, 0, 1}; }
};

struct DialogControl {
  std::string class_name;  // "Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox" or registered
  NameOrOrdinal text;      // the title; an ordinal names a resource (an icon static)
  DWORD id = 0;            // 16 bits in a standard template: IDC_STATIC reads 0xFFFF there
  DWORD style = 0;
  DWORD ex_style = 0;
  DWORD help_id = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::vector<BYTE> creation_data;
};

struct DialogTemplate {
  bool extended = false;  // DIALOGEX / DLGTEMPLATEEX
  DWORD style = 0;
  DWORD ex_style = 0;
  DWORD help_id = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  NameOrOrdinal menu;          // empty: no menu
  NameOrOrdinal window_class;  // empty: the dialog class
  std::string caption;
  std::optional<DialogFont> font;  // present when the style has DS_SETFONT
  std::vector<DialogControl> controls;
};

// A visible child item of a template the system builds itself (a message box, a property sheet's
// frame), at a place and size in dialog units.
DialogControl dialog_item(const char* class_name, NameOrOrdinal text, DWORD id, DWORD style, short x, short y,
                          short cx, short cy);

// How write_dialog_template spells the two fields its callers have always written differently.
struct DialogTemplateForm {
  // The predefined classes ("button" to "combobox", in any case) as their ordinals 0x80 to 0x85,
  // the way the resource compiler writes them; otherwise every class as its name.
  bool predefined_class_ordinals = false;
  // DS_SETFONT without a font writes DialogFont::shell(); otherwise the font fields are left out
  // (a table entry from the resource compiler never lacks the font its style asks for).
  bool default_font = false;
};

// The form FindResource hands out for RT_DIALOG: what the resource compiler would have emitted.
constexpr DialogTemplateForm kResourceForm{true, false};
// The form the property sheet builds for CreateDialogIndirectParamA: class names as they stand,
// and a font whenever the style asks for one.
constexpr DialogTemplateForm kBuiltForm{false, true};

// The template's bytes, from offset 0 of a DWORD-aligned buffer.
std::vector<BYTE> write_dialog_template(const DialogTemplate& dialog_template, DialogTemplateForm form);

// Reads an in-memory DLGTEMPLATE or DLGTEMPLATEEX with its items. Null data, or an extended
// header of another version, gives nullopt.
std::optional<DialogTemplate> parse_dialog_template(const void* data);

// A template written in kBuiltForm into DWORD-aligned storage of its own, for the indirect dialog
// functions.
class DialogTemplateBuffer {
 public:
  explicit DialogTemplateBuffer(const DialogTemplate& dialog_template);

  // The template; valid as long as the buffer. A PSCB_PRECREATE callback may change it in place.
  DLGTEMPLATE* get() { return reinterpret_cast<DLGTEMPLATE*>(words_.data()); }
  size_t size_bytes() const { return size_bytes_; }

 private:
  std::vector<DWORD> words_;
  size_t size_bytes_ = 0;
};

}  // namespace ambrix
