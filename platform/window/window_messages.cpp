// The message queue, sending and dispatching, the default procedure and the paint cycle.
#include "platform/window/layer_state.h"
#include "platform/window/x11_backend.h"

#include <cassert>

namespace kvt::win32 {

using namespace winlayer;

namespace {

// The messages another thread may send: they act on the window's state under the lock, without
// the window procedure (which belongs to the GUI thread).
LRESULT lf_sendFromOtherThread(LayerState& s, Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
  // Both callers, SendMessageW and DefWindowProcW, already hold s.mutex here. DefWindowProcW uses
  // the text cases on the GUI thread too, so they must not assume a foreign thread.
  switch (message) {
    case BM_SETCHECK:
      // Only BST_CHECKED sets the mark; any other wParam clears it, and a window that is not a
      // button is left alone.
      if (w.builtin == Builtin::button) gf_setCheckLocked(s, w, wParam == BST_CHECKED);
      return 0;
    case BM_GETCHECK: return w.builtin == Builtin::button && w.checked ? BST_CHECKED : BST_UNCHECKED;
    case WM_SETTEXT:
      gf_setTextLocked(s, w, lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string());
      return TRUE;
    case WM_GETTEXT: return gf_copyText(w.text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w.text.size());
    default:
      // Running a window procedure off the GUI thread is not offered: a programming error.
      assert(!"SendMessageW from another thread supports only check and text messages");
      return 0;
  }
}

// Where a window's client area lies on its top-level surface, and the part of it that is visible
// there (clipped by every ancestor's client area).
struct Placement {
  Window* top = nullptr;
  int originX = 0;
  int originY = 0;
  RECT visible{};
};

// Recurses up to the top-level window, then adds offsets and clips on the way back down. With a
// 200x100 top, a child at {10,20,60,70} and a grandchild at {30,30,80,50} inside it, the
// grandchild's origin is (40,50) and its box {40,50,90,70} is cut to {40,50,60,70}.
Placement lf_placeLocked(LayerState& s, Window& w) {
  Placement p;
  int width = w.client.right - w.client.left;
  int height = w.client.bottom - w.client.top;
  if (w.parent == 0) {
    p.top = &w;
    p.visible = RECT{0, 0, width, height};
    return p;
  }
  Window* parent = gf_findLocked(s, gf_hwndOf(w.parent));
  // A missing ancestor leaves top null, which BeginPaint takes as a reason not to paint.
  if (!parent) return p;
  Placement up = lf_placeLocked(s, *parent);
  p.top = up.top;
  p.originX = up.originX + w.client.left;
  p.originY = up.originY + w.client.top;
  p.visible = gf_intersect(up.visible, RECT{p.originX, p.originY, p.originX + width, p.originY + height});
  return p;
}

// Nesting depth of gf_paintNow on the GUI thread: the outermost call shows the result on X11.
thread_local int t_paintDepth = 0;

}  // namespace

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LayerState& s = gf_layer();
  WNDPROC proc = nullptr;
  {
    std::lock_guard lock(s.mutex);
    Window* w = gf_findLocked(s, hwnd);
    if (!w) return 0;
    if (!gf_onGuiThreadLocked(s)) return lf_sendFromOtherThread(s, *w, message, wParam, lParam);
    // The procedure is copied out and called after the lock is released, because it calls back
    // into functions that take the same mutex.
    proc = w->proc;
  }
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LayerState& s = gf_layer();
  switch (message) {
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_ERASEBKGND: {
      HBRUSH brush = nullptr;
      RECT box{};
      {
        std::lock_guard lock(s.mutex);
        Window* w = gf_findLocked(s, hwnd);
        if (!w) return 0;
        brush = w->classBrush;
        // The client rectangle is in the parent's coordinates, while drawing starts at the
        // window's own corner: {10,20,60,70} becomes {0,0,50,50}.
        box = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
      }
      // Returning 0 tells BeginPaint that the background was not erased, so fErase stays TRUE for
      // the painter.
      if (!brush) return 0;
      FillRect(reinterpret_cast<HDC>(wParam), &box, brush);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The empty pair still does work: BeginPaint clears the update state and sends any pending
      // background erase.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      std::lock_guard lock(s.mutex);
      Window* w = gf_findLocked(s, hwnd);
      if (!w) return 0;
      return lf_sendFromOtherThread(s, *w, message, wParam, lParam);
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
      std::lock_guard lock(s.mutex);
      return reinterpret_cast<LRESULT>(s.defaultBrush);
    }
    default: return 0;
  }
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  // A null window is accepted and queued; DispatchMessageW later drops such a message.
  if (hwnd && !gf_findLocked(s, hwnd)) return FALSE;
  MSG msg;
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  s.queue.push_back(msg);
  // Without the wake, a GUI thread blocked in gf_nextMessage could sleep on with this message
  // queued.
  gf_wakeLocked(s);
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  // Quitting is a flag rather than a queue entry, so messages already posted are delivered before
  // WM_QUIT. A second call before delivery just replaces the exit code.
  s.quitPosted = true;
  s.quitCode = exitCode;
  gf_wakeLocked(s);
}

}  // namespace kvt::win32

