// The dialog template's binary form: what write_dialog_template writes, parse_dialog_template reads
// back, in both forms, standard and extended; the items start on DWORD boundaries; and the two
// fields the forms spell differently.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "user32/dialog_template.h"

namespace {

using ambrix::DialogControl;
using ambrix::DialogFont;
using ambrix::DialogTemplate;
using ambrix::DialogTemplateForm;
using ambrix::NameOrOrdinal;

DWORD dword_at(const std::vector<BYTE>& bytes, size_t offset) {
  DWORD value = 0;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

DialogControl item(const char* class_name, NameOrOrdinal text, DWORD id, DWORD style, std::vector<BYTE> data = {}) {
  DialogControl control = ambrix::dialog_item(class_name, std::move(text), id, style, 3, 5, 40, 12);
  control.creation_data = std::move(data);
  return control;
}

void expect_same(const DialogTemplate& want, const DialogTemplate& got, const std::string& name) {
  EXPECT_EQ(want.extended, got.extended) << name;
  EXPECT_EQ(want.style, got.style) << name;
  EXPECT_EQ(want.ex_style, got.ex_style) << name;
  EXPECT_EQ(want.help_id, got.help_id) << name;
  EXPECT_EQ((std::vector<short>{want.x, want.y, want.cx, want.cy}), (std::vector<short>{got.x, got.y, got.cx, got.cy}))
      << name;
  EXPECT_EQ(want.menu, got.menu) << name;
  EXPECT_EQ(want.window_class, got.window_class) << name;
  EXPECT_EQ(want.caption, got.caption) << name;
  ASSERT_EQ(want.font.has_value(), got.font.has_value()) << name;
  if (want.font) {
    EXPECT_EQ(want.font->point_size, got.font->point_size) << name;
    EXPECT_EQ(want.font->face, got.font->face) << name;
    EXPECT_EQ(want.font->weight, got.font->weight) << name;
    EXPECT_EQ(want.font->italic, got.font->italic) << name;
    EXPECT_EQ(want.font->charset, got.font->charset) << name;
  }
  ASSERT_EQ(want.controls.size(), got.controls.size()) << name;
  for (size_t i = 0; i < want.controls.size(); ++i) {
    const DialogControl& a = want.controls[i];
    const DialogControl& b = got.controls[i];
    const std::string where = name + " item " + std::to_string(i);
    EXPECT_EQ(a.class_name, b.class_name) << where;
    EXPECT_EQ(a.text, b.text) << where;
    EXPECT_EQ(a.id, b.id) << where;
    EXPECT_EQ(a.style, b.style) << where;
    EXPECT_EQ(a.ex_style, b.ex_style) << where;
    EXPECT_EQ(a.help_id, b.help_id) << where;
    EXPECT_EQ((std::vector<short>{a.x, a.y, a.cx, a.cy}), (std::vector<short>{b.x, b.y, b.cx, b.cy})) << where;
    EXPECT_EQ(a.creation_data, b.creation_data) << where;
  }
}

struct RoundTripCase {
  const char* name;
  DialogTemplate dialog;
  size_t first_item_at;  // worked out by hand from the header's fields, then rounded up to a DWORD
};

DialogTemplate with(bool extended, DWORD style, NameOrOrdinal menu, NameOrOrdinal window_class, std::string caption,
                    std::optional<DialogFont> font, std::vector<DialogControl> controls) {
  DialogTemplate dialog;
  dialog.extended = extended;
  dialog.style = WS_POPUP | WS_CAPTION | style;
  dialog.ex_style = WS_EX_CONTROLPARENT;
  dialog.help_id = extended ? 77 : 0;
  dialog.x = -4;
  dialog.y = 9;
  dialog.cx = 180;
  dialog.cy = 90;
  dialog.menu = std::move(menu);
  dialog.window_class = std::move(window_class);
  dialog.caption = std::move(caption);
  dialog.font = std::move(font);
  dialog.controls = std::move(controls);
  return dialog;
}

TEST(User32DialogTemplate, WrittenTemplatesReadBack) {
  DialogControl extended_item = item("Button", NameOrOrdinal::named("Help"), 0x12345, BS_PUSHBUTTON);
  extended_item.help_id = 4242;
  extended_item.ex_style = WS_EX_CLIENTEDGE;
  const RoundTripCase cases[] = {
      // 18 fixed bytes, "MAINMENU" 18, "MyDialogClass" 28, "Odd!" 10: 74, so the item is at 76.
      {"standard, names as strings",
       with(false, 0, NameOrOrdinal::named("MAINMENU"), NameOrOrdinal::named("MyDialogClass"), "Odd!", std::nullopt,
            {item("Button", NameOrOrdinal::named("&OK"), IDOK, BS_DEFPUSHBUTTON, {1, 2, 3}),
             item("MyControl", NameOrOrdinal::named("x"), 101, 0, {9}),
             item("Static", NameOrOrdinal::named(""), 0xFFFF, SS_LEFT)}),
       76},
      // 18 fixed, menu 7 4, class 0x1234 4, "T" 4, font 2 + "Tahoma" 14: 46, so 48.
      {"standard, ordinals and a font",
       with(false, DS_SETFONT, NameOrOrdinal::of(7), NameOrOrdinal::of(0x1234), "T", DialogFont{9, "Tahoma", 0, 0, 1},
            {item("Static", NameOrOrdinal::of(32516), 20, SS_ICON), item("Edit", NameOrOrdinal::named("é"), 5, 0)}),
       48},
      // 26 fixed, no menu 2, no class 2, "Ext" 8, font 6 + "MS Shell Dlg" 26: 70, so 72.
      {"extended, a font and help ids",
       with(true, DS_SETFONT | DS_SHELLFONT, {}, {}, "Ext", DialogFont{8, "MS Shell Dlg", 700, 1, 128},
            {extended_item, item("ComboBox", NameOrOrdinal::named(""), 7, CBS_DROPDOWNLIST, {0xAA, 0xBB})}),
       72},
      // 26 fixed, menu 4, class "C" 4, "" 2: 36, already on a DWORD.
      {"extended, ordinals",
       with(true, 0, NameOrOrdinal::of(3), NameOrOrdinal::named("C"), "", std::nullopt,
            {item("Static", NameOrOrdinal::of(1), 1, SS_BITMAP)}),
       36},
  };
  for (const RoundTripCase& c : cases) {
    for (const DialogTemplateForm form : {ambrix::kResourceForm, ambrix::kBuiltForm}) {
      const std::string name =
          std::string(c.name) + (form.predefined_class_ordinals ? " (resource form)" : " (built form)");
      const std::vector<BYTE> bytes = ambrix::write_dialog_template(c.dialog, form);
      const DialogControl& first = c.dialog.controls.front();
      ASSERT_LT(c.first_item_at, bytes.size()) << name;
      EXPECT_EQ(c.dialog.extended ? first.help_id : first.style, dword_at(bytes, c.first_item_at)) << name;
      const std::optional<DialogTemplate> read = ambrix::parse_dialog_template(bytes.data());
      ASSERT_TRUE(read) << name;
      expect_same(c.dialog, *read, name);
    }
  }
}

// The resource compiler writes a predefined class by its ordinal, which reads back in the reader's
// spelling; the property sheet's frame keeps the name it was given.
TEST(User32DialogTemplate, FormsSpellPredefinedClassesTheirWay) {
  const DialogTemplate dialog =
      with(false, 0, {}, {}, "", std::nullopt, {item("BUTTON", NameOrOrdinal::named("a"), 1, 0)});
  const std::vector<BYTE> resource = ambrix::write_dialog_template(dialog, ambrix::kResourceForm);
  const std::vector<BYTE> built = ambrix::write_dialog_template(dialog, ambrix::kBuiltForm);
  // 18 fixed and three empty strings: 24; the item's 18 fixed bytes put its class at 42.
  EXPECT_EQ(0x0080FFFFu, dword_at(resource, 42));
  EXPECT_EQ("Button", ambrix::parse_dialog_template(resource.data())->controls[0].class_name);
  EXPECT_EQ("BUTTON", ambrix::parse_dialog_template(built.data())->controls[0].class_name);
}

// DS_SETFONT without a font: the built form supplies the shell's dialog font, the resource form
// leaves the font fields out.
TEST(User32DialogTemplate, FormsTreatAMissingFontTheirWay) {
  const DialogTemplate dialog = with(false, DS_SETFONT, {}, {}, "", std::nullopt, {});
  DialogTemplate without_style = dialog;
  without_style.style &= ~DS_SETFONT;
  EXPECT_EQ(ambrix::write_dialog_template(without_style, ambrix::kResourceForm).size(),
            ambrix::write_dialog_template(dialog, ambrix::kResourceForm).size());
  const std::vector<BYTE> built = ambrix::write_dialog_template(dialog, ambrix::kBuiltForm);
  const std::optional<DialogTemplate> read = ambrix::parse_dialog_template(built.data());
  ASSERT_TRUE(read && read->font);
  EXPECT_EQ(8, read->font->point_size);
  EXPECT_EQ("MS Shell Dlg", read->font->face);
}

}  // namespace
