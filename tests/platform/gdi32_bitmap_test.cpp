// Bitmaps and device contexts: memory DCs taking and giving back bitmaps, GetObjectA on loaded
// bitmaps, a control's WM_PAINT blitting its picture (recorded in the blit log and the trace),
// window DCs, and invalid or foreign handles.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gdi32/device_context.h"
#include "gdi32/display.h"
#include "machine/api.h"
#include "support/bitmap_file.h"
#include "support/machine_fixture.h"
#include "user32/resources.h"
#include "xp_machine.h"

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::gdi::blit_log;
using ambrix::gdi::BlitRecord;
using ambrix::testing::run_program;

namespace {

// The ids double as resource ordinals: run_with_bitmaps files the two pictures under these
// numbers, load asks for them by number, and the trace prints them after the program's name, as in
// "#1004".
constexpr WORD kPicture = 1004;  // 32 x 16, 4 bits per pixel
constexpr WORD kMono = 1005;     // 17 x 3, monochrome
// Passed in the menu argument of CreateWindowExA, which for a WS_CHILD window is its control id;
// the trace line shows it as "#1021".
constexpr int kPictureControl = 1021;

// Runs `body` as the WinMain of a program whose resources hold kPicture and kMono; true when it
// ran to its end.
bool run_with_bitmaps(Machine& machine, std::function<void(HINSTANCE)> body) {
  // The table is given raw pointers into these vectors and the image a pointer to the table, while
  // the machine belongs to the caller and outlives this call. Static storage keeps all three valid
  // for as long as the machine may read them.
  static const std::vector<BYTE> picture = ambrix::testing::bitmap_file(32, 16, 4);
  static const std::vector<BYTE> mono = ambrix::testing::bitmap_file(17, 3, 1);
  static ambrix::ResourceTable table;
  table.bitmaps = {{ambrix::NameOrOrdinal::of(kPicture), 0x0409, picture.data(), picture.size()},
                   {ambrix::NameOrOrdinal::of(kMono), 0x0409, mono.data(), mono.size()}};
  ambrix::Image image;
  // The count of processes makes the name differ from one run to the next on the same machine. On
  // a new machine it is "pictures0.exe", the name that the trace checks below look for.
  image.path = "C:\\test\\pictures" + std::to_string(machine.processes().size()) + ".exe";
  image.resources = &table;
  // The lambda holds its own copy of body. A failed ASSERT inside body only returns from body, so
  // the program still exits with 0 and this function still returns true; the failure itself is
  // recorded by gtest.
  image.win_main = [body](HINSTANCE instance, LPSTR, int) {
    body(instance);
    return 0;
  };
  ambrix::ProcessStart start;
  // The local image has been moved from by now, so the path is read from the registered image that
  // register_image returns.
  start.command_line = "\"" + machine.register_image(std::move(image)).path + "\"";
  auto process = machine.start_process(start).process;
  // The checks run in order and stop at the first that fails: the process started, it exited
  // within the limit, and its exit code was 0. The exit code is therefore read only after the
  // process has ended.
  return process && machine.run_until([&] { return process->exited(); }, 60'000) && process->exit_code() == 0;
}

// The caller owns the bitmap and has to select it out of any DC before DeleteObject can succeed,
// as the first test shows.
HBITMAP load(HINSTANCE instance, WORD id) { return LoadBitmapA(instance, MAKEINTRESOURCEA(id)); }

BITMAP object_of(HGDIOBJ object) {
  BITMAP bm;
  // The fill makes a field that GetObjectA leaves unwritten stand out. Without it, checks such as
  // bmType being 0 or bmBits being null could pass on leftover zeros.
  std::memset(&bm, 0xCC, sizeof bm);
  // EXPECT rather than ASSERT, because an ASSERT contains a plain return and cannot be used in a
  // function that returns a value.
  EXPECT_EQ(static_cast<int>(sizeof bm), GetObjectA(object, sizeof bm, &bm));
  return bm;
}

// Builds the handle text for an expected trace line, so the trace has to print its handles in the
// same form as "%p".
std::string hex(const void* handle) {
  char text[32];
  snprintf(text, sizeof text, "%p", handle);
  return text;
}

// ---- the settings applet's way of painting a picture into a static control
HBITMAP picture_bitmap;
// The control's own window procedure, saved when picture_proc is installed. It must be set before
// picture_proc receives anything but WM_PAINT, since all other messages are forwarded to it.
WNDPROC static_proc;
// Written by picture_proc and read by the test once UpdateWindow has returned, to compare the DC
// of the two messages.
HDC paint_dc, erase_dc;

// Replaces the static control's procedure: WM_PAINT is handled here in full, and the rest goes on
// to static_proc. WM_ERASEBKGND is only noted on the way through. It arrives while BeginPaint is
// running, so erase_dc is set before paint_dc.
LRESULT CALLBACK picture_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_ERASEBKGND) erase_dc = reinterpret_cast<HDC>(wparam);
  if (message != WM_PAINT) return CallWindowProcA(static_proc, hwnd, message, wparam, lparam);
  PAINTSTRUCT paint;
  paint_dc = BeginPaint(hwnd, &paint);
  HDC memory = CreateCompatibleDC(paint.hdc);
  // BitBlt copies from a DC and not from a bitmap, so the picture has to sit in a memory DC first.
  // The object it displaces is kept in order to undo the selection later.
  HGDIOBJ old = SelectObject(memory, picture_bitmap);
  BITMAP bm;
  GetObjectA(picture_bitmap, sizeof bm, &bm);
  // Only the left half of the picture is copied: it is 32 x 16, so the blit is 16 x 16, which is
  // the rectangle expected in the blit log.
  BitBlt(paint.hdc, 0, 0, bm.bmWidth / 2, bm.bmHeight, memory, 0, 0, SRCCOPY);
  // Putting the old bitmap back frees the picture from this DC. While a DC holds it, no other DC
  // can take it and DeleteObject fails, and the test deletes it right after the paint.
  SelectObject(memory, old);
  DeleteDC(memory);
  EndPaint(hwnd, &paint);
  return 0;
}

}  // namespace

