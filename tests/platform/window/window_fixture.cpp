/*
 * Gives the window tests a window class whose procedure keeps a record of its messages. A message
 * goes into g_seen first, then to g_hook, and on to DefWindowProcW when there is no hook or it
 * gives no value. SetUp resets the layer and registers the class, so it has to run before makeTop;
 * TearDown clears the same shared state.
 */
#include "window_fixture.h"

namespace kvt::testing_window {

std::vector<MSG> g_seen;
std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> g_hook;

LRESULT gf_recordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m;
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  g_seen.push_back(m);
  if (g_hook) {
    // Tests whether there is a value, not what it is: a hook that returns 0 has answered the
    // message.
    if (std::optional<LRESULT> answer = g_hook(hwnd, message, wParam, lParam)) return *answer;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

std::vector<MSG> gf_seenOf(HWND hwnd, UINT message) {
  std::vector<MSG> out;
  for (const MSG& m : g_seen)
    if (m.hwnd == hwnd && m.message == message) out.push_back(m);
  return out;
}

void WindowTest::SetUp() {
  wintest::gf_resetAll();
  g_seen.clear();
  g_hook = nullptr;
  WNDCLASSEXW wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &gf_recordingProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = CreateSolidBrush(kClassBrushColour);
  wc.lpszClassName = kRecordingClass;
  ASSERT_NE(RegisterClassExW(&wc), 0);
}

void WindowTest::TearDown() {
  wintest::gf_resetAll();
  g_hook = nullptr;
  g_seen.clear();
}

HWND WindowTest::makeTop(int width, int height, DWORD style) {
  HWND h = CreateWindowExW(0, kRecordingClass, u"Test", style, 400, 20, width, height, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  EXPECT_NE(h, nullptr);
  return h;
}

// The rectangle is in the parent's client coordinates with right and bottom excluded, so {5, 121,
// 17, 133} makes a 12 by 12 control. For a child window the menu argument carries the id.
HWND WindowTest::makeChild(HWND parent, const char16_t* className, DWORD style, int id, RECT r, const char16_t* text) {
  HWND h = CreateWindowExW(0, className, text, style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  EXPECT_NE(h, nullptr);
  return h;
}

}  // namespace kvt::testing_window
