// Kestrove's own window and drawing layer with the classic desktop calling style: window classes,
// top-level and child windows, one message queue, the paint cycle, the "button" and "Edit" controls,
// and a small drawing subset (brushes, pens, filled rectangles, lines, text in one fixed 6 x 13 font).
//
// Everything draws into a software surface per top-level window. Without a display the layer runs
// headless; with one (DISPLAY set and reachable) the same surface is also shown in an X11 window,
// where mouse clicks and keys reach the controls and the close button delivers WM_CLOSE.
//
// Wide text is UTF-16 in char16_t (LPCWSTR = const char16_t*). The numeric values of messages, styles
// and the other constants are this layer's own; only WM_APP is fixed (0x8000), as program messages
// are numbered from it.
//
// Threads. The GUI thread is the thread that creates the first top-level window; window procedures
// run and painting happens only there. These calls are safe from any thread: PostMessageW,
// InvalidateRect, EnableWindow, IsWindowEnabled, CheckDlgButton, IsDlgButtonChecked, GetDlgItem,
// SetWindowTextW, GetWindowTextW, GetWindowTextLengthW, SetWindowPos, GetWindowRect, GetClientRect,
// the brush and pen constructors, and SendMessageW with BM_SETCHECK, BM_GETCHECK, WM_SETTEXT,
// WM_GETTEXT or WM_GETTEXTLENGTH (from another thread these act on the control's state directly and
// request a repaint; they do not run the window procedure). Any other SendMessageW from another thread
// is a programming error: it asserts in debug builds and otherwise returns 0. The layer's own lock is never held while a window procedure runs, so a
// thread may hold its own lock while it invalidates even when the paint takes that lock.
#pragma once

#include "platform/system/winsys.h"  // BOOL, DWORD, UINT, TRUE, FALSE, HWND, HANDLE

#include <cstdint>
#include <string>

// The calls live in kvt::win32 beside the system-service stand-ins and are visible in all of kvt.
namespace kvt::win32 {

// ---- Basic types ----
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using LONG = std::int32_t;
using ATOM = WORD;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LONG_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;
using WCHAR = char16_t;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;
using LPVOID = void*;
using COLORREF = DWORD;

// Handles: opaque values of the layer; a stale handle is simply not found. HWND is the system
// stand-ins' plain pointer.
struct HINSTANCE__;
struct HMENU__;
struct HICON__;
struct HCURSOR__;
struct HACCEL__;
struct HDC__;
struct HBRUSH__;
struct HPEN__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using HMENU = HMENU__*;  // a child window's control id travels in this value
using HICON = HICON__*;
using HCURSOR = HCURSOR__*;
using HACCEL = HACCEL__*;
using HDC = HDC__*;
using HBRUSH = HBRUSH__*;
using HPEN = HPEN__*;
using HGDIOBJ = void*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct POINT {
  LONG x = 0;
  LONG y = 0;
};

// Half-open: left <= x < right, top <= y < bottom.
struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt{};
};

struct WNDCLASSEXW {
  UINT cbSize = sizeof(WNDCLASSEXW);
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;
  LPCWSTR lpszMenuName = nullptr;
  LPCWSTR lpszClassName = nullptr;
  HICON hIconSm = nullptr;
};

struct WNDCLASSW {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;
  LPCWSTR lpszMenuName = nullptr;
  LPCWSTR lpszClassName = nullptr;
};

// lParam of WM_CREATE points at one of these; it lives for the duration of CreateWindowExW.
struct CREATESTRUCTW {
  LPVOID lpCreateParams = nullptr;
  HINSTANCE hInstance = nullptr;
  HMENU hMenu = nullptr;
  HWND hwndParent = nullptr;
  int cy = 0;
  int cx = 0;
  int y = 0;
  int x = 0;
  LONG style = 0;
  LPCWSTR lpszName = nullptr;
  LPCWSTR lpszClass = nullptr;
  DWORD dwExStyle = 0;
};

struct PAINTSTRUCT {
  HDC hdc = nullptr;
  BOOL fErase = FALSE;
  RECT rcPaint{};  // the area to paint, in client coordinates
};

// ---- Word and colour helpers ----
constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xffffu); }
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xffffu); }
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
  return static_cast<WPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
  return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xffu); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xffu); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xffu); }
// A resource id in the place of a resource name.
inline LPCWSTR MAKEINTRESOURCEW(WORD id) { return reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(id)); }

// ---- Messages ----
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_CTLCOLOREDIT = 0x0133;
inline constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// Button messages, states and notifications.
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BST_UNCHECKED = 0;
inline constexpr UINT BST_CHECKED = 1;
inline constexpr WORD BN_CLICKED = 0;

// ---- Styles ----
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;