// Follows one bitmap through two memory DCs. The steps build on each other: each SelectObject
// result tells what the DC held before, so the order of the calls decides what the later ones
// expect.
TEST(Gdi32Bitmaps, MemoryDcTakesAndGivesBackBitmaps) {
  XpMachine machine;
  ASSERT_TRUE(run_with_bitmaps(machine, [](HINSTANCE instance) {
    HDC dc = CreateCompatibleDC(nullptr);
    HDC other = CreateCompatibleDC(dc);
    ASSERT_NE(nullptr, dc);
    ASSERT_NE(nullptr, other);
    EXPECT_NE(dc, other);
    HBITMAP bitmap = load(instance, kPicture);
    ASSERT_NE(nullptr, bitmap);

    // A new memory DC holds the stock 1x1 monochrome bitmap.
    HGDIOBJ stock = SelectObject(dc, bitmap);
    ASSERT_NE(nullptr, stock);
    EXPECT_NE(static_cast<HGDIOBJ>(bitmap), stock);
    const BITMAP one = object_of(stock);
    EXPECT_EQ(1, one.bmWidth);
    EXPECT_EQ(1, one.bmHeight);
    EXPECT_EQ(1, one.bmBitsPixel);
    // Rows are padded to whole 16-bit words: one pixel of one bit needs 1 byte, which is rounded
    // up to 2.
    EXPECT_EQ(2, one.bmWidthBytes);

    // Held by one DC: another may not take it and it cannot be deleted; the holder may select it
    // again.
    EXPECT_EQ(nullptr, SelectObject(other, bitmap));
    // The refused delete must leave the bitmap whole, so its width is read again on the next line.
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_EQ(32, object_of(bitmap).bmWidth);
    // Selecting the bitmap that is already selected returns that same bitmap as the previous
    // object.
    EXPECT_EQ(static_cast<HGDIOBJ>(bitmap), SelectObject(dc, bitmap));

    // Given back, it moves to the other DC; deleting that DC lets it go.
    EXPECT_EQ(static_cast<HGDIOBJ>(bitmap), SelectObject(dc, stock));
    // The other DC hands back the very handle that the first DC started with, although that DC
    // holds it again by now. The rule of one DC at a time therefore does not apply to the stock
    // bitmap.
    EXPECT_EQ(stock, SelectObject(other, bitmap));
    EXPECT_TRUE(DeleteDC(other));
    EXPECT_TRUE(DeleteObject(bitmap));
    // A marker value, so that the check below sees an error set by this call and not one left over
    // from earlier.
    SetLastError(0xdeadbeef);
    EXPECT_EQ(nullptr, SelectObject(dc, bitmap)) << "a deleted bitmap";
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    // With a live bitmap a null buffer yields the size of BITMAP; the 0 here shows that the handle
    // is no longer known.
    EXPECT_EQ(0, GetObjectA(bitmap, sizeof(BITMAP), nullptr));
    EXPECT_TRUE(DeleteObject(stock)) << "stock objects stay";
    EXPECT_EQ(1, object_of(stock).bmWidth);
    EXPECT_TRUE(DeleteDC(dc));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  }));
}