namespace kvt::winlayer {

// Picks in a fixed order: posted messages, then WM_QUIT, then a WM_PAINT made up from window
// state. It returns false only when nothing is ready and block is false.
bool gf_nextMessage(MSG* msg, bool block) {
  LayerState& s = gf_layer();
  for (;;) {
    bool x11;
    {
      std::lock_guard lock(s.mutex);
      // Copied so that the X11 calls below run without the lock held.
      x11 = s.x11Active;
    }
    if (x11) {
      x11::gf_applyPending();
      x11::gf_drainEvents();
    }
    std::unique_lock lock(s.mutex);
    if (!s.queue.empty()) {
      *msg = s.queue.front();
      s.queue.pop_front();
      return true;
    }
    if (s.quitPosted) {
      // Cleared so that one PostQuitMessage yields one WM_QUIT.
      s.quitPosted = false;
      *msg = MSG{};
      msg->message = WM_QUIT;
      msg->wParam = static_cast<WPARAM>(s.quitCode);
      return true;
    }
    // Nothing is consumed here: the same window is offered again until painting clears hasUpdate,
    // which gf_paintNow does even for a procedure that ignores WM_PAINT.
    for (auto& [id, w] : s.windows) {
      if (w->hasUpdate && w->visible) {
        *msg = MSG{};
        msg->hwnd = gf_hwndOf(id);
        msg->message = WM_PAINT;
        return true;
      }
    }
    if (!block) return false;
    if (x11) {
      // Other threads need the mutex to post, so it is released before sleeping; the condition
      // variable below does this itself. After either wait the loop checks everything again, so a
      // wake without a message does no harm.
      lock.unlock();
      x11::gf_waitForEvents();
    } else {
      s.wake.wait(lock);
    }
  }
}

// Paints the window, then its children depth first, so children invalidated by the parent's
// BeginPaint are repainted over it in the same call.
void gf_paintNow(HWND hwnd) {
  LayerState& s = gf_layer();
  WNDPROC proc = nullptr;
  Window* w = nullptr;
  bool needs = false;
  std::vector<Id> children;
  Id topId = 0;
  {
    std::lock_guard lock(s.mutex);
    w = gf_findLocked(s, hwnd);
    if (!w) return;
    Window* top = gf_topLevelLocked(s, *w);
    if (!top) return;
    topId = top->id;
    Surface& surface = *top->surface;
    int width = top->client.right - top->client.left;
    int height = top->client.bottom - top->client.top;
    // A changed client size discards the old pixels, so the whole top-level window is invalidated
    // for repainting.
    if (surface.width != width || surface.height != height) {
      surface.width = width;
      surface.height = height;
      surface.pixels.assign(static_cast<std::size_t>(width) * height, 0);
      gf_invalidateLocked(s, *top, nullptr, true);
    }
    // Read after the size check, since that may just have invalidated this window.
    needs = w->hasUpdate && w->visible;
    proc = w->proc;
  }
  // Raised before the procedure runs, so an UpdateWindow call made inside it counts as nested and
  // leaves presenting to the outermost call.
  ++t_paintDepth;
  if (needs && proc) {
    int before = w->beginPaintCount;
    proc(hwnd, WM_PAINT, 0, 0);
    std::lock_guard lock(s.mutex);
    // Looked up again because the procedure may have destroyed the window.
    w = gf_findLocked(s, hwnd);
    // A procedure that did not paint still has its area validated, or WM_PAINT would come forever.
    if (w && w->beginPaintCount == before) {
      w->hasUpdate = false;
      w->erase = false;
    }
  }
  {
    std::lock_guard lock(s.mutex);
    w = gf_findLocked(s, hwnd);
    // Copied after the procedure has run, so children it created are included, and painting a
    // child may change the real list during the loop. A child that is gone by its turn is skipped
    // by the lookup.
    if (w) children = w->children;
  }
  for (Id child : children) gf_paintNow(gf_hwndOf(child));
  --t_paintDepth;
  if (t_paintDepth > 0) return;
  RECT dirty{};
  bool x11 = false;
  {
    std::lock_guard lock(s.mutex);
    auto it = s.windows.find(topId);
    if (it == s.windows.end()) return;
    dirty = it->second->presentDirty;
    // Taken and cleared together, so each painted area is presented once.
    it->second->presentDirty = RECT{};
    x11 = s.x11Active;
  }
  if (x11 && !gf_rectEmpty(dirty)) {
    Window* top = nullptr;
    {
      std::lock_guard lock(s.mutex);
      top = s.windows.at(topId).get();
    }
    x11::gf_present(topId, *top->surface, dirty);
  }
}

void gf_deliverClick(HWND target, int x, int y) {
  // Packs x into the low word and y into the high word: (10,20) gives 0x0014000A. The messages are
  // sent directly, past the queue, so this must run on the GUI thread.
  LPARAM at = MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
  SendMessageW(target, WM_LBUTTONDOWN, 0, at);
  SendMessageW(target, WM_LBUTTONUP, 0, at);
}

}  // namespace kvt::winlayer

