// Cost of repainting the whole 880 x 476 status window headless: five area fills, the grid lines,
// about sixty texts, and forty child controls painted over it (aim: well under 1 ms).
#include "platform/window/test_driver.h"
#include "platform/window/winapi.h"

#include <benchmark/benchmark.h>

#include <string>

namespace kvt {
namespace {

constexpr int kRowTops[] = {119, 147, 175, 203, 231, 259, 287, 315, 343, 371};
constexpr int kLabelXs[] = {23, 111, 235, 341, 448, 554, 670};

HBRUSH g_black;
HBRUSH g_lightBlue;
HBRUSH g_green;
HPEN g_blackPen;
HPEN g_whitePen;

void lf_line(HDC dc, int x0, int y0, int x1, int y1) {
  POINT p[2] = {{x0, y0}, {x1, y1}};
  Polyline(dc, p, 2);
}

void lf_text(HDC dc, int x, int y, const std::u16string& text, COLORREF colour) {
  SetTextColor(dc, colour);
  TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

LRESULT lf_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT areas[] = {{0, 0, 880, 28}, {0, 28, 880, 112}, {0, 112, 880, 392}, {0, 392, 880, 448}, {0, 448, 880, 476}};
      FillRect(dc, &areas[0], g_black);
      FillRect(dc, &areas[1], g_black);
      FillRect(dc, &areas[2], g_lightBlue);
      FillRect(dc, &areas[3], g_black);
      FillRect(dc, &areas[4], g_green);
      SelectObject(dc, g_whitePen);
      for (int y : {28, 113, 449, 392}) lf_line(dc, 0, y, 880, y);
      SelectObject(dc, g_blackPen);
      for (int y : {140, 308}) lf_line(dc, 0, y, 880, y);
      for (int y : {168, 196, 224, 252, 280}) lf_line(dc, 0, y, 642, y);
      lf_line(dc, 642, 140, 642, 308);
      lf_line(dc, 425, 29, 425, 112);
      SetBkMode(dc, TRANSPARENT);
      lf_text(dc, 3, 7, u"Version 1.0.0", RGB(50, 205, 50));
      lf_text(dc, 390, 7, u"Kestrove", RGB(50, 205, 50));
      lf_text(dc, 5, 35, u"MSFS 2020 connected", RGB(50, 205, 50));
      lf_text(dc, 5, 63, u"Airbus A320neo Asobo", RGB(50, 205, 50));
      lf_text(dc, 5, 91, u"# liveries: 12345", RGB(50, 205, 50));
      for (int y : kRowTops)
        for (int x : kLabelXs) lf_text(dc, x, y, u"Label text", RGB(0, 0, 0));
      lf_text(dc, 5, 399, u"EHAM Amsterdam Schiphol, Asobo, wk=51", RGB(50, 205, 50));
      lf_text(dc, 3, 455, u"The new MAX_LIVE is 120", RGB(255, 255, 0));
      EndPaint(h, &ps);
      return 0;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
      SetBkMode(reinterpret_cast<HDC>(w), OPAQUE);
      SetBkColor(reinterpret_cast<HDC>(w), RGB(153, 204, 255));
      return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
    default:
      return DefWindowProcW(h, m, w, l);
  }
}

HWND lf_makeStatusWindow() {
  wintest::gf_resetAll();
  g_black = CreateSolidBrush(RGB(0, 0, 0));
  g_lightBlue = CreateSolidBrush(RGB(153, 204, 255));
  g_green = CreateSolidBrush(RGB(50, 205, 50));
  g_blackPen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  g_whitePen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  WNDCLASSEXW wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &lf_proc;
  wc.hbrBackground = g_black;
  wc.lpszClassName = u"KestroveBench";
  RegisterClassExW(&wc);
  HWND top = CreateWindowExW(0, u"KestroveBench", u"Kestrove", WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 400, 20,
                             880, 516, nullptr, nullptr, nullptr, nullptr);
  int id = 32771;
  auto child = [&](const char16_t* cls, DWORD style, int x, int y, int w, int h, const char16_t* text) {
    CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, top,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)), nullptr, nullptr);
  };
  // 26 check boxes, 11 edits, 3 buttons, laid out on the rows like the status window.
  for (int i = 0; i < 26; ++i) child(u"button", BS_CHECKBOX, 5 + 106 * (i % 8), kRowTops[i % 10] + 2, 12, 12, u"");
  for (int i = 0; i < 10; ++i) child(u"Edit", WS_BORDER, 217 + 50 * (i % 5), kRowTops[i], 50, 16, u"40");
  child(u"Edit", WS_BORDER, 111, 119, 1200, 16, u"C:/Users/pilot/AppData/Local/Packages/Community");
  child(u"button", BS_DEFPUSHBUTTON, 323, 257, 70, 20, u"Unblock");
  child(u"button", BS_DEFPUSHBUTTON, 758, 341, 90, 20, u"Re-read");
  child(u"button", BS_DEFPUSHBUTTON, 758, 369, 90, 20, u"Flush static");
  wintest::gf_pump();
  return top;
}

void BM_FullRepaint(benchmark::State& state) {
  HWND top = lf_makeStatusWindow();
  for (auto _ : state) {
    InvalidateRect(top, nullptr, TRUE);
    wintest::gf_pump();
  }
  benchmark::DoNotOptimize(wintest::gf_snapshot(top).pixels.data());
  wintest::gf_resetAll();
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);

void BM_MessageLineRepaint(benchmark::State& state) {
  HWND top = lf_makeStatusWindow();
  RECT messageRect{0, 448, 880, 476};
  for (auto _ : state) {
    InvalidateRect(top, &messageRect, TRUE);
    wintest::gf_pump();
  }
  wintest::gf_resetAll();
}
BENCHMARK(BM_MessageLineRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kvt