TEST(Gdi32Bitmaps, GetObjectDescribesLoadedBitmaps) {
  struct Case {
    const char* name;
    // Depth given to the display before the program starts. The resource has 4 bits per pixel, and
    // the expected bits show that a loaded colour bitmap takes the display's depth instead.
    DWORD display_bits;
    std::function<HBITMAP(HINSTANCE)> make;
    LONG width, height, width_bytes;
    WORD bits;
  };
  // Row sizes are width times bits, rounded up to 16-bit words. 32 pixels take 128 bytes at 32
  // bits and 64 at 16 bits, 48 pixels take 192 at 32 bits, and 17 monochrome pixels need 3 bytes,
  // rounded up to 4.
  const Case cases[] = {
      {"LoadBitmap: the display's depth", 32, [](HINSTANCE i) { return load(i, kPicture); }, 32, 16, 128, 32},
      {"LoadBitmap on a 16-bit display", 16, [](HINSTANCE i) { return load(i, kPicture); }, 32, 16, 64, 16},
      {"monochrome stays one bit, rows of whole words", 32, [](HINSTANCE i) { return load(i, kMono); }, 17, 3, 4, 1},
      {"LoadImage to a size", 32,
       [](HINSTANCE i) {
         // Asks for 48 x 20 where the resource is 32 x 16, so the expected size is the requested
         // one and not the stored one.
         return static_cast<HBITMAP>(LoadImageA(i, MAKEINTRESOURCEA(kPicture), IMAGE_BITMAP, 48, 20, 0));
       },
       48, 20, 192, 32},
      {"CreateMappedBitmap", 32,
       [](HINSTANCE i) {
         // Maps light grey to the menu colour. Only the shape and depth of the result are checked
         // here, not its colours.
         COLORMAP map{RGB(0xC0, 0xC0, 0xC0), GetSysColor(COLOR_MENU)};
         return CreateMappedBitmap(i, kPicture, 0, &map, 1);
       },
       32, 16, 128, 32},
  };
  for (const Case& c : cases) {
    XpMachine machine;
    // Sets the current mode directly, without a mode change call, and must come before the program
    // runs, because the bitmaps are made at the depth found then.
    ambrix::gdi::display_state(machine).adapters()[0].current.mode.bits_per_pixel = c.display_bits;
    ASSERT_TRUE(run_with_bitmaps(machine, [&c](HINSTANCE instance) {
      HBITMAP bitmap = c.make(instance);
      ASSERT_NE(nullptr, bitmap) << c.name;
      // A null buffer asks for the size needed, whatever count is passed.
      EXPECT_EQ(static_cast<int>(sizeof(BITMAP)), GetObjectA(bitmap, 0, nullptr)) << c.name;
      const BITMAP bm = object_of(bitmap);
      EXPECT_EQ(0, bm.bmType) << c.name;
      EXPECT_EQ(c.width, bm.bmWidth) << c.name;
      EXPECT_EQ(c.height, bm.bmHeight) << c.name;
      EXPECT_EQ(c.width_bytes, bm.bmWidthBytes) << c.name;
      EXPECT_EQ(1, bm.bmPlanes) << c.name;
      EXPECT_EQ(c.bits, bm.bmBitsPixel) << c.name;
      // These bitmaps depend on the device and are not DIB sections, so no pointer to their pixels
      // is given out.
      EXPECT_EQ(nullptr, bm.bmBits) << c.name;
      BITMAP small;
      // One byte short gives 0; the structure is not filled in part.
      EXPECT_EQ(0, GetObjectA(bitmap, sizeof small - 1, &small)) << c.name << ": a buffer too small";
      EXPECT_TRUE(DeleteObject(bitmap)) << c.name;
    })) << c.name;
  }
}

