// Placeholder bodies so that callers link while the layer is being written.
#include "platform/window/winapi.h"

namespace kvt {

// Lets callers link and run without any windowing: the bodies keep no state, draw nothing and
// mostly answer with failure, null or an empty value. Class registration reports success, but
// CreateWindowExW then returns null, so a caller gets no window to work with. Message loops end at
// once because GetMessageW returns FALSE. The test driver functions follow the same pattern,
// reporting no clicks, images or children.
ATOM RegisterClassExW(const WNDCLASSEXW*) { return 1; }
ATOM RegisterClassW(const WNDCLASSW*) { return 1; }
HWND CreateWindowExW(DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID) {
  return nullptr;
}
BOOL DestroyWindow(HWND) { return FALSE; }
BOOL IsWindow(HWND) { return FALSE; }
LRESULT DefWindowProcW(HWND, UINT, WPARAM, LPARAM) { return 0; }
// The one body here that runs caller code: a non-null procedure is really called, and its result
// is passed back.
LRESULT CallWindowProcW(WNDPROC proc, HWND h, UINT m, WPARAM w, LPARAM l) { return proc ? proc(h, m, w, l) : 0; }
LRESULT SendMessageW(HWND, UINT, WPARAM, LPARAM) { return 0; }
BOOL PostMessageW(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
void PostQuitMessage(int) {}
// FALSE is also the answer for WM_QUIT, so a loop stops at its first call instead of spinning. The
// message structure is not written.
BOOL GetMessageW(MSG*, HWND, UINT, UINT) { return FALSE; }
int TranslateAcceleratorW(HWND, HACCEL, MSG*) { return 0; }
BOOL TranslateMessage(const MSG*) { return FALSE; }
LRESULT DispatchMessageW(const MSG*) { return 0; }
BOOL ShowWindow(HWND, int) { return FALSE; }
BOOL UpdateWindow(HWND) { return FALSE; }
BOOL InvalidateRect(HWND, const RECT*, BOOL) { return FALSE; }
HDC BeginPaint(HWND, PAINTSTRUCT*) { return nullptr; }
BOOL EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }
BOOL GetWindowRect(HWND, RECT*) { return FALSE; }
// The rectangle is left untouched, so a caller must check the result before reading it.
BOOL GetClientRect(HWND, RECT*) { return FALSE; }
BOOL SetWindowPos(HWND, HWND, int, int, int, int, UINT) { return FALSE; }
BOOL EnableWindow(HWND, BOOL) { return FALSE; }
BOOL IsWindowEnabled(HWND) { return FALSE; }
HWND GetDlgItem(HWND, int) { return nullptr; }
BOOL CheckDlgButton(HWND, int, UINT) { return FALSE; }
UINT IsDlgButtonChecked(HWND, int) { return BST_UNCHECKED; }
BOOL SetWindowTextW(HWND, LPCWSTR) { return FALSE; }
int GetWindowTextW(HWND, LPWSTR buffer, int size) {
  // Writes the terminator so that a caller who ignores the zero length still reads an empty
  // string; a size of 0 leaves no room even for that.
  if (buffer && size > 0) buffer[0] = 0;
  return 0;
}
int GetWindowTextLengthW(HWND) { return 0; }
LONG_PTR SetWindowLongPtrW(HWND, int, LONG_PTR) { return 0; }
LONG_PTR GetWindowLongPtrW(HWND, int) { return 0; }
int LoadStringW(HINSTANCE, UINT, LPWSTR buffer, int size) {
  // Every id reads as an empty string, because gf_registerStringResource below discards what it is
  // given.
  if (buffer && size > 0) buffer[0] = 0;
  return 0;
}
HICON LoadIconW(HINSTANCE, LPCWSTR) { return nullptr; }
HCURSOR LoadCursorW(HINSTANCE, LPCWSTR) { return nullptr; }
HINSTANCE GetModuleHandleW(LPCWSTR) { return nullptr; }
HBRUSH CreateSolidBrush(COLORREF) { return nullptr; }
HPEN CreatePen(int, int, COLORREF) { return nullptr; }
HGDIOBJ GetStockObject(int) { return nullptr; }
HGDIOBJ SelectObject(HDC, HGDIOBJ) { return nullptr; }
int FillRect(HDC, const RECT*, HBRUSH) { return 0; }
BOOL Polyline(HDC, const POINT*, int) { return FALSE; }
BOOL TextOutW(HDC, int, int, LPCWSTR, int) { return FALSE; }
COLORREF SetTextColor(HDC, COLORREF) { return 0; }
COLORREF SetBkColor(HDC, COLORREF) { return 0; }
int SetBkMode(HDC, int) { return 0; }
// The choice is dropped, and gf_windowBackendIsX11 answers false whatever was selected.
void gf_selectWindowBackend(WindowBackend, const std::string&) {}
bool gf_windowBackendIsX11() { return false; }
void gf_registerStringResource(UINT, std::u16string) {}

}  // namespace kvt

#include "platform/window/test_driver.h"

namespace kvt::wintest {
void gf_pump() {}
Image gf_snapshot(HWND) { return {}; }
bool gf_writePng(const Image&, const std::filesystem::path&) { return false; }
// An empty optional means that no image was read, which a caller can tell apart from an empty
// Image such as gf_snapshot returns.
std::optional<Image> gf_readPng(const std::filesystem::path&) { return std::nullopt; }
PaintRecord gf_lastPaint(HWND) { return {}; }
bool gf_click(HWND) { return false; }
bool gf_clickAt(HWND, int, int) { return false; }
void gf_type(HWND, std::u16string_view) {}
void gf_pressEnter(HWND) {}
ControlInfo gf_info(HWND) { return {}; }
std::vector<HWND> gf_children(HWND) { return {}; }
bool gf_isTopmost(HWND) { return false; }
void gf_moveWindow(HWND, int, int) {}
long gf_paintClippedVsFull(HWND) { return 0; }
void gf_resetAll() {}
}  // namespace kvt::wintest
