// The window layer of winapi.h on Windows: the system's own windows, controls, message queue and
// paint cycle. The layer's values, structures and procedure shapes are the system's (checked below),
// so most calls pass straight through; what the layer adds:
//  - a top-level window with a caption gets the client area the layer promises (as wide as asked,
//    40 pixels less high), whatever the system's frame and caption measure;
//  - painting draws text in a 13-pixel proportional font, the line the program lays its text out in;
//  - calls from another thread that would make the system wait for the GUI thread (setting a text,
//    a check mark, the enabled state, the position) are handed to the GUI thread's queue and carried
//    out there, so that a worker holding a lock the paint needs never waits for that paint; reads
//    from another thread wait a bounded time.
#include <windows.h>

// The system's values of the layer's constants, read before win32_names.h removes their macros.
// clang-format off
#define KVT_LAYER_VALUES(X) \
  X(WM_NULL) X(WM_CREATE) X(WM_DESTROY) X(WM_SETFOCUS) X(WM_KILLFOCUS) X(WM_SETTEXT) X(WM_GETTEXT) \
  X(WM_GETTEXTLENGTH) X(WM_PAINT) X(WM_CLOSE) X(WM_QUIT) X(WM_ERASEBKGND) X(WM_CHAR) X(WM_COMMAND) \
  X(WM_CTLCOLOREDIT) X(WM_CTLCOLORSTATIC) X(WM_LBUTTONDOWN) X(WM_LBUTTONUP) X(WM_USER) X(WM_APP) \
  X(BM_GETCHECK) X(BM_SETCHECK) X(BST_UNCHECKED) X(BST_CHECKED) X(BN_CLICKED) X(CS_VREDRAW) X(CS_HREDRAW) \
  X(WS_OVERLAPPED) X(WS_BORDER) X(WS_DLGFRAME) X(WS_CAPTION) X(WS_SYSMENU) X(WS_DISABLED) X(WS_VISIBLE) \
  X(WS_CHILD) X(BS_PUSHBUTTON) X(BS_DEFPUSHBUTTON) X(BS_CHECKBOX) X(GWLP_WNDPROC) X(GWLP_ID) X(SW_HIDE) \
  X(SW_SHOWNORMAL) X(SW_SHOW) X(SWP_NOSIZE) X(SWP_NOMOVE) X(SWP_NOZORDER) X(SWP_NOACTIVATE) X(TRANSPARENT) \
  X(OPAQUE) X(PS_SOLID) X(DC_BRUSH) X(TRUE) X(FALSE) X(SM_CXSCREEN) X(SM_CYSCREEN) X(SM_XVIRTUALSCREEN) \
  X(SM_YVIRTUALSCREEN) X(SM_CXVIRTUALSCREEN) X(SM_CYVIRTUALSCREEN)
// clang-format on
#define KVT_VALUE(name) static_cast<long long>(name),
namespace {
constexpr long long kSystemValues[] = {KVT_LAYER_VALUES(KVT_VALUE)};
const LPCWSTR kSystemArrow = IDC_ARROW;
const LPCWSTR kSystemApplicationIcon = IDI_APPLICATION;
}  // namespace
#undef KVT_VALUE