TEST(Gdi32Bitmaps, ControlPaintsItsPictureIntoItsPaintDc) {
  XpMachine machine;
  HWND control = nullptr;
  ASSERT_TRUE(run_with_bitmaps(machine, [&control](HINSTANCE instance) {
    COLORMAP map{RGB(0xC0, 0xC0, 0xC0), GetSysColor(COLOR_MENU)};
    // Kept in the global because picture_proc has no other way to reach it. It must be set before
    // the control is first painted through that procedure.
    picture_bitmap = CreateMappedBitmap(instance, kPicture, 0, &map, 1);
    ASSERT_NE(nullptr, picture_bitmap);
    HWND parent = CreateWindowExA(0, "Static", "Settings", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                                  instance, nullptr);
    control = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 10, 10, 16, 16, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPictureControl)), instance, nullptr);
    ASSERT_NE(nullptr, control);
    static_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(picture_proc)));
    // TRUE asks for the background to be erased, which is what makes BeginPaint send WM_ERASEBKGND
    // and so sets erase_dc.
    InvalidateRect(control, nullptr, TRUE);
    // UpdateWindow sends WM_PAINT straight to the procedure, so the painting is over when it
    // returns and no message loop is needed before the checks.
    ASSERT_TRUE(UpdateWindow(control));

    ASSERT_NE(nullptr, paint_dc);
    EXPECT_EQ(paint_dc, erase_dc) << "WM_ERASEBKGND gets the paint DC";
    SetLastError(0xdeadbeef);
    // PATCOPY reads no source, so the null source is not what fails here; only the stale target DC
    // is left as the cause.
    EXPECT_FALSE(BitBlt(paint_dc, 0, 0, 1, 1, nullptr, 0, 0, PATCOPY)) << "EndPaint gave the DC back";
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_TRUE(DeleteObject(picture_bitmap)) << "the picture was selected back out";
  }));

  const std::vector<BlitRecord>& blits = blit_log(machine).blits();
  // Exactly one entry: the copy made during WM_PAINT. The refused PATCOPY above leaves none.
  ASSERT_EQ(1u, blits.size());
  const BlitRecord& blit = blits[0];
  EXPECT_EQ(ambrix::gdi::DcKind::window, blit.target);
  EXPECT_EQ(control, blit.window);
  EXPECT_TRUE(blit.from_paint);
  EXPECT_EQ(0, blit.rect.left);
  EXPECT_EQ(0, blit.rect.top);
  EXPECT_EQ(16, blit.rect.right);
  EXPECT_EQ(16, blit.rect.bottom);
  EXPECT_TRUE(blit.has_source);
  EXPECT_EQ(ambrix::gdi::DcKind::memory, blit.source);
  // The bitmap has been deleted by now, so its handle serves only as a value to compare with the
  // one recorded.
  EXPECT_EQ(picture_bitmap, blit.source_bitmap);
  EXPECT_EQ(static_cast<DWORD>(SRCCOPY), blit.rop);
  const std::string line = "gdi: BitBlt " + hex(control) + " (Static #1021) 16x16 at 0,0 from bitmap " +
                           hex(picture_bitmap) + " (pictures0.exe:#1004) SRCCOPY";
  EXPECT_TRUE(machine.trace().contains(line)) << "wanted: " << line << "\n" << machine.trace().text();
}

