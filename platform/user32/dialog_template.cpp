// The binary form of a dialog template: one writer and one reader, field for field in the same
// order, and the items the system's own dialogs are built from.
#include "user32/dialog_template.h"

#include <strings.h>

#include <cstdint>
#include <cstring>
#include <iterator>

#include "utf.h"

namespace ambrix {

namespace {

constexpr WORD kExtendedVersion = 1;
constexpr WORD kExtendedSignature = 0xFFFF;
constexpr WORD kOrdinalMark = 0xFFFF;
constexpr WORD kFirstPredefinedClass = 0x80;
constexpr size_t kMaxTemplateString = 0x10000;  // a bound for a template without one

// By their ordinals 0x80 to 0x85, in the spelling the reader gives back.
const char* const kPredefinedClasses[] = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"};

// ---- Writing ---------------------------------------------------------------------------------------

class TemplateWriter {
 public:
  void word(WORD value) { raw(&value, sizeof value); }
  void dword(DWORD value) { raw(&value, sizeof value); }
  void coordinate(short value) { raw(&value, sizeof value); }
  void byte(BYTE value) { bytes_.push_back(value); }
  void align_dword() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }
  void raw(const void* data, size_t count) {
    const auto* at = static_cast<const BYTE*>(data);
    bytes_.insert(bytes_.end(), at, at + count);
  }

  // UTF-8 text as UTF-16 with its terminator; a malformed sequence becomes U+FFFD.
  void string(const std::string& text) {
    for (const char16_t unit : text::utf8_to_utf16(text)) word(unit);
    word(0);
  }

  // sz_Or_Ord: 0x0000 for none, 0xFFFF and the ordinal, or the string.
  void name_or_ordinal(const NameOrOrdinal& name) {
    if (name.is_ordinal) {
      word(kOrdinalMark);
      word(name.ordinal);
    } else {
      string(name.text);
    }
  }

  std::vector<BYTE> take() { return std::move(bytes_); }

 private:
  std::vector<BYTE> bytes_;
};

// The class field of an item: a predefined class by its ordinal when the form asks for that.
NameOrOrdinal class_field(const std::string& class_name, DialogTemplateForm form) {
  if (!form.predefined_class_ordinals) return NameOrOrdinal::named(class_name);
  for (WORD i = 0; i < std::size(kPredefinedClasses); ++i)
    if (strcasecmp(class_name.c_str(), kPredefinedClasses[i]) == 0)
      return NameOrOrdinal::of(static_cast<WORD>(kFirstPredefinedClass + i));
  return NameOrOrdinal::named(class_name);
}

void write_font(TemplateWriter& out, const DialogTemplate& dialog, DialogTemplateForm form) {
  if (!(dialog.style & DS_SETFONT)) return;
  if (!dialog.font && !form.default_font) return;
  const DialogFont font = dialog.font.value_or(DialogFont::shell());
  out.word(font.point_size);
  if (dialog.extended) {
    out.word(font.weight);
    out.byte(font.italic);
    out.byte(font.charset);
  }
  out.string(font.face);
}

// The styles of the header or of an item: the extended forms put the help id first and the
// extended style before the style. `Part` is a DialogTemplate or a DialogControl.
template <class Part>
void write_styles(TemplateWriter& out, const Part& part, bool extended) {
  if (extended) {
    out.dword(part.help_id);
    out.dword(part.ex_style);
    out.dword(part.style);
  } else {
    out.dword(part.style);
    out.dword(part.ex_style);
  }
}

template <class Part>
void write_box(TemplateWriter& out, const Part& part) {
  out.coordinate(part.x);
  out.coordinate(part.y);
  out.coordinate(part.cx);
  out.coordinate(part.cy);
}

void write_header(TemplateWriter& out, const DialogTemplate& dialog, DialogTemplateForm form) {
  if (dialog.extended) {
    out.word(kExtendedVersion);
    out.word(kExtendedSignature);
  }
  write_styles(out, dialog, dialog.extended);
  out.word(static_cast<WORD>(dialog.controls.size()));
  write_box(out, dialog);
  out.name_or_ordinal(dialog.menu);
  out.name_or_ordinal(dialog.window_class);
  out.string(dialog.caption);
  write_font(out, dialog, form);
}

void write_control(TemplateWriter& out, const DialogControl& control, bool extended, DialogTemplateForm form) {
  out.align_dword();
  write_styles(out, control, extended);
  write_box(out, control);
  if (extended)
    out.dword(control.id);
  else
    out.word(static_cast<WORD>(control.id));
  out.name_or_ordinal(class_field(control.class_name, form));
  out.name_or_ordinal(control.text);
  // The count of creation data bytes, not counting itself, as the loader reads it.
  out.word(static_cast<WORD>(control.creation_data.size()));
  out.raw(control.creation_data.data(), control.creation_data.size());
}

// ---- Reading ---------------------------------------------------------------------------------------

// Reads the 16-bit fields of a dialog template in memory.
class TemplateReader {
 public:
  explicit TemplateReader(const void* data) : at_(static_cast<const BYTE*>(data)) {}

  WORD word() {
    WORD value;
    std::memcpy(&value, at_, sizeof value);
    at_ += sizeof value;
    return value;
  }
  DWORD dword() {
    DWORD value;
    std::memcpy(&value, at_, sizeof value);
    at_ += sizeof value;
    return value;
  }
  short coordinate() { return static_cast<short>(word()); }
  BYTE byte() { return *at_++; }

