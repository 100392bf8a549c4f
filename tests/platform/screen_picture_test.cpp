// Pictures of windows, checked by what they show rather than byte for byte: a caption's title is
// drawn inside its caption bar, a checked check box differs from an unchecked one in its box, a
// password edit shows its mask and nothing typed, Japanese text is drawn with real glyphs rather
// than the empty boxes of missing characters, and a message box's icon is where its static is.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>

#include "pixels/font_engine.h"
#include "pixels/surface.h"
#include "pixels/sys_colors.h"
#include "support/machine_fixture.h"
#include "user32/automation.h"
#include "user32/window_manager.h"
#include "user32/window_render.h"

using ambrix::Machine;
using ambrix::pixels::Surface;
using ambrix::pixels::sys_color;
using ambrix::user::Window;

namespace {

// The windows a program made, which then pumps its messages so that the driver can act on them and
// look at them.
struct Scene {
  // Both fields are filled in by the program while the machine runs, not by the test's own code.
  HWND frame = nullptr;
  std::vector<HWND> children;
};

const Window& window_of(Machine& machine, HWND hwnd) {
  const Window* window = machine.extension<ambrix::user::WindowManager>().window(hwnd);
  EXPECT_NE(nullptr, window);
  return *window;
}

// Starts a program with a captioned top-level window "Pictures" and the given children, lets it
// settle, and hands back their handles.
Scene show_scene(Machine& machine, std::function<void(HWND frame, std::vector<HWND>& children)> make_children) {
  // The program writes to this local through a reference, and does so before it enters its message
  // loop. It must have reached the loop by the end of run_for(10) below, since the handles are
  // handed back then.
  Scene scene;
  ambrix::testing::start_program(machine, ambrix::testing::register_program(machine, [&scene, make_children] {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = DefWindowProcA;
    window_class.lpszClassName = "PictureFrame";
    // A class brush may be a system colour's index plus one; the one is added because 0 means no
    // brush.
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
    RegisterClassA(&window_class);
    scene.frame = CreateWindowExA(0, "PictureFrame", "Pictures", WS_CAPTION | WS_SYSMENU | WS_DLGFRAME | WS_VISIBLE,
                                  100, 100, 320, 200, nullptr, nullptr, nullptr, nullptr);
    make_children(scene.frame, scene.children);
    MSG message;
    // GetMessageA returns 0 for WM_QUIT and -1 for an error, so the test for more than 0 ends the
    // loop on both.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }));
  machine.run_for(10);
  return scene;
}

// A child numbered by its place from the top: its id is y.
HWND child(HWND parent, const char* class_name, const char* text, DWORD style, int y) {
  // For a child window the menu argument carries the control's id, which is how type_text finds an
  // edit by the number 10. The children are 20 pixels high, so values of y less than 20 apart
  // would make them overlap.
  return CreateWindowExA(0, class_name, text, WS_CHILD | WS_VISIBLE | style, 10, y, 140, 20, parent,
                         reinterpret_cast<HMENU>(static_cast<UINT_PTR>(y)), nullptr, nullptr);
}

// The pixels of `picture` in `r` (the picture's coordinates) that satisfy `wanted`.
int count(const Surface& picture, const RECT& r, const std::function<bool(COLORREF)>& wanted) {
  // The right and bottom edges are not part of the rectangle. Points outside the picture are
  // skipped, so a misplaced rectangle gives a low count or 0, not an error.
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (picture.contains(x, y) && wanted(picture.at(x, y))) ++n;
  return n;
}

// The size comes from ra, and rb gives just its top left corner. There is no bounds check as in
// count, so both areas must lie within their pictures.
bool same_pixels(const Surface& a, const RECT& ra, const Surface& b, const RECT& rb) {
  for (int y = 0; y < ra.bottom - ra.top; ++y)
    for (int x = 0; x < ra.right - ra.left; ++x)
      if (a.at(ra.left + x, ra.top + y) != b.at(rb.left + x, rb.top + y)) return false;
  return true;
}

// Where a child's client area lies in its top-level window's picture.
RECT in_picture(Machine& machine, HWND frame, HWND hwnd) {
  // A picture starts at the outer corner of the window's frame, while a child's rect is counted
  // from the corner of the top window's rect, so the distance between the two corners is added. If
  // that were 3 across and 22 down, a child at (10, 10) would be at (13, 32). Only one level is
  // added, so hwnd must be a direct child of frame.
  const Window& top = window_of(machine, frame);
  const RECT outer = ambrix::user::frame_rect(top);
  const RECT r = window_of(machine, hwnd).rect;
  const int dx = top.rect.left - outer.left, dy = top.rect.top - outer.top;
  return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

TEST(ScreenPicture, CaptionTitleIsDrawnInsideTheCaptionBar) {
  Machine machine;
  const Scene scene = show_scene(machine, [](HWND, std::vector<HWND>&) {});
  const Window& frame = window_of(machine, scene.frame);
  const Surface picture = ambrix::user::render_window(machine, frame);
  const RECT outer = ambrix::user::frame_rect(frame);
  RECT bar = ambrix::user::caption_rect(frame);
  // Moves the bar into the picture's coordinates and cuts 20 pixels off its right end, where
  // WS_SYSMENU puts the close button, so that the button's glyph cannot count as title text.
  bar = {bar.left - outer.left, bar.top - outer.top, bar.right - outer.left - 20, bar.bottom - outer.top};
  const COLORREF active = sys_color(COLOR_CAPTIONTEXT), inactive = sys_color(COLOR_INACTIVECAPTIONTEXT);
  // The title's colour depends on whether the window is active, and either state is accepted here.
  const auto is_text = [&](COLORREF c) { return c == active || c == inactive; };
  EXPECT_GT(count(picture, bar, is_text), 20) << "the title's glyphs in the caption bar";
  const RECT client{bar.left, bar.bottom + 1, bar.right, picture.height - 4};
  EXPECT_EQ(0, count(picture, client, [&](COLORREF c) { return c == active; })) << "no title text below the caption";
}

// Both boxes have the same label and style, and the first alone is checked, so any difference
// between them comes from the check mark.
TEST(ScreenPicture, CheckedAndUncheckedCheckBoxesDifferInTheirBoxOnly) {
  Machine machine;
  const Scene scene = show_scene(machine, [](HWND frame, std::vector<HWND>& children) {
    children.push_back(child(frame, "Button", "Sleep after eject", BS_AUTOCHECKBOX, 10));
    children.push_back(child(frame, "Button", "Sleep after eject", BS_AUTOCHECKBOX, 40));
    SendMessageA(children[0], BM_SETCHECK, BST_CHECKED, 0);
  });
  const Surface picture = ambrix::user::render_window(machine, window_of(machine, scene.frame));
  const RECT on = in_picture(machine, scene.frame, scene.children[0]);
  const RECT off = in_picture(machine, scene.frame, scene.children[1]);
  // The inside of the box, 9 by 9 pixels: from 2 to 11 across and from 5 to 14 down, counted from
  // the control's corner. The label's area starts at 16, clear of it.
  const auto box = [](const RECT& r) { return RECT{r.left + 2, r.top + 5, r.left + 11, r.top + 14}; };
  const auto is_mark = [](COLORREF c) { return c == sys_color(COLOR_BTNTEXT); };
  EXPECT_GT(count(picture, box(on), is_mark), 10) << "the check mark";
  EXPECT_EQ(0, count(picture, box(off), is_mark)) << "an empty box";
  const auto label = [](const RECT& r) { return RECT{r.left + 16, r.top, r.right, r.bottom}; };
  EXPECT_TRUE(same_pixels(picture, label(on), picture, label(off))) << "the labels are alike";
}

// Compares the password edit with two plain edits of the same size and border in the same picture,
// one showing the mask as ordinary text and one the typed characters. The second comparison proves
// that the first could have failed.
TEST(ScreenPicture, PasswordEditShowsItsMaskAndNoTypedCharacter) {
  Machine machine;
  const Scene scene = show_scene(machine, [](HWND frame, std::vector<HWND>& children) {
    children.push_back(child(frame, "Edit", "", ES_PASSWORD | WS_BORDER, 10));
    children.push_back(child(frame, "Edit", "***", WS_BORDER, 40));
    children.push_back(child(frame, "Edit", "abc", WS_BORDER, 70));
  });
  ambrix::user::SimulatedUser user(machine);
  // The 10 is the password edit's id, which child() took from its y. The text is typed, not set at
  // creation, and the run after it gives the program time to handle the input before the picture
  // is taken.
  ASSERT_TRUE(user.type_text(scene.frame, 10, "abc"));
  machine.run_for(10);
  const Surface picture = ambrix::user::render_window(machine, window_of(machine, scene.frame));
  const RECT password = in_picture(machine, scene.frame, scene.children[0]);
  const RECT mask = in_picture(machine, scene.frame, scene.children[1]);
  const RECT typed = in_picture(machine, scene.frame, scene.children[2]);
  EXPECT_TRUE(same_pixels(picture, password, picture, mask)) << "the password edit looks like one showing ***";
  EXPECT_FALSE(same_pixels(picture, password, picture, typed)) << "and not like one showing abc";
}

TEST(ScreenPicture, JapaneseTextIsDrawnWithGlyphsNotMissingCharacterBoxes) {
  // Checked first so that a machine without the font fails with a message that names the cause,
  // not with a puzzling count of pixels.
  ASSERT_FALSE(ambrix::pixels::FontEngine::instance().cjk_path().empty()) << "no CJK font file; ./ambrix installs one";
  Machine machine;
  const Scene scene = show_scene(machine, [](HWND frame, std::vector<HWND>& children) {
    children.push_back(child(frame, "Static", "取り外し", SS_LEFT, 10));
    // Four characters, as many as in the Japanese text, so that a font without glyphs would draw
    // the same row of boxes for both.
    children.push_back(child(frame, "Static", "\xCD\xB8\xCD\xB8\xCD\xB8\xCD\xB8", SS_LEFT, 40));  // U+0378: unassigned
  });
  const Surface picture = ambrix::user::render_window(machine, window_of(machine, scene.frame));
  const RECT japanese = in_picture(machine, scene.frame, scene.children[0]);
  const RECT missing = in_picture(machine, scene.frame, scene.children[1]);
  // Red below 100 counts as ink, which leaves out a light background.
  const auto dark = [](COLORREF c) { return ambrix::pixels::red_of(c) < 100; };
  EXPECT_GT(count(picture, japanese, dark), 30) << "ink of four ideographs and kana";
  // The outlines of empty boxes are ink as well, so the count alone would not prove that there are
  // glyphs.
  EXPECT_FALSE(same_pixels(picture, japanese, picture, missing)) << "not four empty boxes";
}

// Looks for each icon by a colour of its own: there must be more than 20 such pixels where the
// icon's static is and none where the text is, so an icon drawn in the wrong place fails.
TEST(ScreenPicture, MessageBoxIconIsInItsPlace) {
  struct Case {
    UINT style;
    COLORREF colour;  // a colour only that icon has
    const char* name;
  };
  const Case cases[] = {{MB_ICONWARNING, RGB(255, 255, 0), "warning"},
                        {MB_ICONERROR, RGB(255, 0, 0), "error"},
                        {MB_ICONINFORMATION, RGB(0, 0, 255), "information"}};
  for (const Case& c : cases) {
    // A new machine for each case, so the box found below cannot be left over from the case
    // before.
    Machine machine;
    ambrix::testing::start_program(machine, ambrix::testing::register_program(machine, [c] {
      MessageBoxA(nullptr, "The device cannot be stopped right now.", "Undock", MB_OK | c.style);
    }));
    ambrix::user::SimulatedUser user(machine);
    // MessageBoxA does not return until the box is closed, so the box stays up while it is
    // examined. The wait also ends at its limit with no box, which is why the box is asked for
    // again and asserted.
    machine.run_until([&] { return user.current_message_box(0, "WinSta0\\Default") != nullptr; }, 1000);
    const HWND box = user.current_message_box(0, "WinSta0\\Default");
    ASSERT_NE(nullptr, box) << c.name;
    const Window& window = window_of(machine, box);
    const Surface picture = ambrix::user::render_window(machine, window);
    HWND icon = nullptr, text = nullptr;
    for (const Window* control : window.children) {
      // The button is passed over. Of the statics, the one whose type bits say SS_ICON is the icon
      // and the other is the text; the mask removes style bits that do not belong to the type.
      if (control->window_class->name != "Static") continue;
      ((control->style & SS_TYPEMASK) == SS_ICON ? icon : text) = control->handle;
    }
    ASSERT_TRUE(icon && text) << c.name;
    const auto is_icon = [&](COLORREF p) { return p == c.colour; };
    EXPECT_GT(count(picture, in_picture(machine, box, icon), is_icon), 20) << c.name;
    EXPECT_EQ(0, count(picture, in_picture(machine, box, text), is_icon)) << c.name;
  }
}

}  // namespace
