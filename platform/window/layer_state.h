// Internal state of the window layer, shared by its source files (not for callers of the layer).
//
// Locking: one mutex, `LayerState::mutex`, guards everything marked "shared" below. It is a leaf
// lock: no window procedure, no Xlib call and no caller's code runs while it is held. Fields marked
// "GUI thread" are touched only by the GUI thread and need no lock.
#pragma once

#include "platform/window/test_driver.h"
#include "platform/window/winapi.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kvt::winlayer {

using Id = std::uintptr_t;

// Height of the notional caption of a WS_CAPTION window: its outer rectangle is this much higher
// than its client area (the status window is 880 x 516 outside and paints 880 x 476).
inline constexpr int kCaptionHeight = 40;

// The notional screen of the headless backend: a common desktop size, so that a stored window
// position is judged as on an ordinary screen.
inline constexpr int kHeadlessScreenWidth = 1920;
inline constexpr int kHeadlessScreenHeight = 1080;

enum class Builtin { none, button, edit };

struct WindowClass {
  std::u16string name;  // as registered
  WNDPROC proc = nullptr;
  UINT style = 0;
  HBRUSH background = nullptr;
  Builtin builtin = Builtin::none;
};

// Pixels 0xRRGGBB of one top-level window's client area.
struct Surface {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

struct Window {
  // Shared (under the mutex).
  Id id = 0;
  Id parent = 0;             // 0 for a top-level window
  std::vector<Id> children;  // creation order, which is also the paint order
  std::u16string className;
  Builtin builtin = Builtin::none;
  WNDPROC proc = nullptr;
  HBRUSH classBrush = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  int controlId = 0;
  RECT outer{};   // top-level: outer rectangle on the screen; child: same as `client`
  RECT client{};  // top-level: client area on the screen; child: in the parent's client coordinates
  std::u16string text;
  bool enabled = true;
  bool visible = false;
  bool checked = false;
  bool topmost = false;
  bool hasUpdate = false;
  bool erase = false;
  RECT update{};  // client coordinates, valid while hasUpdate
  // X11 work asked for by other threads, done by the GUI thread.
  bool nativeDirtyGeometry = false;
  bool nativeDirtyTopmost = false;
  bool nativeDirtyTitle = false;

  // GUI thread.
  std::unique_ptr<Surface> surface;  // top-level windows
  wintest::PaintRecord lastPaint;
  wintest::PaintRecord currentPaint;
  bool buttonPressed = false;
  int beginPaintCount = 0;
  RECT presentDirty{};  // top-level: surface area painted since it was last shown on X11
};

enum class GdiKind { brush, pen, dcBrush };

struct GdiObject {
  GdiKind kind = GdiKind::brush;
  COLORREF colour = 0;
  int width = 1;
};

// GUI thread.
struct DeviceContext {
  Id window = 0;
  Id top = 0;
  int originX = 0;  // the window's client origin on the top-level surface
  int originY = 0;
  RECT clip{};  // on the surface
  COLORREF textColour = RGB(0, 0, 0);
  COLORREF bkColour = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  COLORREF dcBrushColour = RGB(255, 255, 255);
  Surface* surface = nullptr;
  HGDIOBJ pen = nullptr;
  HGDIOBJ brush = nullptr;
  wintest::PaintRecord* record = nullptr;  // the paint being recorded, or null
};

struct LayerState {
  std::mutex mutex;
  std::condition_variable wake;  // headless GetMessageW waits here

  // Shared.
  std::map<std::u16string, WindowClass> classes;  // key: lower-case class name
  std::map<Id, std::unique_ptr<Window>> windows;
  Id nextWindowId = 1;
  std::deque<MSG> queue;
  bool quitPosted = false;
  int quitCode = 0;
  std::optional<std::thread::id> guiThread;
  std::unordered_map<Id, GdiObject> gdiObjects;
  Id nextGdiId = 1;
  HGDIOBJ dcBrush = nullptr;
  HGDIOBJ defaultPen = nullptr;
  HGDIOBJ defaultBrush = nullptr;
  std::map<UINT, std::u16string> strings;
  Id focus = 0;
  WindowBackend backendChoice = WindowBackend::automatic;
  std::string displayName;
  bool backendDecided = false;  // at the first top-level window
  bool x11Active = false;
  int headlessScreenWidth = kHeadlessScreenWidth;
  int headlessScreenHeight = kHeadlessScreenHeight;

  // GUI thread.
  std::unordered_map<Id, DeviceContext> dcs;
  Id nextDcId = 1;
};

LayerState& gf_layer();

inline Id gf_idOf(HWND h) { return reinterpret_cast<Id>(h); }
inline HWND gf_hwndOf(Id id) { return reinterpret_cast<HWND>(id); }

// With the mutex held: the window, or null for an unknown handle.
Window* gf_findLocked(LayerState& s, HWND h);
// With the mutex held: true on the GUI thread (or before there is one).
bool gf_onGuiThreadLocked(const LayerState& s);
bool gf_onGuiThread();

// With the mutex held: merges `rect` (client coordinates of `w`, null = everything) into the update
// area of `w` and of the children it covers, and wakes the GUI thread.
void gf_invalidateLocked(LayerState& s, Window& w, const RECT* rect, bool erase);
// With the mutex held: wakes a GetMessageW that waits.
void gf_wakeLocked(LayerState& s);

// GUI thread: paints `hwnd` when it needs it, then the children that need it, then shows the result.
void gf_paintNow(HWND hwnd);
// GUI thread: the next message to dispatch; false when none waits and `block` is false. WM_QUIT is
// returned as a message.
bool gf_nextMessage(MSG* msg, bool block);
// GUI thread: delivers a press and release of the left button at client point (x, y) of `target`.
void gf_deliverClick(HWND target, int x, int y);
// With the mutex held: the visible child of `top` under client point (x, y) (the last painted one
// wins), or `top` itself.
Id gf_hitTestLocked(LayerState& s, Window& top, int x, int y);
// With the mutex held: the top-level window that holds `w` (maybe `w` itself).
Window* gf_topLevelLocked(LayerState& s, Window& w);

// Colour of one drawing object (brush or pen); `dc` resolves the DC brush.
std::optional<COLORREF> gf_objectColour(HGDIOBJ object, const DeviceContext* dc);

// Rectangle helpers.
bool gf_rectEmpty(const RECT& r);
RECT gf_intersect(const RECT& a, const RECT& b);
RECT gf_unite(const RECT& a, const RECT& b);
RECT gf_offset(const RECT& r, int dx, int dy);

// GUI thread: drawing in one colour without a brush or pen object of the caller's; recorded like
// FillRect and Polyline.
void gf_fillColour(HDC dc, const RECT& rect, COLORREF colour);
void gf_lineColour(HDC dc, POINT from, POINT to, COLORREF colour);
// GUI thread: limits the device context's drawing to `rect` (client coordinates) as well.
void gf_narrowClip(HDC dc, const RECT& rect);

// With the mutex held: registers the built-in classes and the stock objects.
void gf_initLocked(LayerState& s);
// With the mutex held: sets the check mark of a built-in button.
void gf_setCheckLocked(LayerState& s, Window& w, bool checked);
// Copies text into a caller's buffer of `size` units (with the final 0); returns the units copied.
int gf_copyText(const std::u16string& text, LPWSTR buffer, int size);

// Built-in control procedures (controls.cpp).
LRESULT gf_buttonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT gf_editProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Text of a window under the mutex (any thread). Setting invalidates a built-in control.
void gf_setTextLocked(LayerState& s, Window& w, std::u16string text);

}  // namespace kvt::winlayer