TEST(Gdi32Bitmaps, WindowAndScreenDcs) {
  XpMachine machine;
  ASSERT_TRUE(run_with_bitmaps(machine, [](HINSTANCE instance) {
    HWND window = CreateWindowExA(0, "Static", "Status", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                  instance, nullptr);
    HDC window_dc = GetDC(window);
    HDC screen = GetDC(nullptr);
    ASSERT_NE(nullptr, window_dc);
    ASSERT_NE(nullptr, screen);
    EXPECT_NE(window_dc, screen);
    HDC memory = CreateCompatibleDC(window_dc);
    HBITMAP bitmap = load(instance, kMono);
    // The refusal leaves the bitmap free, so the memory DC can take it on the next line.
    EXPECT_EQ(nullptr, SelectObject(window_dc, bitmap)) << "bitmaps go into memory DCs only";
    SelectObject(memory, bitmap);
    EXPECT_TRUE(BitBlt(window_dc, 5, 6, 7, 8, nullptr, 0, 0, WHITENESS));
    // Copies the other way, from the screen into the monochrome bitmap held by the memory DC. The
    // source starts at 2,1 so that the trace has to show it apart from the target position 0,0.
    EXPECT_TRUE(BitBlt(memory, 0, 0, 17, 3, screen, 2, 1, NOTSRCCOPY));
    EXPECT_EQ(0, ReleaseDC(nullptr, memory)) << "a memory DC is not released";
    // The failed DeleteDC must not harm the DC, as the first ReleaseDC after it still succeeds.
    EXPECT_FALSE(DeleteDC(window_dc)) << "a window DC is not deleted";
    EXPECT_EQ(1, ReleaseDC(window, window_dc));
    EXPECT_EQ(0, ReleaseDC(window, window_dc)) << "released twice";
    EXPECT_EQ(1, ReleaseDC(nullptr, screen));
    EXPECT_EQ(nullptr, GetDC(reinterpret_cast<HWND>(0x1234))) << "no such window";
  }));
  const std::vector<BlitRecord>& blits = blit_log(machine).blits();
  ASSERT_EQ(2u, blits.size());
  EXPECT_FALSE(blits[0].has_source) << "WHITENESS reads no source";
  EXPECT_FALSE(blits[0].from_paint);
  EXPECT_EQ(ambrix::gdi::DcKind::screen, blits[1].source);
  // The text starts after the window's handle and name, so the check does not depend on the
  // handle's value.
  EXPECT_TRUE(machine.trace().contains(" 7x8 at 5,6 WHITENESS"));
  EXPECT_TRUE(machine.trace().contains(" (pictures0.exe:#1005) 17x3 at 0,0 from screen at 2,1 NOTSRCCOPY"));
}