#include "platform/system/win32_names.h"
#include "platform/window/winapi.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace kvt::win32 {
namespace {

#define KVT_VALUE(name) static_cast<long long>(name),
constexpr long long kLayerValues[] = {KVT_LAYER_VALUES(KVT_VALUE)};
#undef KVT_VALUE

constexpr bool lf_sameValues() {
  static_assert(std::size(kLayerValues) == std::size(kSystemValues));
  for (std::size_t i = 0; i < std::size(kLayerValues); ++i)
    if (kLayerValues[i] != kSystemValues[i]) return false;
  return true;
}
static_assert(lf_sameValues(), "the layer's constants are the system's");

// The structures the system fills in or reads, laid out as the layer's.
static_assert(sizeof(POINT) == sizeof(::POINT) && offsetof(POINT, y) == offsetof(::POINT, y));
static_assert(sizeof(RECT) == sizeof(::RECT) && offsetof(RECT, bottom) == offsetof(::RECT, bottom));
static_assert(sizeof(CREATESTRUCTW) == sizeof(::CREATESTRUCTW) &&
              offsetof(CREATESTRUCTW, hwndParent) == offsetof(::CREATESTRUCTW, hwndParent) &&
              offsetof(CREATESTRUCTW, x) == offsetof(::CREATESTRUCTW, x) &&
              offsetof(CREATESTRUCTW, style) == offsetof(::CREATESTRUCTW, style) &&
              offsetof(CREATESTRUCTW, dwExStyle) == offsetof(::CREATESTRUCTW, dwExStyle));
static_assert(sizeof(WPARAM) == sizeof(::WPARAM) && sizeof(LPARAM) == sizeof(::LPARAM) &&
              sizeof(LRESULT) == sizeof(::LRESULT) && sizeof(LONG) == sizeof(::LONG));
static_assert(sizeof(WCHAR) == sizeof(wchar_t));

// The caption the layer measures its top-level windows with: their client area is this much less high
// than the rectangle asked for.
constexpr int kLayerCaptionHeight = 40;
// The line height the program lays its text out in.
constexpr int kTextHeight = 13;
// How long a read from another thread waits for the GUI thread before it gives up.
constexpr UINT kCrossThreadReadMs = 1000;

::HWND lf_h(HWND hwnd) { return static_cast<::HWND>(hwnd); }
::LPCWSTR lf_w(const char16_t* text) { return reinterpret_cast<::LPCWSTR>(text); }
::LPWSTR lf_w(char16_t* text) { return reinterpret_cast<::LPWSTR>(text); }
template <typename To, typename From>
To lf_as(From handle) {
  return reinterpret_cast<To>(handle);
}
::WNDPROC lf_proc(WNDPROC proc) { return reinterpret_cast<::WNDPROC>(reinterpret_cast<void (*)()>(proc)); }

bool lf_onOtherThread(::HWND hwnd) { return ::GetWindowThreadProcessId(hwnd, nullptr) != ::GetCurrentThreadId(); }

// ---- calls handed to the GUI thread ----
// Posted as a registered message to the target's top-level window; the number in lParam names a
// call kept here, so a stray message from elsewhere carries out nothing.
std::mutex g_callsMutex;
std::map<std::uint64_t, std::function<void()>> g_calls;  // guarded by g_callsMutex
std::uint64_t g_nextCall = 1;                            // guarded by g_callsMutex

UINT lf_callMessage() {
  static const UINT g_message = ::RegisterWindowMessageW(L"Kestrove.LayerCall");
  return g_message;
}

bool lf_handToGuiThread(::HWND target, std::function<void()> call) {
  const ::HWND top = ::GetAncestor(target, GA_ROOT);
  if (top == nullptr) return false;
  std::uint64_t id = 0;
  {
    const std::lock_guard lock(g_callsMutex);
    id = g_nextCall++;
    g_calls.emplace(id, std::move(call));
  }
  if (::PostMessageW(top, lf_callMessage(), 0, static_cast<::LPARAM>(id))) return true;
  const std::lock_guard lock(g_callsMutex);
  g_calls.erase(id);
  return false;
}

// True when the message was a handed-over call (carried out now).
bool lf_runHandedCall(UINT message, ::LPARAM lParam) {
  if (message != lf_callMessage() || message == 0) return false;
  std::function<void()> call;
  {
    const std::lock_guard lock(g_callsMutex);
    const auto it = g_calls.find(static_cast<std::uint64_t>(lParam));
    if (it == g_calls.end()) return true;
    call = std::move(it->second);
    g_calls.erase(it);
  }
  call();
  return true;
}

LRESULT lf_boundedSend(::HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  if (!::SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_BLOCK | SMTO_ABORTIFHUNG, kCrossThreadReadMs, &result))
    return 0;
  return static_cast<LRESULT>(result);
}

// ---- geometry ----
bool lf_hasLayerCaption(DWORD style) { return (style & WS_CHILD) == 0 && (style & WS_CAPTION) == WS_CAPTION; }

// The outer size that gives the layer's client area for this style.
void lf_outerSize(DWORD style, DWORD exStyle, int& width, int& height) {
  ::RECT r{0, 0, width, height - kLayerCaptionHeight};
  if (::AdjustWindowRectEx(&r, style, 0, exStyle)) {
    width = r.right - r.left;
    height = r.bottom - r.top;
  }
}

