// Painting and drawing of the window layer: the paint cycle, the pixels of each drawing call, the
// colour query of edits, snapshots as PNG and the invalidation checker.
#include "window_fixture.h"

#include "platform/window/font6x13.h"
#include "tests/support/temp_dir.h"

#include <filesystem>

namespace kvt::testing_window {
namespace {

using namespace wintest;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(50, 205, 50);
constexpr COLORREF kLightBlue = RGB(153, 204, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// A window whose paint runs `draw` on the paint's device context.
struct PaintTest : WindowTest {
  // Stays set after paint() returns, so later repaints run it again and see the current values of
  // variables it captured by reference.
  std::function<void(HDC)> draw;
  HWND top = nullptr;

  void SetUp() override {
    WindowTest::SetUp();
    g_hook = [this](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      // Other windows' paints are left to their own handling. top is still null while makeTop
      // runs, so a paint during creation is passed on as well.
      if (m != WM_PAINT || h != top) return std::nullopt;
      PAINTSTRUCT ps;
      // BeginPaint sends the erase message and validates the area. Without the pair, Windows-style
      // painting would keep asking for WM_PAINT.
      HDC dc = BeginPaint(h, &ps);
      if (draw) draw(dc);
      EndPaint(h, &ps);
      return 0;
    };
    top = makeTop(200, 140);  // client 200 x 100
    // Works off the messages of creation, so the test body starts with the first paint behind it.
    gf_pump();
  }

  // Repaints everything with `d` and returns the picture.
  Image paint(std::function<void(HDC)> d) {
    draw = std::move(d);
    // Invalidating only marks the area; the drawing happens when gf_pump delivers WM_PAINT, so the
    // snapshot has to come after it.
    InvalidateRect(top, nullptr, TRUE);
    gf_pump();
    return gf_snapshot(top);
  }
};

// The constants are COLORREF values and must be turned into the snapshot's pixel form before they
// are compared.
std::uint32_t px(COLORREF c) { return gf_pixelOf(c); }

TEST_F(PaintTest, EraseFillsWithTheClassBrushFirstAndWithoutEraseNothingIsErased) {
  HBRUSH red = CreateSolidBrush(kRed);
  paint([&](HDC dc) {
    RECT r{0, 0, 200, 100};
    FillRect(dc, &r, red);
  });
  PaintRecord record = gf_lastPaint(top);
  // Two operations are expected: the erase, then the test's own FillRect.
  ASSERT_EQ(record.ops.size(), 2u);
  EXPECT_EQ(record.ops[0].kind, DrawOp::Kind::fill);
  EXPECT_EQ(record.ops[0].colour, kClassBrushColour) << "WM_ERASEBKGND through the default procedure";
  EXPECT_EQ(record.ops[1].colour, kRed);

  // With no draw function the handler only begins and ends the paint, so an operation in the
  // record could come only from an erase.
  draw = nullptr;
  InvalidateRect(top, nullptr, FALSE);
  gf_pump();
  EXPECT_TRUE(gf_lastPaint(top).ops.empty());
  EXPECT_EQ(gf_snapshot(top).at(50, 50), px(kRed)) << "not erased, so the old picture stays";
}

TEST_F(PaintTest, PaintIsClippedToTheInvalidatedArea) {
  HBRUSH red = CreateSolidBrush(kRed);
  HBRUSH green = CreateSolidBrush(kGreen);
  paint([&](HDC dc) {
    RECT r{0, 0, 200, 100};
    FillRect(dc, &r, red);
  });
  // Green is asked for over the whole client area, so red pixels that remain are the work of the
  // clip alone.
  draw = [&](HDC dc) {
    RECT r{0, 0, 200, 100};
    FillRect(dc, &r, green);
  };
  // The right and bottom edges are exclusive: (29, 39) is the last green corner, while column 30
  // and row 40 stay red.
  RECT area{10, 20, 30, 40};
  InvalidateRect(top, &area, FALSE);
  gf_pump();
  Image shot = gf_snapshot(top);
  EXPECT_EQ(gf_lastPaint(top).clip.left, 10);
  EXPECT_EQ(gf_lastPaint(top).clip.bottom, 40);
  EXPECT_EQ(shot.at(10, 20), px(kGreen));
  EXPECT_EQ(shot.at(29, 39), px(kGreen));
  EXPECT_EQ(shot.at(30, 39), px(kRed));
  EXPECT_EQ(shot.at(29, 40), px(kRed));
  EXPECT_EQ(shot.at(9, 20), px(kRed));
}

TEST_F(PaintTest, ChildrenArePaintedOverTheirParent) {
  HBRUSH red = CreateSolidBrush(kRed);
  draw = [&](HDC dc) {
    RECT r{0, 0, 200, 100};
    FillRect(dc, &r, red);
  };
  // The rectangle is in the parent's client coordinates, but the child's clip is in its own: 32 -
  // 20 gives the right edge 12 checked below.
  HWND box = makeChild(top, u"button", WS_CHILD | WS_VISIBLE | BS_CHECKBOX, 1, RECT{20, 30, 32, 42});
  // Reaches from 150 to 250 while the parent ends at 200, so column 199 is the last one that can
  // show.
  HWND edit = makeChild(top, u"Edit", WS_CHILD | WS_VISIBLE | WS_BORDER, 2, RECT{150, 10, 250, 26});
  InvalidateRect(top, nullptr, TRUE);
  gf_pump();
  Image shot = gf_snapshot(top);
  EXPECT_EQ(shot.at(25, 35), px(kWhite)) << "inside the check box";
  EXPECT_EQ(shot.at(19, 35), px(kRed));
  EXPECT_EQ(shot.at(150, 10), px(kBlack)) << "the edit's border";
  EXPECT_EQ(shot.at(199, 15), px(kWhite)) << "the edit, cut at the parent's edge";
  EXPECT_EQ(gf_lastPaint(box).clip.right, 12);
  EXPECT_FALSE(gf_lastPaint(edit).ops.empty());

  // A control's own change repaints only the control.
  g_seen.clear();
  CheckDlgButton(top, 1, BST_CHECKED);
  gf_pump();
  // The parent must get no WM_PAINT here, or it would redraw its whole picture for one tick.
  EXPECT_TRUE(gf_seenOf(top, WM_PAINT).empty());
  EXPECT_EQ(gf_snapshot(top).at(20 + 5, 30 + 9), px(kBlack)) << "the tick's low point";
  EXPECT_EQ(gf_paintClippedVsFull(top), 0);
}

TEST_F(PaintTest, FillsLinesAndSelectionFollowTheirPixelRules) {
  HBRUSH yellow = CreateSolidBrush(kYellow);
  HPEN white = CreatePen(PS_SOLID, 1, kWhite);
  // SelectObject returns the object it replaces: the first call gives the default pen, and putting
  // that back must return the white one.
  HGDIOBJ previousPen = nullptr;
  HGDIOBJ restoredPen = nullptr;
  Image shot = paint([&](HDC dc) {
    RECT r{2, 3, 5, 7};
    FillRect(dc, &r, yellow);
    previousPen = SelectObject(dc, white);
    POINT h[2] = {{10, 50}, {15, 50}};
    Polyline(dc, h, 2);
    POINT v[2] = {{20, 50}, {20, 45}};
    Polyline(dc, v, 2);
    POINT d[2] = {{30, 60}, {34, 64}};
    Polyline(dc, d, 2);
    restoredPen = SelectObject(dc, previousPen);
  });
  EXPECT_EQ(restoredPen, white);
  struct Pixel {
    int x, y;
    COLORREF colour;
  };
  // FillRect covers columns 2 to 4 and rows 3 to 6 of {2, 3, 5, 7}. Lines leave out their last
  // point in whichever direction they run, so the one from y 50 up to 45 ends at 46.
  const Pixel expected[] = {
      {2, 3, kYellow},  {4, 6, kYellow},  {5, 6, kBlack},   {4, 7, kBlack},  // half-open rectangle
      {10, 50, kWhite}, {14, 50, kWhite}, {15, 50, kBlack},                  // the end point is left out
      {20, 50, kWhite}, {20, 46, kWhite}, {20, 45, kBlack},                  // upwards too
      {30, 60, kWhite}, {33, 63, kWhite}, {34, 64, kBlack},                  // diagonal
  };
  for (const Pixel& p : expected) EXPECT_EQ(shot.at(p.x, p.y), px(p.colour)) << p.x << "," << p.y;
  // The default pen is black: a line without a selected pen draws black on black.
  PaintRecord record = gf_lastPaint(top);
  // The erase, the fill and three lines. Index 2 is therefore the first line, and its record keeps
  // the given end 15 although that pixel is not drawn.
  ASSERT_EQ(record.ops.size(), 5u);
  EXPECT_EQ(record.ops[2].kind, DrawOp::Kind::line);
  EXPECT_EQ(record.ops[2].from.x, 10);
  EXPECT_EQ(record.ops[2].to.x, 15);
  EXPECT_EQ(record.ops[2].colour, kWhite);
}

TEST_F(PaintTest, TextCellsFollowTheFontAndTheBackgroundMode) {
  Image shot = paint([&](HDC dc) {
    SetTextColor(dc, kGreen);
    SetBkColor(dc, kLightBlue);
    // SetBkMode returns the previous mode, so this call also reads the default of a new context.
    EXPECT_EQ(SetBkMode(dc, OPAQUE), OPAQUE) << "a new context draws opaque";
    TextOutW(dc, 10, 10, u"A", 1);
    SetBkMode(dc, TRANSPARENT);
    // The length counts UTF-16 units, not characters: 1 + 1 + 2 for the surrogate pair + 1 makes
    // 5.
    TextOutW(dc, 10, 40, u"A\u4e2d\U0001F600x", 5);
  });
  // Each character is drawn from the first column of its ink and moves the pen on by its advance.
  auto expectGlyph = [&](char32_t cp, int x, int y, COLORREF background, const char* what) {
    const std::uint8_t* rows = gf_glyphRows(cp);
    const GlyphMetrics metrics = gf_glyphMetrics(cp);
    for (int gy = 0; gy < kGlyphHeight; ++gy)
      for (int gx = 0; gx < metrics.advance; ++gx) {
        // Bit 0x20 is the leftmost column and each shift moves one to the right, so column 2 is
        // tested with 0x08. firstColumn + gx can run past the cell; those columns are spacing and
        // show the background.
        const int column = metrics.firstColumn + gx;
        const bool on = column < kGlyphWidth && (rows[gy] & (0x20u >> column));
        EXPECT_EQ(shot.at(x + gx, y + gy), px(on ? kGreen : background)) << what << " " << gx << "," << gy;
      }
  };
  expectGlyph(U'A', 10, 10, kLightBlue, "opaque");
  expectGlyph(U'A', 10, 40, kBlack, "transparent");
  // The expected x positions add up the advances: after the A comes one box for the unknown
  // character and one for the surrogate pair, so the x starts two boxes later.
  const int afterA = 10 + gf_glyphMetrics(U'A').advance;
  expectGlyph(U'\u4e2d', afterA, 40, kBlack, "no glyph: a box");
  const int box = gf_glyphMetrics(U'\u4e2d').advance;
  expectGlyph(U'\U0001F600', afterA + box, 40, kBlack, "a surrogate pair: one box");
  expectGlyph(U'x', afterA + 2 * box, 40, kBlack, "after the boxes");
  PaintRecord record = gf_lastPaint(top);
  // The erase and two texts: a TextOutW call is recorded once, however many characters it draws.
  ASSERT_EQ(record.ops.size(), 3u);
  EXPECT_EQ(record.ops[1].text, u"A");
  EXPECT_EQ(record.ops[1].bkMode, OPAQUE);
  EXPECT_EQ(record.ops[1].bkColour, kLightBlue);
  EXPECT_EQ(record.ops[2].bkMode, TRANSPARENT);
  EXPECT_EQ(record.ops[2].from.y, 40);
}

TEST_F(PaintTest, DrawingOutsideTheSurfaceIsCut) {
  HBRUSH yellow = CreateSolidBrush(kYellow);
  Image shot = paint([&](HDC dc) {
    RECT r{-50, -50, 500, 500};
    FillRect(dc, &r, yellow);
    // From (195, 95) only five columns and five rows remain before the edge, so both letters cross
    // it and must not write beyond the surface.
    TextOutW(dc, 195, 95, u"WW", 2);
    POINT line[2] = {{-10, 99}, {400, 99}};
    Polyline(dc, line, 2);
  });
  EXPECT_EQ(shot.width, 200);
  EXPECT_EQ(shot.at(0, 0), px(kYellow));
  EXPECT_EQ(shot.at(199, 99), px(kBlack)) << "the line, black default pen";
}

// The parent decides an edit's colours on the edit's device context.
TEST_F(PaintTest, EditAsksItsParentForColoursEnabledAndDisabled) {
  std::vector<UINT> asked;
  std::vector<HWND> askedBy;
  // The init-capture copies the fixture's hook before g_hook is overwritten. Without passing on to
  // that copy, the top window would lose its paint handler.
  g_hook = [&, base = g_hook](HWND h, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
    if (m == WM_CTLCOLOREDIT || m == WM_CTLCOLORSTATIC) {
      asked.push_back(m);
      // For the colour messages, lParam carries the edit's handle and wParam its device context.
      askedBy.push_back(reinterpret_cast<HWND>(l));
      HDC dc = reinterpret_cast<HDC>(w);
      SetBkMode(dc, OPAQUE);
      SetBkColor(dc, kLightBlue);
      // The returned brush fills the field, while SetBkColor affects only opaque text cells. That
      // is why the field is white here although the background colour is light blue.
      return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
    }
    return base(h, m, w, l);
  };
  HWND edit = makeChild(top, u"Edit", WS_CHILD | WS_VISIBLE | WS_BORDER, 5, RECT{10, 10, 110, 26}, u"40");
  gf_pump();
  // No InvalidateRect follows, so the second colour query shows that the change of state itself
  // causes a repaint.
  EnableWindow(edit, FALSE);
  gf_pump();
  ASSERT_EQ(asked, (std::vector<UINT>{WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC}));
  EXPECT_EQ(askedBy[0], edit);
  PaintRecord record = gf_lastPaint(edit);
  ASSERT_EQ(record.ops.size(), 3u);  // border, inside, text
  EXPECT_EQ(record.ops[1].rect.left, 1);
  EXPECT_EQ(record.ops[1].colour, kWhite) << "the DC brush keeps its default colour";
  EXPECT_EQ(record.ops[2].text, u"40");
  EXPECT_EQ(record.ops[2].bkMode, TRANSPARENT) << "an edit without the focus shows no selection";
  EXPECT_NE(record.ops[2].colour, kBlack) << "disabled text is grey";
  Image shot = gf_snapshot(top);
  EXPECT_EQ(shot.at(11, 11), px(kWhite));
  EXPECT_EQ(shot.at(12, 12), px(kWhite)) << "the text lies on the field";

  // The edit the user types into shows its text selected, on the background its parent chose.
  EnableWindow(edit, TRUE);
  // The click gives the edit the focus, which switches its text from transparent to opaque. The
  // pixel at (12, 12), white before, then belongs to a light blue text cell.
  gf_click(edit);
  gf_pump();
  record = gf_lastPaint(edit);
  ASSERT_EQ(record.ops.size(), 3u);
  EXPECT_EQ(record.ops[2].bkMode, OPAQUE);
  EXPECT_EQ(record.ops[2].bkColour, kLightBlue);
  shot = gf_snapshot(top);
  EXPECT_EQ(shot.at(12, 12), px(kLightBlue)) << "glyph cells take the background colour";
}

TEST_F(PaintTest, TextIsSetProportionallyWithDigitsInFullCells) {
  struct Case {
    std::u16string text;
    int width;
  };
  // Digits keep the full cell, so numbers of equal length are equally wide. Letters may be
  // narrower: "Light aircraft" has 14 characters and would take 84 pixels in cells of six, but
  // takes 78. The surrogate pair counts as one box, not two.
  const Case cases[] = {
      {u"", 0},
      {u"m", kGlyphWidth},
      {u"i", 4},
      {u"l", 4},
      {u" ", kSpaceAdvance},
      {u"\u00a0", kSpaceAdvance},
      {u"1", kGlyphWidth},
      {u"0123456789", 10 * kGlyphWidth},
      {u"Light aircraft", 78},
      {u"\U0001F600", gf_glyphMetrics(U'\u4e2d').advance},
  };
  for (const Case& c : cases) EXPECT_EQ(gf_textWidth(c.text), c.width) << std::string(c.text.begin(), c.text.end());
  // Every character moves the pen on by at least one pixel and at most one cell.
  for (char32_t cp = 0; cp < 0x200; ++cp) {
    const GlyphMetrics m = gf_glyphMetrics(cp);
    const auto code = static_cast<unsigned>(cp);
    EXPECT_GE(m.advance, 1) << code;
    EXPECT_LE(m.advance, kGlyphWidth) << code;
    EXPECT_GE(m.firstColumn, 0) << code;
    EXPECT_LT(m.firstColumn, kGlyphWidth) << code;
  }
}

TEST_F(PaintTest, LongEditTextShowsItsEndOnlyWhileTheEditHasTheFocus) {
  // Seven digits of six pixels need 42, more than the 34 of this field. Six would still need 36,
  // so the focused edit shows the last five.
  HWND edit = makeChild(top, u"Edit", WS_CHILD | WS_VISIBLE | WS_BORDER, 5, RECT{10, 10, 44, 26}, u"1234567");
  // Exists only to take the focus away from the first edit.
  HWND other = makeChild(top, u"Edit", WS_CHILD | WS_VISIBLE | WS_BORDER, 6, RECT{10, 40, 44, 56});
  gf_pump();
  // Without the focus the whole string is drawn and the clip cuts it; with the focus the drawn
  // string itself is shorter.
  EXPECT_EQ(gf_lastPaint(edit).ops.back().text, u"1234567") << "from its start; the field cuts it";
  gf_click(edit);
  gf_pump();
  EXPECT_EQ(gf_lastPaint(edit).ops.back().text, u"34567") << "five cells fit in 34 pixels";
  gf_click(other);
  gf_pump();
  EXPECT_EQ(gf_lastPaint(edit).ops.back().text, u"1234567");
  EXPECT_EQ(gf_paintClippedVsFull(top), 0);
}

TEST_F(PaintTest, PushButtonCentresItsCaption) {
  HWND button =
      makeChild(top, u"button", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 9, RECT{10, 50, 100, 70}, u"Re-read");
  gf_pump();
  PaintRecord record = gf_lastPaint(button);
  ASSERT_FALSE(record.ops.empty());
  // The caption is drawn last, so back() finds it without relying on how many operations the
  // button's face takes.
  const DrawOp& caption = record.ops.back();
  EXPECT_EQ(caption.text, u"Re-read");
  // The button is 90 wide (10 to 100), and the position is in its own coordinates, so its left
  // edge 10 is not added.
  EXPECT_EQ(caption.from.x, (90 - gf_textWidth(u"Re-read")) / 2);
  EXPECT_EQ(caption.bkMode, TRANSPARENT);
  EXPECT_EQ(caption.colour, kBlack);
  EnableWindow(button, FALSE);
  gf_pump();
  EXPECT_NE(gf_lastPaint(button).ops.back().colour, kBlack);
}

TEST_F(PaintTest, SnapshotSurvivesAPngRoundTrip) {
  HBRUSH yellow = CreateSolidBrush(kYellow);
  Image shot = paint([&](HDC dc) {
    RECT r{5, 5, 60, 30};
    FillRect(dc, &r, yellow);
    SetTextColor(dc, kGreen);
    TextOutW(dc, 3, 60, u"Version 1.0", 11);
  });
  const test::TempDir temp;
  const std::filesystem::path& dir = temp.path();
  std::filesystem::path file = dir / "snapshot.png";
  ASSERT_TRUE(gf_writePng(shot, file));
  std::optional<Image> back = gf_readPng(file);
  ASSERT_TRUE(back);
  // PNG is lossless, so the comparison is exact and needs no tolerance.
  EXPECT_TRUE(*back == shot);
  // Writing fails when the folder is missing and does not create it; an image without pixels is
  // refused as well.
  EXPECT_FALSE(gf_writePng(shot, dir / "missing" / "snapshot.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  EXPECT_FALSE(gf_writePng(Image{}, dir / "empty.png"));
}

TEST_F(PaintTest, CheckerFindsAChangeShownWithoutItsInvalidation) {
  // The draw function captures this string by reference, so assigning to it changes what the next
  // paint shows without invalidating anything.
  std::u16string shown = u"live:   3";
  paint([&](HDC dc) {
    // Transparent text does not clear what lies under it, so a new digit needs the erase requested
    // by the TRUE passed to InvalidateRect.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kGreen);
    TextOutW(dc, 10, 60, shown.c_str(), static_cast<int>(shown.size()));
  });
  EXPECT_EQ(gf_paintClippedVsFull(top), 0);
  shown = u"live:   4";
  // Covers rows 0 to 27, but the text starts at row 60: the old 3 stays visible where a full
  // repaint would show 4, and the checker counts the difference.
  RECT wrongArea{0, 0, 200, 28};
  InvalidateRect(top, &wrongArea, TRUE);
  EXPECT_GT(gf_paintClippedVsFull(top), 0);
  shown = u"live:   5";
  // Rows 56 to 79 enclose the whole text line, so repainting just this area gives the same picture
  // as a full repaint.
  RECT rightArea{0, 56, 200, 80};
  InvalidateRect(top, &rightArea, TRUE);
  EXPECT_EQ(gf_paintClippedVsFull(top), 0);
}

}  // namespace
}  // namespace kvt::testing_window
