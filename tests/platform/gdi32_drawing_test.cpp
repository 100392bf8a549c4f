// Drawing on pixels through the documented calls: brushes and FillRect, BitBlt's raster
// operations on colours read back with GetPixel, text inside the extent GetTextExtentPoint32A
// gives, ExtTextOutA's clipping, DrawTextA's measuring, and the stock objects SelectObject hands
// back.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "support/machine_fixture.h"

using ambrix::Machine;
using ambrix::testing::run_program;

namespace {

// A memory DC holding a w x h bitmap filled with `colour`; the bitmap is given back.
HDC filled_dc(int w, int h, COLORREF colour, HBITMAP& bitmap) {
  // Callers own both results and must delete the DC before the bitmap, because a bitmap cannot be
  // deleted while it is selected into a DC.
  HDC dc = CreateCompatibleDC(nullptr);
  bitmap = CreateCompatibleBitmap(dc, w, h);
  SelectObject(dc, bitmap);
  const RECT all{0, 0, w, h};
  HBRUSH brush = CreateSolidBrush(colour);
  // FillRect leaves out the right and bottom edges, so {0, 0, w, h} covers exactly w x h pixels.
  FillRect(dc, &all, brush);
  // FillRect took the brush as an argument and it was not selected into the DC, so it can be
  // deleted at once.
  DeleteObject(brush);
  return dc;
}

// How many pixels of `r` are `colour`.
int count(HDC dc, const RECT& r, COLORREF colour) {
  // The right and bottom edges are left out, as in FillRect, and each exact match adds 1. A point
  // outside the bitmap reads as CLR_INVALID, which equals no RGB value.
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += GetPixel(dc, x, y) == colour;
  return n;
}

TEST(Gdi32Drawing, BitBltRasterOperations) {
  constexpr COLORREF kSource = RGB(0xF0, 0x0F, 0x55);
  constexpr COLORREF kTarget = RGB(0x3C, 0xC3, 0xFF);
  constexpr COLORREF kBrush = RGB(0x12, 0x34, 0x56);
  struct Case {
    DWORD rop;
    COLORREF expected;
    const char* name;
  };
  // A COLORREF is laid out as 0x00BBGGRR, so kSource is 0x550FF0 and kTarget 0xFFC33C; SRCAND then
  // gives 0x550330 and SRCINVERT 0xAACCCC. The 0xFFFFFF mask clears the top byte that ~ sets:
  // ~kSource becomes 0xAAF00F.
  const Case cases[] = {
      {SRCCOPY, kSource, "SRCCOPY"},
      {SRCPAINT, kSource | kTarget, "SRCPAINT"},
      {SRCAND, kSource & kTarget, "SRCAND"},
      {SRCINVERT, kSource ^ kTarget, "SRCINVERT"},
      {SRCERASE, kSource & (~kTarget & 0xFFFFFF), "SRCERASE"},
      {NOTSRCCOPY, ~kSource & 0xFFFFFF, "NOTSRCCOPY"},
      {DSTINVERT, ~kTarget & 0xFFFFFF, "DSTINVERT"},
      {MERGECOPY, kSource & kBrush, "MERGECOPY"},
      {PATCOPY, kBrush, "PATCOPY"},
      {PATINVERT, kBrush ^ kTarget, "PATINVERT"},
      {BLACKNESS, 0, "BLACKNESS"},
      {WHITENESS, 0xFFFFFF, "WHITENESS"},
  };
  Machine machine;
  run_program(machine, [&] {
    HBITMAP source_bitmap = nullptr;
    HDC source = filled_dc(4, 4, kSource, source_bitmap);
    for (const Case& c : cases) {
      HBITMAP target_bitmap = nullptr;
      // Each case gets a fresh target, since many of the operations combine with the pixels
      // already there.
      HDC target = filled_dc(4, 4, kTarget, target_bitmap);
      HBRUSH brush = CreateSolidBrush(kBrush);
      // MERGECOPY, PATCOPY and PATINVERT take their pattern from the brush selected into the
      // target DC.
      HGDIOBJ old_brush = SelectObject(target, brush);
      EXPECT_TRUE(BitBlt(target, 1, 1, 2, 2, source, 0, 0, c.rop)) << c.name;
      // The 2 x 2 block at (1, 1) covers x and y from 1 to 2, so (1, 1) and (2, 2) are its
      // opposite corners and (3, 3) is the first diagonal pixel past it.
      EXPECT_EQ(c.expected, GetPixel(target, 1, 1)) << c.name;
      EXPECT_EQ(c.expected, GetPixel(target, 2, 2)) << c.name;
      EXPECT_EQ(kTarget, GetPixel(target, 3, 3)) << c.name << ": outside the rectangle";
      SelectObject(target, old_brush);
      DeleteObject(brush);
      DeleteDC(target);
      DeleteObject(target_bitmap);
    }
    DeleteDC(source);
    DeleteObject(source_bitmap);
  });
}

TEST(Gdi32Drawing, TextLiesInsideItsExtentAndClipping) {
  Machine machine;
  run_program(machine, [] {
    HBITMAP bitmap = nullptr;
    HDC dc = filled_dc(120, 40, RGB(255, 255, 255), bitmap);
    SetBkMode(dc, TRANSPARENT);
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "Undock", 6, &size));
    EXPECT_GT(size.cx, 20);
    EXPECT_GT(size.cy, 8);
    ASSERT_TRUE(TextOutA(dc, 10, 5, "Undock", 6));
    // A new DC draws black text with its reference point at the top left, so the extent is laid
    // off from (10, 5).
    const int ink = count(dc, {10, 5, 10 + size.cx, 5 + size.cy}, RGB(0, 0, 0));
    EXPECT_GT(ink, 20) << "the glyphs";
    EXPECT_EQ(ink, count(dc, {0, 0, 120, 40}, RGB(0, 0, 0))) << "nothing outside the extent";

    HBITMAP clipped_bitmap = nullptr;
    HDC clipped = filled_dc(120, 40, RGB(255, 255, 255), clipped_bitmap);
    SetBkMode(clipped, TRANSPARENT);
    // The clip edge falls halfway through the text's width, so there is ink to keep on its left
    // and ink to cut on its right.
    const RECT half{0, 0, 10 + size.cx / 2, 40};
    ASSERT_TRUE(ExtTextOutA(clipped, 10, 5, ETO_CLIPPED, &half, "Undock", 6, nullptr));
    EXPECT_GT(count(clipped, half, RGB(0, 0, 0)), 0);
    EXPECT_EQ(0, count(clipped, {half.right, 0, 120, 40}, RGB(0, 0, 0))) << "ETO_CLIPPED keeps to the rectangle";

    // With DT_CALCRECT nothing is drawn: the width of 60 goes in as the limit for breaking lines,
    // and the rectangle comes back fitted to the text.
    RECT measured{0, 0, 60, 0};
    const int height = DrawTextA(dc, "one two three four", -1, &measured, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_GE(height, 2 * size.cy) << "broken into lines that fit 60 pixels";
    EXPECT_LE(measured.right, 60);
    DeleteDC(dc);
    DeleteObject(bitmap);
    DeleteDC(clipped);
    DeleteObject(clipped_bitmap);
  });
}

TEST(Gdi32Drawing, SelectObjectHandsBackTheStockDefaults) {
  Machine machine;
  run_program(machine, [] {
    HDC dc = CreateCompatibleDC(nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(4, 5, 6));
    // SelectObject returns the object it replaces, so the first selection of each kind reveals
    // what a new DC starts with.
    EXPECT_EQ(GetStockObject(WHITE_BRUSH), SelectObject(dc, brush));
    EXPECT_EQ(GetStockObject(BLACK_PEN), SelectObject(dc, pen));
    // Putting the stock brush back releases the test's own brush, which is why the DeleteObject
    // after it can succeed.
    EXPECT_EQ(brush, SelectObject(dc, GetStockObject(WHITE_BRUSH)));
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH))) << "a stock object stays, and the call succeeds";
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
    SelectObject(dc, bitmap);
    EXPECT_FALSE(DeleteObject(bitmap)) << "still selected";
    SetLastError(0xdeadbeef);
    EXPECT_EQ(CLR_INVALID, SetTextColor(reinterpret_cast<HDC>(0x4242), 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    // Deleting the DC releases the bitmap and the pen still selected into it, so both deletions
    // below succeed.
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteObject(pen));
  });
}

}  // namespace