inline constexpr DWORD WS_OVERLAPPED = 0x00000000u;
inline constexpr DWORD WS_BORDER = 0x00800000u;
inline constexpr DWORD WS_DLGFRAME = 0x00400000u;
inline constexpr DWORD WS_CAPTION = 0x00C00000u;  // includes WS_BORDER
inline constexpr DWORD WS_SYSMENU = 0x00080000u;
inline constexpr DWORD WS_DISABLED = 0x08000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_CHILD = 0x40000000u;

inline constexpr DWORD BS_PUSHBUTTON = 0x0000u;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001u;
inline constexpr DWORD BS_CHECKBOX = 0x0002u;  // a check box that does not toggle itself

// ---- Window calls ----
inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_ID = -12;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2));
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;

// The system arrow cursor.
inline LPCWSTR const IDC_ARROW = MAKEINTRESOURCEW(32512);

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
ATOM RegisterClassW(const WNDCLASSW* windowClass);
// Top-level windows: (x, y, width, height) is the outer rectangle; a window with WS_CAPTION has a
// client area 40 pixels less high (the caption) and as wide. Child windows: the client rectangle in
// the parent's client coordinates. WM_CREATE reaches the procedure before this returns; a procedure
// that answers it with -1 makes the creation fail (null). Class names are compared ignoring case.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Sends WM_DESTROY to the window and its children and removes them.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Appends to the queue (first in, first out); false for an unknown window. Any thread.
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Blocks until a message is there. Posted messages come first; WM_PAINT is made up only when no
// posted message waits and a window needs painting. Returns 0 for WM_QUIT (exit code in wParam).
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
// No accelerator tables exist: returns 0.
int TranslateAcceleratorW(HWND hwnd, HACCEL table, MSG* msg);
// Keys already arrive as WM_CHAR: nothing to translate.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);

BOOL ShowWindow(HWND hwnd, int command);
BOOL UpdateWindow(HWND hwnd);
// Merges the rectangle (null: the whole client area) into the window's update area. Any thread.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);

BOOL GetWindowRect(HWND hwnd, RECT* rect);  // outer rectangle, screen coordinates
// The screen: SM_CXSCREEN / SM_CYSCREEN its size, SM_XVIRTUALSCREEN .. SM_CYVIRTUALSCREEN the
// rectangle of all screens (left, top, width, height). On X11 the display's default screen; headless
// a notional screen (1920 x 1080 unless the test driver sets another). Other indexes give 0. GUI
// thread: asked before the first top-level window, it chooses the backend as that window would.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_XVIRTUALSCREEN = 76;
inline constexpr int SM_YVIRTUALSCREEN = 77;
inline constexpr int SM_CXVIRTUALSCREEN = 78;
inline constexpr int SM_CYVIRTUALSCREEN = 79;
int GetSystemMetrics(int index);
BOOL GetClientRect(HWND hwnd, RECT* rect);  // (0, 0, width, height)
// Topmost (HWND_TOPMOST / HWND_NOTOPMOST), position and size of a top-level window.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags);
// Returns nonzero when the window was disabled before the call.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);

HWND GetDlgItem(HWND parent, int id);
BOOL CheckDlgButton(HWND parent, int id, UINT check);
UINT IsDlgButtonChecked(HWND parent, int id);

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
// Copies at most size - 1 characters and a terminating 0; returns the number copied.
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size);
int GetWindowTextLengthW(HWND hwnd);

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);

// Resources: strings come from gf_registerStringResource; icons and cursors are tokens.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HINSTANCE GetModuleHandleW(LPCWSTR moduleName);

// ---- Drawing ----
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
inline constexpr int PS_SOLID = 0;
// Stock object: the brush whose colour is the device context's brush colour (white unless set).
inline constexpr int DC_BRUSH = 18;

HBRUSH CreateSolidBrush(COLORREF colour);
HPEN CreatePen(int style, int width, COLORREF colour);
HGDIOBJ GetStockObject(int object);
// Selects a pen or a brush into the device context and returns the one it replaces.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// Lines from point to point with the selected pen; each segment leaves out its end point.
BOOL Polyline(HDC dc, const POINT* points, int count);
// Draws `count` UTF-16 units with the top-left of the first 6 x 13 cell at (x, y).
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF SetBkColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);

}  // namespace kvt::win32

namespace kvt {

using namespace win32;

// ---- Additions of this layer ----

// Where the windows go. Automatic: an X11 window when KESTROVE_UI is not "headless" and the display
// in DISPLAY can be opened, else headless. Chosen before the first top-level window is created;
// `displayName` (X11 only) overrides DISPLAY.
enum class WindowBackend { automatic, headless, x11 };
void gf_selectWindowBackend(WindowBackend backend, const std::string& displayName = {});
// True when top-level windows are shown on an X11 display.
bool gf_windowBackendIsX11();

// The string table read by LoadStringW.
void gf_registerStringResource(UINT id, std::u16string text);

}  // namespace kvt