// ---- the text font, made once on the GUI thread ----
// The layer sets its 13-pixel font proportionally, and the program places its labels for a
// proportional system font: the system's sans-serif face at the same height.
HFONT lf_textFont() {
  static const HFONT g_font =
      ::CreateFontW(kTextHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Tahoma");
  return g_font;
}
// The font each painting device context had before (GUI thread only).
std::map<::HDC, HGDIOBJ> g_paintFonts;

// ---- string table ----
std::mutex g_stringsMutex;
std::map<UINT, std::u16string> g_strings;  // guarded by g_stringsMutex

int lf_copyText(const std::u16string& text, LPWSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  const int n = static_cast<int>(text.size()) < size - 1 ? static_cast<int>(text.size()) : size - 1;
  for (int i = 0; i < n; ++i) buffer[i] = text[static_cast<std::size_t>(i)];
  buffer[n] = 0;
  return n;
}

void lf_toSystem(const MSG& in, ::MSG& out) {
  out = ::MSG{};
  out.hwnd = lf_h(in.hwnd);
  out.message = in.message;
  out.wParam = in.wParam;
  out.lParam = in.lParam;
  out.time = in.time;
  out.pt = ::POINT{in.pt.x, in.pt.y};
}

}  // namespace

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
  if (windowClass == nullptr) return 0;
  ::WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = windowClass->style;
  wc.lpfnWndProc = lf_proc(windowClass->lpfnWndProc);
  wc.cbClsExtra = windowClass->cbClsExtra;
  wc.cbWndExtra = windowClass->cbWndExtra;
  wc.hInstance = lf_as<::HINSTANCE>(windowClass->hInstance);
  wc.hIcon =
      windowClass->hIcon != nullptr ? lf_as<::HICON>(windowClass->hIcon) : ::LoadIconW(nullptr, kSystemApplicationIcon);
  wc.hCursor = lf_as<::HCURSOR>(windowClass->hCursor);
  wc.hbrBackground = lf_as<::HBRUSH>(windowClass->hbrBackground);
  wc.lpszMenuName = lf_w(windowClass->lpszMenuName);
  wc.lpszClassName = lf_w(windowClass->lpszClassName);
  wc.hIconSm = windowClass->hIconSm != nullptr ? lf_as<::HICON>(windowClass->hIconSm) : wc.hIcon;
  return ::RegisterClassExW(&wc);
}

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
  if (windowClass == nullptr) return 0;
  WNDCLASSEXW wc{};
  wc.style = windowClass->style;
  wc.lpfnWndProc = windowClass->lpfnWndProc;
  wc.cbClsExtra = windowClass->cbClsExtra;
  wc.cbWndExtra = windowClass->cbWndExtra;
  wc.hInstance = windowClass->hInstance;
  wc.hIcon = windowClass->hIcon;
  wc.hCursor = windowClass->hCursor;
  wc.hbrBackground = windowClass->hbrBackground;
  wc.lpszMenuName = windowClass->lpszMenuName;
  wc.lpszClassName = windowClass->lpszClassName;
  return RegisterClassExW(&wc);
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  if (lf_hasLayerCaption(style)) lf_outerSize(style, exStyle, width, height);
  const ::HWND hwnd = ::CreateWindowExW(exStyle, lf_w(className), lf_w(windowName), style, x, y, width, height,
                                        lf_h(parent), lf_as<::HMENU>(menu), lf_as<::HINSTANCE>(instance), param);
  // Controls write in the layer's font too, so that their text fits the boxes laid out for it.
  if (hwnd != nullptr && (style & WS_CHILD) != 0) {
    if (const HFONT font = lf_textFont()) ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<::WPARAM>(font), 0);
  }
  return hwnd;
}

BOOL DestroyWindow(HWND hwnd) { return ::DestroyWindow(lf_h(hwnd)); }
BOOL IsWindow(HWND hwnd) { return ::IsWindow(lf_h(hwnd)); }

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // A call handed over while a system loop (a move or a menu) dispatched the queue.
  if (lf_runHandedCall(message, lParam)) return 0;
  return ::DefWindowProcW(lf_h(hwnd), message, wParam, lParam);
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return ::CallWindowProcW(lf_proc(proc), lf_h(hwnd), message, wParam, lParam);
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const ::HWND h = lf_h(hwnd);
  if (h == nullptr || !lf_onOtherThread(h)) return ::SendMessageW(h, message, wParam, lParam);
  switch (message) {
    case BM_SETCHECK: ::PostMessageW(h, BM_SETCHECK, wParam, 0); return 0;
    case WM_SETTEXT: return SetWindowTextW(hwnd, reinterpret_cast<LPCWSTR>(lParam));
    case BM_GETCHECK:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: return lf_boundedSend(h, message, wParam, lParam);
    default: assert(false && "SendMessageW from another thread with a message the layer does not carry over"); return 0;
  }
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(lf_h(hwnd), message, wParam, lParam);
}

