// The window layer's shared state, rectangle helpers, invalidation and hit testing.
#include "platform/window/layer_state.h"

#include "platform/window/x11_backend.h"

#include <algorithm>

namespace kvt::winlayer {

LayerState& gf_layer() {
  static LayerState s_state;
  static std::once_flag s_initOnce;
  // The setup runs once, under the mutex that gf_initLocked expects. Nothing called from it may
  // call gf_layer() again, because that would re-enter the same call_once and hang.
  std::call_once(s_initOnce, [] {
    std::lock_guard lock(s_state.mutex);
    gf_initLocked(s_state);
  });
  return s_state;
}

namespace {

// Works on the state it is given and takes no lock, as its caller already holds the mutex.
HGDIOBJ lf_addObject(LayerState& s, GdiObject object) {
  Id id = s.nextGdiId++;
  s.gdiObjects.emplace(id, object);
  return reinterpret_cast<HGDIOBJ>(id);
}

}  // namespace

void gf_initLocked(LayerState& s) {
  // Keys are lower case while the stored name keeps its own spelling, as with "edit" and "Edit".
  s.classes[u"button"] = WindowClass{u"button", &gf_buttonProc, 0, nullptr, Builtin::button};
  s.classes[u"edit"] = WindowClass{u"Edit", &gf_editProc, 0, nullptr, Builtin::edit};
  s.dcBrush = lf_addObject(s, GdiObject{GdiKind::dcBrush, 0, 1});
  s.defaultPen = lf_addObject(s, GdiObject{GdiKind::pen, RGB(0, 0, 0), 1});
  s.defaultBrush = lf_addObject(s, GdiObject{GdiKind::brush, RGB(255, 255, 255), 1});
}

void gf_setCheckLocked(LayerState& s, Window& w, bool checked) {
  // Setting the same state again causes no repaint.
  if (w.checked == checked) return;
  w.checked = checked;
  gf_invalidateLocked(s, w, nullptr, true);
}

int gf_copyText(const std::u16string& text, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // One unit is kept for the final 0: "hello" into a buffer of 4 copies "hel" and returns 3. A
  // size of 1 stores just the 0.
  int n = std::min(static_cast<int>(text.size()), size - 1);
  std::copy_n(text.begin(), n, buffer);
  buffer[n] = 0;
  return n;
}

// The map owns the window, so the pointer must not be used after its entry is erased.
Window* gf_findLocked(LayerState& s, HWND h) {
  auto it = s.windows.find(gf_idOf(h));
  return it == s.windows.end() ? nullptr : it->second.get();
}

bool gf_onGuiThreadLocked(const LayerState& s) { return !s.guiThread || *s.guiThread == std::this_thread::get_id(); }

bool gf_onGuiThread() {
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  return gf_onGuiThreadLocked(s);
}

bool gf_rectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT gf_intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Every empty result becomes the zero rectangle. Rectangles that merely touch, such as {0, 0,
  // 10, 10} and {10, 0, 20, 10}, share nothing.
  if (gf_rectEmpty(r)) return RECT{};
  return r;
}

RECT gf_unite(const RECT& a, const RECT& b) {
  // Empty inputs are left out so that a zero rectangle does not stretch the result to (0, 0). The
  // union is a bounding box and can cover area that was in neither input.
  if (gf_rectEmpty(a)) return b;
  if (gf_rectEmpty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

RECT gf_offset(const RECT& r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// The condition variable reaches a headless GetMessageW; an active X11 backend has its own wake
// call.
void gf_wakeLocked(LayerState& s) {
  s.wake.notify_all();
  if (s.x11Active) x11::gf_wake();
}

namespace {

RECT lf_clientBox(const Window& w) {
  return RECT{0, 0, w.client.right - w.client.left, w.client.bottom - w.client.top};
}

void lf_addUpdate(Window& w, const RECT& area, bool erase) {
  if (gf_rectEmpty(area)) return;
  // The old area counts only while hasUpdate is set. An erase request sticks: a later call without
  // erase does not cancel it.
  w.update = w.hasUpdate ? gf_unite(w.update, area) : area;
  w.hasUpdate = true;
  w.erase = w.erase || erase;
}

void lf_invalidateTree(LayerState& s, Window& w, const RECT& area, bool erase) {
  RECT own = gf_intersect(area, lf_clientBox(w));
  // A hidden window ends the walk, so its children are not marked either.
  if (gf_rectEmpty(own) || !w.visible) return;
  lf_addUpdate(w, own, erase);
  // Without clipping of children, whatever the parent paints there is painted over by the child.
  for (Id childId : w.children) {
    auto it = s.windows.find(childId);
    if (it == s.windows.end()) continue;
    Window& child = *it->second;
    // Moves the area into the child's coordinates. With own = {0, 0, 50, 50} and a child at (30,
    // 40) this gives {-30, -40, 20, 10}, and the recursive call cuts off the negative part.
    RECT inChild = gf_offset(own, -child.client.left, -child.client.top);
    lf_invalidateTree(s, child, inChild, erase);
  }
}

}  // namespace

void gf_invalidateLocked(LayerState& s, Window& w, const RECT* rect, bool erase) {
  RECT area = rect ? *rect : lf_clientBox(w);
  lf_invalidateTree(s, w, area, erase);
  gf_wakeLocked(s);
}

Window* gf_topLevelLocked(LayerState& s, Window& w) {
  Window* cur = &w;
  while (cur->parent != 0) {
    auto it = s.windows.find(cur->parent);
    // A parent id that is no longer in the map breaks the chain, so callers must expect null.
    if (it == s.windows.end()) return nullptr;
    cur = it->second.get();
  }
  return cur;
}

namespace {

// Deepest visible window under (x, y) in `w`'s client coordinates; later children lie on top.
Id lf_hitTest(LayerState& s, Window& w, int x, int y) {
  for (auto it = w.children.rbegin(); it != w.children.rend(); ++it) {
    auto found = s.windows.find(*it);
    if (found == s.windows.end()) continue;
    Window& child = *found->second;
    if (!child.visible) continue;
    const RECT& r = child.client;
    // Right and bottom edges are outside. The first child hit from the top decides: its subtree is
    // searched, and siblings below it are not tried.
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return lf_hitTest(s, child, x - r.left, y - r.top);
  }
  return w.id;
}

}  // namespace

Id gf_hitTestLocked(LayerState& s, Window& top, int x, int y) { return lf_hitTest(s, top, x, y); }

void gf_setTextLocked(LayerState& s, Window& w, std::u16string text) {
  if (w.text == text) return;
  w.text = std::move(text);
  if (w.builtin != Builtin::none) gf_invalidateLocked(s, w, nullptr, true);
  if (w.parent == 0) {
    // The title is only flagged here, for the GUI thread to apply. The wake is needed because a
    // window that is not a built-in control was not invalidated above.
    w.nativeDirtyTitle = true;
    gf_wakeLocked(s);
  }
}

}  // namespace kvt::winlayer
