// The test driver: user actions and read-back of the window layer, on the GUI thread.
#include "platform/window/test_driver.h"

#include "platform/window/layer_state.h"
#include "platform/window/x11_backend.h"

namespace kvt::wintest {

using namespace winlayer;

namespace {

// A window that invalidates itself in every paint would otherwise keep gf_pump from returning.
constexpr int kPumpMessageLimit = 1'000'000;

// Client-point of `w`'s own coordinates for a point given in `top`'s client coordinates.
POINT lf_toClient(LayerState& s, Window& w, int x, int y) {
  // Subtracts each child's origin on the way up and stops at the top-level window, whose client
  // rectangle is in screen coordinates and must not be subtracted. Example: a button at (10, 20)
  // in a panel at (100, 50) turns (115, 80) into (105, 60) and then (5, 10).
  for (Window* cur = &w; cur && cur->parent != 0;) {
    x -= cur->client.left;
    y -= cur->client.top;
    auto up = s.windows.find(cur->parent);
    cur = up == s.windows.end() ? nullptr : up->second.get();
  }
  return POINT{x, y};
}

}  // namespace

void gf_pump() {
  MSG msg;
  // The limit is tested first, so no message is taken from the queue and then lost when it is
  // reached.
  for (int i = 0; i < kPumpMessageLimit && gf_nextMessage(&msg, false); ++i) {
    // Fetching WM_QUIT used it up, so it is posted again with its exit code. The return has to
    // follow at once, or the loop would fetch the same quit again.
    if (msg.message == WM_QUIT) {
      // Left for the program's own message loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    DispatchMessageW(&msg);
  }
}

// Copies the pixels under the lock, so later paints do not change the result. An unknown handle or
// a child window, which has no surface, gives an empty image.
Image gf_snapshot(HWND topLevel) {
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  Window* w = gf_findLocked(s, topLevel);
  if (!w || !w->surface) return {};
  return Image{w->surface->width, w->surface->height, w->surface->pixels};
}

PaintRecord gf_lastPaint(HWND hwnd) {
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  Window* w = gf_findLocked(s, hwnd);
  return w ? w->lastPaint : PaintRecord{};
}

bool gf_click(HWND control) {
  int x = 0;
  int y = 0;
  {
    LayerState& s = gf_layer();
    std::lock_guard lock(s.mutex);
    Window* w = gf_findLocked(s, control);
    if (!w || !w->enabled || !w->visible) return false;
    // Half the client size in the control's own coordinates: an 80 x 25 button is hit at (40, 12).
    x = (w->client.right - w->client.left) / 2;
    y = (w->client.bottom - w->client.top) / 2;
  }
  // Delivered after the lock is released, because the window procedure may call back into the
  // layer.
  gf_deliverClick(control, x, y);
  return true;
}

bool gf_clickAt(HWND topLevel, int x, int y) {
  HWND target = nullptr;
  POINT at{};
  {
    LayerState& s = gf_layer();
    std::lock_guard lock(s.mutex);
    Window* top = gf_findLocked(s, topLevel);
    if (!top || !top->visible) return false;
    // The hit test and this lookup share one lock, so the id found cannot be removed in between. A
    // disabled target swallows the click: it is not passed on to the window behind it.
    Window* w = s.windows.at(gf_hitTestLocked(s, *top, x, y)).get();
    if (!w->enabled) return false;
    target = gf_hwndOf(w->id);
    at = lf_toClient(s, *w, x, y);
  }
  gf_deliverClick(target, at.x, at.y);
  return true;
}

void gf_type(HWND control, std::u16string_view text) {
  // Checked once, before the first character.
  if (!IsWindowEnabled(control)) return;  // a disabled window gets no keyboard input
  for (char16_t c : text) SendMessageW(control, WM_CHAR, c, 0);
}

// Enter arrives as the carriage return character, as one WM_CHAR.
void gf_pressEnter(HWND control) { gf_type(control, u"\r"); }

ControlInfo gf_info(HWND hwnd) {
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  Window* w = gf_findLocked(s, hwnd);
  if (!w) return {};
  ControlInfo info;
  info.className = w->className;
  info.id = w->controlId;
  info.rect = w->client;
  info.text = w->text;
  info.style = w->style;
  info.enabled = w->enabled;
  info.checked = w->checked;
  info.visible = w->visible;
  // Focus is one id for the whole layer, so at most one window reports true.
  info.focused = s.focus == w->id;
  return info;
}

std::vector<HWND> gf_children(HWND parent) {
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  std::vector<HWND> out;
  if (Window* w = gf_findLocked(s, parent))
    for (Id child : w->children) out.push_back(gf_hwndOf(child));
  return out;
}

bool gf_isTopmost(HWND topLevel) {
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  Window* w = gf_findLocked(s, topLevel);
  return w && w->topmost;
}

void gf_moveWindow(HWND topLevel, int x, int y) {
  // The flags make the null insert position and the zero size count for nothing; only x and y take
  // effect.
  SetWindowPos(topLevel, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

long gf_paintClippedVsFull(HWND topLevel) {
  // The order matters: the pending areas are painted and captured first, and only then is the
  // whole window invalidated. Reversed, both images would be full paints and a missing
  // invalidation would not show.
  gf_pump();
  Image clipped = gf_snapshot(topLevel);
  InvalidateRect(topLevel, nullptr, TRUE);
  gf_pump();
  Image full = gf_snapshot(topLevel);
  // Surfaces of different size cannot be compared pixel by pixel, so every pixel of the full paint
  // counts as different.
  if (clipped.pixels.size() != full.pixels.size()) return static_cast<long>(full.pixels.size());
  long differ = 0;
  for (std::size_t i = 0; i < full.pixels.size(); ++i) differ += clipped.pixels[i] != full.pixels[i];
  return differ;
}

unsigned long gf_nativeWindowId(HWND topLevel) { return x11::gf_nativeWindow(gf_idOf(topLevel)); }

std::uint64_t gf_windowProtocolErrors() { return x11::gf_protocolErrors(); }

void gf_setScreenSize(int width, int height) {
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  s.headlessScreenWidth = width;
  s.headlessScreenHeight = height;
}

void gf_resetAll() {
  LayerState& s = gf_layer();
  {
    // No thread wakes the X connection any more once it is marked gone; then it can close.
    std::lock_guard lock(s.mutex);
    s.x11Active = false;
  }
  // Called without the lock, between the two locked steps.
  x11::gf_close();
  std::lock_guard lock(s.mutex);
  // The windows are simply dropped: no WM_DESTROY is sent and no window procedure runs.
  s.windows.clear();
  s.classes.clear();
  s.queue.clear();
  s.quitPosted = false;
  s.quitCode = 0;
  // The next thread to create a top-level window becomes the GUI thread.
  s.guiThread.reset();
  s.gdiObjects.clear();
  s.strings.clear();
  s.focus = 0;
  s.backendChoice = WindowBackend::headless;
  s.displayName.clear();
  // Lets the next top-level window or GetSystemMetrics call choose a backend again, from the
  // headless choice set above.
  s.backendDecided = false;
  s.x11Active = false;
  s.headlessScreenWidth = kHeadlessScreenWidth;
  s.headlessScreenHeight = kHeadlessScreenHeight;
  s.dcs.clear();
  // Window, object and device-context numbers go on counting, so old handles stay unknown.
  gf_initLocked(s);
}

}  // namespace kvt::wintest