void PostQuitMessage(int exitCode) { ::PostQuitMessage(exitCode); }

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (msg == nullptr) return -1;
  for (;;) {
    ::MSG m{};
    const BOOL rc = ::GetMessageW(&m, lf_h(hwnd), filterMin, filterMax);
    if (rc == -1) return -1;
    if (rc != 0 && lf_runHandedCall(m.message, m.lParam)) continue;
    msg->hwnd = m.hwnd;
    msg->message = m.message;
    msg->wParam = m.wParam;
    msg->lParam = m.lParam;
    msg->time = m.time;
    msg->pt = POINT{m.pt.x, m.pt.y};
    return rc;
  }
}

int TranslateAcceleratorW(HWND, HACCEL, MSG*) { return 0; }

BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr) return FALSE;
  ::MSG m;
  lf_toSystem(*msg, m);
  return ::TranslateMessage(&m);
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (msg == nullptr) return 0;
  ::MSG m;
  lf_toSystem(*msg, m);
  return ::DispatchMessageW(&m);
}

BOOL ShowWindow(HWND hwnd, int command) { return ::ShowWindow(lf_h(hwnd), command); }
BOOL UpdateWindow(HWND hwnd) { return ::UpdateWindow(lf_h(hwnd)); }

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (hwnd == nullptr) return FALSE;  // the layer's calls name one window, never all of them
  return ::InvalidateRect(lf_h(hwnd), reinterpret_cast<const ::RECT*>(rect), erase);
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  if (paint == nullptr) return nullptr;
  ::PAINTSTRUCT ps{};
  const ::HDC dc = ::BeginPaint(lf_h(hwnd), &ps);
  paint->hdc = lf_as<HDC>(dc);
  paint->fErase = ps.fErase;
  paint->rcPaint = RECT{ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom};
  if (dc != nullptr) {
    if (const HFONT font = lf_textFont()) g_paintFonts[dc] = ::SelectObject(dc, font);
  }
  return paint->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (paint == nullptr) return FALSE;
  const ::HDC dc = lf_as<::HDC>(paint->hdc);
  if (const auto it = g_paintFonts.find(dc); it != g_paintFonts.end()) {
    ::SelectObject(dc, it->second);
    g_paintFonts.erase(it);
  }
  ::PAINTSTRUCT ps{};
  ps.hdc = dc;
  ps.fErase = paint->fErase;
  ps.rcPaint = ::RECT{paint->rcPaint.left, paint->rcPaint.top, paint->rcPaint.right, paint->rcPaint.bottom};
  return ::EndPaint(lf_h(hwnd), &ps);
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) { return ::GetWindowRect(lf_h(hwnd), reinterpret_cast<::RECT*>(rect)); }
int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN:
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CYVIRTUALSCREEN: return ::GetSystemMetrics(index);
    default: return 0;  // the layer knows only the screen's measures
  }
}

BOOL GetClientRect(HWND hwnd, RECT* rect) { return ::GetClientRect(lf_h(hwnd), reinterpret_cast<::RECT*>(rect)); }

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  const ::HWND h = lf_h(hwnd);
  if ((flags & SWP_NOSIZE) == 0) {
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(h, GWL_STYLE));
    if (lf_hasLayerCaption(style))
      lf_outerSize(style, static_cast<DWORD>(::GetWindowLongPtrW(h, GWL_EXSTYLE)), width, height);
  }
  // From another thread the system queues the change for the window's own thread.
  if (lf_onOtherThread(h)) flags |= SWP_ASYNCWINDOWPOS;
  return ::SetWindowPos(h, lf_h(insertAfter), x, y, width, height, flags);
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  const ::HWND h = lf_h(hwnd);
  if (h == nullptr || !lf_onOtherThread(h)) return ::EnableWindow(h, enable);
  const BOOL wasDisabled = ::IsWindowEnabled(h) ? FALSE : TRUE;
  lf_handToGuiThread(h, [h, enable] { ::EnableWindow(h, enable); });
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) { return ::IsWindowEnabled(lf_h(hwnd)); }

HWND GetDlgItem(HWND parent, int id) { return ::GetDlgItem(lf_h(parent), id); }