namespace kvt::win32 {

BOOL GetMessageW(MSG* msg, HWND, UINT, UINT) {
  if (!msg) return FALSE;
  // Off the GUI thread the answer is the same FALSE as for WM_QUIT, which ends a message loop. The
  // window and range filters are ignored.
  if (!gf_onGuiThread()) return FALSE;
  gf_nextMessage(msg, true);
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

int TranslateAcceleratorW(HWND, HACCEL, MSG*) { return 0; }

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  // Paint goes through gf_paintNow rather than straight to the procedure, because surface sizing,
  // validation, the children and presenting all happen there.
  if (msg->message == WM_PAINT) {
    gf_paintNow(msg->hwnd);
    return 0;
  }
  return SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL ShowWindow(HWND hwnd, int command) {
  LayerState& s = gf_layer();
  bool wasVisible = false;
  // Every command except SW_HIDE shows the window; the return value is the previous visibility.
  bool show = command != SW_HIDE;
  bool native = false;
  {
    std::lock_guard lock(s.mutex);
    Window* w = gf_findLocked(s, hwnd);
    if (!w) return FALSE;
    wasVisible = w->visible;
    if (wasVisible == show) return wasVisible ? TRUE : FALSE;
    w->visible = show;
    w->style = show ? (w->style | WS_VISIBLE) : (w->style & ~WS_VISIBLE);
    if (show) {
      gf_invalidateLocked(s, *w, nullptr, true);
    } else {
      w->hasUpdate = false;
      if (s.focus == w->id) s.focus = 0;
      // The client rectangle is already in the parent's coordinates, so it names exactly the area
      // the hidden child uncovers.
      if (Window* parent = gf_findLocked(s, gf_hwndOf(w->parent))) gf_invalidateLocked(s, *parent, &w->client, true);
    }
    native = w->parent == 0 && s.x11Active;
  }
  if (native) x11::gf_showNative(gf_idOf(hwnd), show);
  return wasVisible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
  if (!IsWindow(hwnd) || !gf_onGuiThread()) return FALSE;
  // Paints at once, without going through the queue; TRUE does not mean that anything needed
  // painting.
  gf_paintNow(hwnd);
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  Window* w = gf_findLocked(s, hwnd);
  if (!w) return FALSE;
  gf_invalidateLocked(s, *w, rect, erase != FALSE);
  return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  LayerState& s = gf_layer();
  Window* w = nullptr;
  Placement place;
  RECT update{};
  bool erase = false;
  {
    std::lock_guard lock(s.mutex);
    if (!gf_onGuiThreadLocked(s)) return nullptr;
    w = gf_findLocked(s, hwnd);
    if (!w) return nullptr;
    place = lf_placeLocked(s, *w);
    if (!place.top) return nullptr;
    if (w->hasUpdate) {
      // The update area is the bounding box of every invalidation since the last paint: a child
      // inside the box but outside each single invalidated rectangle would be painted over and
      // never repainted, so every child under the box is invalidated too.
      const RECT box = w->update;
      gf_invalidateLocked(s, *w, &box, w->erase);
      update = w->update;
    }
    erase = w->erase;
    // Cleared before any drawing, so an invalidation made while painting survives for the next
    // round.
    w->hasUpdate = false;
    w->erase = false;
    w->update = RECT{};
  }
  // The update area moves from client to surface coordinates before clipping. With origin (40,50),
  // visible {40,50,60,70} and update {0,0,50,10}, it becomes {40,50,90,60} and the clip is
  // {40,50,60,60}.
  RECT clip = gf_intersect(place.visible, gf_offset(update, place.originX, place.originY));
  // This id doubles as the HDC value; the context stays in s.dcs until EndPaint removes it.
  Id dcId = s.nextDcId++;
  DeviceContext& dc = s.dcs[dcId];
  dc.window = w->id;
  dc.top = place.top->id;
  dc.originX = place.originX;
  dc.originY = place.originY;
  dc.clip = clip;
  dc.surface = place.top->surface.get();
  {
    std::lock_guard lock(s.mutex);
    dc.pen = s.defaultPen;
    dc.brush = s.defaultBrush;
  }
  w->currentPaint = wintest::PaintRecord{update, {}};
  dc.record = &w->currentPaint;
  // gf_paintNow compares this count to learn whether the procedure painted.
  ++w->beginPaintCount;
  // Kept on the top-level window in surface coordinates, so areas from different children can be
  // united.
  place.top->presentDirty = gf_unite(place.top->presentDirty, clip);

  HDC hdc = reinterpret_cast<HDC>(dcId);
  if (paint) {
    paint->hdc = hdc;
    paint->rcPaint = update;
    paint->fErase = TRUE;
  }
  if (erase) {
    // Sent only once the context is complete, since the handler draws through it; a nonzero answer
    // means the background is done.
    LRESULT erased = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
    if (paint) paint->fErase = erased ? FALSE : TRUE;
  }
  return hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  LayerState& s = gf_layer();
  if (!paint) return FALSE;
  auto it = s.dcs.find(reinterpret_cast<Id>(paint->hdc));
  // An unknown handle, such as one already ended, is refused.
  if (it == s.dcs.end()) return FALSE;
  {
    std::lock_guard lock(s.mutex);
    // The record is kept only if this context was begun for this same window; otherwise the
    // context is still removed but lastPaint stays as it was.
    if (Window* w = gf_findLocked(s, hwnd); w && it->second.record == &w->currentPaint)
      w->lastPaint = std::move(w->currentPaint);
  }
  s.dcs.erase(it);
  return TRUE;
}

}  // namespace kvt::win32