  // A null-terminated UTF-16 string whose first unit has been read already; a lone surrogate
  // becomes U+FFFD.
  std::string string_from(WORD first) {
    std::string out;
    for (WORD unit = first; unit != 0 && out.size() < kMaxTemplateString; unit = word()) {
      if (text::is_high_surrogate(unit)) {
        const WORD low = word();
        if (text::is_low_surrogate(low)) {
          text::append_utf8(out, text::combine_surrogates(unit, low));
          continue;
        }
        text::append_utf8(out, text::kReplacementCharacter);
        if (low == 0) break;
        unit = low;
      }
      text::append_utf8(out, text::is_surrogate(unit) ? text::kReplacementCharacter : unit);
    }
    return out;
  }
  std::string string() { return string_from(word()); }

  // sz_Or_Ord: 0x0000 none, 0xFFFF then an ordinal, else a string.
  NameOrOrdinal name_or_ordinal() {
    const WORD first = word();
    if (first == 0) return {};
    if (first == kOrdinalMark) return NameOrOrdinal::of(word());
    return NameOrOrdinal::named(string_from(first));
  }

  std::vector<BYTE> bytes(size_t count) {
    std::vector<BYTE> out(at_, at_ + count);
    at_ += count;
    return out;
  }

  void align_dword() {
    const auto address = reinterpret_cast<uintptr_t>(at_);
    at_ += (4 - address % 4) % 4;
  }

 private:
  const BYTE* at_;
};

// The predefined control classes by their template ordinals 0x80 to 0x85.
std::string control_class(const NameOrOrdinal& name) {
  if (!name.is_ordinal) return name.text;
  const size_t index = size_t{name.ordinal} - kFirstPredefinedClass;
  if (name.ordinal >= kFirstPredefinedClass && index < std::size(kPredefinedClasses))
    return kPredefinedClasses[index];
  return "#" + std::to_string(name.ordinal);
}

// The reader's side of write_styles and write_box.
template <class Part>
void read_styles(TemplateReader& reader, Part& part, bool extended) {
  if (extended) {
    part.help_id = reader.dword();
    part.ex_style = reader.dword();
    part.style = reader.dword();
  } else {
    part.style = reader.dword();
    part.ex_style = reader.dword();
  }
}

template <class Part>
void read_box(TemplateReader& reader, Part& part) {
  part.x = reader.coordinate();
  part.y = reader.coordinate();
  part.cx = reader.coordinate();
  part.cy = reader.coordinate();
}

DialogControl read_control(TemplateReader& reader, bool extended) {
  DialogControl control;
  reader.align_dword();
  read_styles(reader, control, extended);
  read_box(reader, control);
  control.id = extended ? reader.dword() : reader.word();
  control.class_name = control_class(reader.name_or_ordinal());
  control.text = reader.name_or_ordinal();
  // The count before the creation data does not include the count itself.
  const WORD extra_bytes = reader.word();
  control.creation_data = reader.bytes(extra_bytes);
  return control;
}

void read_font(TemplateReader& reader, DialogTemplate& dialog) {
  if (!(dialog.style & DS_SETFONT)) return;
  DialogFont font;
  font.point_size = reader.word();
  if (dialog.extended) {
    font.weight = reader.word();
    font.italic = reader.byte();
    font.charset = reader.byte();
  }
  font.face = reader.string();
  dialog.font = std::move(font);
}

}  // namespace

DialogControl dialog_item(const char* class_name, NameOrOrdinal text, DWORD id, DWORD style, short x, short y,
                          short cx, short cy) {
  DialogControl item;
  item.class_name = class_name;
  item.text = std::move(text);
  item.id = id;
  item.style = WS_CHILD | WS_VISIBLE | style;
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  return item;
}

std::vector<BYTE> write_dialog_template(const DialogTemplate& dialog_template, DialogTemplateForm form) {
  TemplateWriter out;
  write_header(out, dialog_template, form);
  for (const DialogControl& control : dialog_template.controls)
    write_control(out, control, dialog_template.extended, form);
  return out.take();
}

std::optional<DialogTemplate> parse_dialog_template(const void* data) {
  if (!data) return std::nullopt;
  TemplateReader reader(data);
  DialogTemplate dialog;
  const WORD version = reader.word();
  const WORD signature = reader.word();
  if (signature == kExtendedSignature) {
    if (version != kExtendedVersion) return std::nullopt;
    dialog.extended = true;
    read_styles(reader, dialog, true);
  } else {
    // A standard template starts with its 32-bit style, read above as two words.
    dialog.style = version | (static_cast<DWORD>(signature) << 16);
    dialog.ex_style = reader.dword();
  }
  const WORD count = reader.word();
  read_box(reader, dialog);
  dialog.menu = reader.name_or_ordinal();
  dialog.window_class = reader.name_or_ordinal();
  dialog.caption = reader.string();
  read_font(reader, dialog);
  for (WORD i = 0; i < count; ++i) dialog.controls.push_back(read_control(reader, dialog.extended));
  return dialog;
}

DialogTemplateBuffer::DialogTemplateBuffer(const DialogTemplate& dialog_template) {
  const std::vector<BYTE> bytes = write_dialog_template(dialog_template, kBuiltForm);
  size_bytes_ = bytes.size();
  words_.assign((size_bytes_ + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
  std::memcpy(words_.data(), bytes.data(), size_bytes_);
}

}  // namespace ambrix
