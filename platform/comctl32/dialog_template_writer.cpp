#include "comctl32/dialog_template_writer.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "utf.h"

namespace ambrix::comctl {

namespace {

constexpr WORD kExtendedSignature = 0xFFFF;

class ByteWriter {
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
      word(0xFFFF);
      word(name.ordinal);
    } else if (name.text.empty()) {
      word(0);
    } else {
      string(name.text);
    }
  }

  const std::vector<BYTE>& bytes() const { return bytes_; }

 private:
  std::vector<BYTE> bytes_;
};

void write_header(ByteWriter& out, const DialogTemplate& dialog) {
  const auto count = static_cast<WORD>(dialog.controls.size());
  if (dialog.extended) {
    out.word(1);
    out.word(kExtendedSignature);
    out.dword(dialog.help_id);
    out.dword(dialog.ex_style);
    out.dword(dialog.style);
  } else {
    out.dword(dialog.style);
    out.dword(dialog.ex_style);
  }
  out.word(count);
  out.coordinate(dialog.x);
  out.coordinate(dialog.y);
  out.coordinate(dialog.cx);
  out.coordinate(dialog.cy);
  out.name_or_ordinal(dialog.menu);
  out.name_or_ordinal(dialog.window_class);
  out.string(dialog.caption);
  if (!(dialog.style & DS_SETFONT)) return;
  const DialogFont font = dialog.font.value_or(DialogFont{8, "MS Shell Dlg", 0, 0, 1});
  out.word(font.point_size);
  if (dialog.extended) {
    out.word(font.weight);
    out.byte(font.italic);
    out.byte(font.charset);
  }
  out.string(font.face);
}

void write_control(ByteWriter& out, const DialogControl& control, bool extended) {
  out.align_dword();
  if (extended) {
    out.dword(control.help_id);
    out.dword(control.ex_style);
    out.dword(control.style);
  } else {
    out.dword(control.style);
    out.dword(control.ex_style);
  }
  out.coordinate(control.x);
  out.coordinate(control.y);
  out.coordinate(control.cx);
  out.coordinate(control.cy);
  if (extended)
    out.dword(control.id);
  else
    out.word(static_cast<WORD>(control.id));
  out.name_or_ordinal(NameOrOrdinal::named(control.class_name));
  out.name_or_ordinal(control.text);
  // The count of creation data bytes, not counting itself, as the loader reads it.
  out.word(static_cast<WORD>(control.creation_data.size()));
  out.raw(control.creation_data.data(), control.creation_data.size());
}

}  // namespace

DialogTemplateBuffer::DialogTemplateBuffer(const DialogTemplate& dialog_template) {
  ByteWriter out;
  write_header(out, dialog_template);
  for (const DialogControl& control : dialog_template.controls) write_control(out, control, dialog_template.extended);
  size_bytes_ = out.bytes().size();
  words_.assign((size_bytes_ + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
  std::memcpy(words_.data(), out.bytes().data(), size_bytes_);
}

}  // namespace ambrix::comctl