BOOL CheckDlgButton(HWND parent, int id, UINT check) {
  const ::HWND p = lf_h(parent);
  if (p == nullptr || !lf_onOtherThread(p)) return ::CheckDlgButton(p, id, check);
  const ::HWND button = ::GetDlgItem(p, id);
  return button != nullptr && ::PostMessageW(button, BM_SETCHECK, check, 0);
}

UINT IsDlgButtonChecked(HWND parent, int id) {
  const ::HWND p = lf_h(parent);
  if (p == nullptr || !lf_onOtherThread(p)) return ::IsDlgButtonChecked(p, id);
  const ::HWND button = ::GetDlgItem(p, id);
  return button == nullptr ? 0 : static_cast<UINT>(lf_boundedSend(button, BM_GETCHECK, 0, 0));
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  const ::HWND h = lf_h(hwnd);
  if (h == nullptr || !lf_onOtherThread(h)) return ::SetWindowTextW(h, lf_w(text));
  std::wstring copy = text != nullptr ? std::wstring(lf_w(text)) : std::wstring();
  return lf_handToGuiThread(h, [h, copy = std::move(copy)] { ::SetWindowTextW(h, copy.c_str()); }) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size) {
  const ::HWND h = lf_h(hwnd);
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = 0;
  if (h == nullptr || !lf_onOtherThread(h)) return ::GetWindowTextW(h, lf_w(buffer), size);
  const auto n =
      static_cast<int>(lf_boundedSend(h, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
  return n < size ? n : size - 1;
}

int GetWindowTextLengthW(HWND hwnd) {
  const ::HWND h = lf_h(hwnd);
  if (h == nullptr || !lf_onOtherThread(h)) return ::GetWindowTextLengthW(h);
  return static_cast<int>(lf_boundedSend(h, WM_GETTEXTLENGTH, 0, 0));
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  return ::SetWindowLongPtrW(lf_h(hwnd), index, value);
}
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) { return ::GetWindowLongPtrW(lf_h(hwnd), index); }

int LoadStringW(HINSTANCE, UINT id, LPWSTR buffer, int size) {
  const std::lock_guard lock(g_stringsMutex);
  const auto it = g_strings.find(id);
  if (it == g_strings.end()) {
    if (buffer != nullptr && size > 0) buffer[0] = 0;
    return 0;
  }
  return lf_copyText(it->second, buffer, size);
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  return lf_as<HICON>(::LoadIconW(lf_as<::HINSTANCE>(instance), lf_w(name)));
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  // The layer's arrow is the system's.
  const ::LPCWSTR systemName = name == IDC_ARROW ? kSystemArrow : lf_w(name);
  return lf_as<HCURSOR>(::LoadCursorW(lf_as<::HINSTANCE>(instance), systemName));
}

HINSTANCE GetModuleHandleW(LPCWSTR moduleName) { return lf_as<HINSTANCE>(::GetModuleHandleW(lf_w(moduleName))); }

HBRUSH CreateSolidBrush(COLORREF colour) { return lf_as<HBRUSH>(::CreateSolidBrush(colour)); }
HPEN CreatePen(int style, int width, COLORREF colour) { return lf_as<HPEN>(::CreatePen(style, width, colour)); }
HGDIOBJ GetStockObject(int object) { return ::GetStockObject(object); }
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) { return ::SelectObject(lf_as<::HDC>(dc), object); }

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  return ::FillRect(lf_as<::HDC>(dc), reinterpret_cast<const ::RECT*>(rect), lf_as<::HBRUSH>(brush));
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
  return ::Polyline(lf_as<::HDC>(dc), reinterpret_cast<const ::POINT*>(points), count);
}

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
  return ::TextOutW(lf_as<::HDC>(dc), x, y, lf_w(text), count);
}

COLORREF SetTextColor(HDC dc, COLORREF colour) { return ::SetTextColor(lf_as<::HDC>(dc), colour); }
COLORREF SetBkColor(HDC dc, COLORREF colour) { return ::SetBkColor(lf_as<::HDC>(dc), colour); }
int SetBkMode(HDC dc, int mode) { return ::SetBkMode(lf_as<::HDC>(dc), mode); }

}  // namespace kvt::win32

namespace kvt {

// The system's own windows are always shown: there is no other place for them to go.
void gf_selectWindowBackend(WindowBackend, const std::string&) {}
bool gf_windowBackendIsX11() { return false; }

void gf_registerStringResource(UINT id, std::u16string text) {
  const std::lock_guard lock(win32::g_stringsMutex);
  win32::g_strings[id] = std::move(text);
}

}  // namespace kvt