TEST(Gdi32Bitmaps, InvalidHandles) {
  // Handles that exist only once the program is running. The table of calls is built earlier,
  // outside it, so each call receives them as an argument.
  struct Fixture {
    // window_dc comes from GetDC(nullptr) and so is a DC of the screen; deleted is a handle that
    // was valid until DeleteDC took it.
    HDC memory, window_dc, deleted;
    HBITMAP bitmap;
  };
  struct Case {
    const char* name;
    // Handles, BOOLs and ints are all widened to INT_PTR, so one result column serves every
    // function in the table.
    std::function<INT_PTR(const Fixture&)> call;
    INT_PTR result;
    DWORD error;  // 0xdeadbeef: left alone
  };
  // Both are static, so that lambdas with an empty capture list can name them as well.
  static const HDC bogus_dc = reinterpret_cast<HDC>(0x1234);
  static const HGDIOBJ bogus = reinterpret_cast<HGDIOBJ>(0x1234);
  const auto handle = [](const void* h) { return reinterpret_cast<INT_PTR>(h); };
  const Case cases[] = {
      {"CreateCompatibleDC of no DC", [&](const Fixture&) { return handle(CreateCompatibleDC(bogus_dc)); }, 0,
       ERROR_INVALID_HANDLE},
      {"DeleteDC of null", [](const Fixture&) { return INT_PTR{DeleteDC(nullptr)}; }, 0, ERROR_INVALID_HANDLE},
      {"DeleteDC twice", [](const Fixture& f) { return INT_PTR{DeleteDC(f.deleted)}; }, 0, ERROR_INVALID_HANDLE},
      {"SelectObject into no DC", [&](const Fixture& f) { return handle(SelectObject(nullptr, f.bitmap)); }, 0,
       ERROR_INVALID_HANDLE},
      {"SelectObject of no object", [&](const Fixture& f) { return handle(SelectObject(f.memory, bogus)); }, 0,
       ERROR_INVALID_HANDLE},
      {"SelectObject of a DC", [&](const Fixture& f) { return handle(SelectObject(f.memory, f.window_dc)); }, 0,
       ERROR_INVALID_HANDLE},
      {"GetObjectA of null", [](const Fixture&) { return INT_PTR{GetObjectA(nullptr, 0, nullptr)}; }, 0,
       ERROR_INVALID_HANDLE},
      {"GetObjectA of a DC", [](const Fixture& f) { return INT_PTR{GetObjectA(f.memory, 0, nullptr)}; }, 0,
       ERROR_INVALID_HANDLE},
      {"DeleteObject of null", [](const Fixture&) { return INT_PTR{DeleteObject(nullptr)}; }, 0,
       ERROR_INVALID_HANDLE},
      {"DeleteObject of no object", [&](const Fixture&) { return INT_PTR{DeleteObject(bogus)}; }, 0,
       ERROR_INVALID_HANDLE},
      {"DeleteObject of a system colour brush", [](const Fixture&) {
         // The call reports success and leaves the last error alone, unlike the two failing
         // DeleteObject cases above.
         return INT_PTR{DeleteObject(GetSysColorBrush(COLOR_BTNFACE))};
       }, TRUE, 0xdeadbeef},
      {"BitBlt into no DC",
       [](const Fixture& f) { return INT_PTR{BitBlt(nullptr, 0, 0, 1, 1, f.memory, 0, 0, SRCCOPY)}; }, 0,
       ERROR_INVALID_HANDLE},
      {"BitBlt into a deleted DC",
       [](const Fixture& f) { return INT_PTR{BitBlt(f.deleted, 0, 0, 1, 1, f.memory, 0, 0, SRCCOPY)}; }, 0,
       ERROR_INVALID_HANDLE},
      {"BitBlt from no DC",
       [](const Fixture& f) { return INT_PTR{BitBlt(f.window_dc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY)}; }, 0,
       ERROR_INVALID_HANDLE},
      {"BitBlt without a source where none is read",
       [](const Fixture& f) { return INT_PTR{BitBlt(f.window_dc, 0, 0, 1, 1, bogus_dc, 0, 0, PATCOPY)}; }, TRUE,
       0xdeadbeef},
  };
  XpMachine machine;
  ASSERT_TRUE(run_with_bitmaps(machine, [&cases](HINSTANCE instance) {
    Fixture f;
    f.memory = CreateCompatibleDC(nullptr);
    f.window_dc = GetDC(nullptr);
    f.deleted = CreateCompatibleDC(nullptr);
    DeleteDC(f.deleted);
    f.bitmap = load(instance, kPicture);
    for (const Case& c : cases) {
      // Set again before each call, so that an error from one case cannot pass for the result of
      // the next.
      SetLastError(0xdeadbeef);
      EXPECT_EQ(c.result, c.call(f)) << c.name;
      EXPECT_EQ(c.error, GetLastError()) << c.name;
    }
  }));
  EXPECT_EQ(1u, blit_log(machine).blits().size()) << "only the blit that succeeded is recorded";
}

// A DC belongs to the process that made it: another process cannot use or delete it.
TEST(Gdi32Bitmaps, DcsBelongToTheirProcess) {
  XpMachine machine;
  // Static so that both programs, written as lambdas without captures, share the handle's value.
  static HDC foreign;
  run_program(machine, [] { foreign = CreateCompatibleDC(nullptr); });
  ASSERT_NE(nullptr, foreign);
  run_program(machine, [] {
    // The target is a good DC of this process, so a failing blit can only be due to the foreign
    // source.
    HDC own = GetDC(nullptr);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(BitBlt(own, 0, 0, 1, 1, foreign, 0, 0, SRCCOPY));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_FALSE(DeleteDC(foreign));
    EXPECT_EQ(nullptr, CreateCompatibleDC(foreign));
  });
  EXPECT_TRUE(blit_log(machine).blits().empty());
}
