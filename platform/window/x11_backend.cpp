// X11 presentation of the window layer's surfaces, and X input turned into window messages.
// Only the GUI thread calls Xlib (so XInitThreads is not needed); other threads wake it through an
// eventfd that GetMessageW polls beside the X connection.
#include "platform/window/x11_backend.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>

namespace kvt::winlayer::x11 {

namespace {

struct NativeWindow {
  ::Window window = 0;
  XImage* image = nullptr;  // wraps the surface's pixels when the visual matches them
  const std::uint32_t* imagePixels = nullptr;
  bool mapped = false;
};

// GUI thread, except `wakeFd`, which any thread may write.
struct X11State {
  Display* display = nullptr;
  std::atomic<int> wakeFd{-1};
  Atom wmProtocols = 0;
  Atom wmDeleteWindow = 0;
  Atom netWmState = 0;
  Atom netWmStateAbove = 0;
  Atom netWmName = 0;
  Atom utf8String = 0;
  GC gc = nullptr;
  bool directPixels = false;  // 24-bit TrueColor with 0xRRGGBB masks: the surface can be sent as is
  std::map<Id, NativeWindow> windows;
  Id pressTarget = 0;  // the window that got the last button press, for its release
};

X11State& lf_x() {
  static X11State s_x;
  return s_x;
}

// Xlib's error handler is one for the whole process. Any thread making an Xlib call may run it, so
// what it reads is atomic: the layer's connection, the handler that was there before ours (it keeps
// every other connection's errors) and how many of the layer's errors were let pass.
std::atomic<Display*> g_errorDisplay{nullptr};
std::atomic<XErrorHandler> g_previousErrorHandler{nullptr};
std::atomic<std::uint64_t> g_protocolErrors{0};

// A protocol error on the layer's connection (a window that another client or the server already
// removed, say) is logged and passed over: Xlib's default handler would end the program.
int lf_onXError(Display* display, XErrorEvent* error) {
  if (display != g_errorDisplay.load()) {
    XErrorHandler previous = g_previousErrorHandler.load();
    return previous ? previous(display, error) : 0;
  }
  g_protocolErrors.fetch_add(1);
  char text[128] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "window layer: X error %s (request %d.%d, resource 0x%lx) passed over\n", text,
               error->request_code, error->minor_code, error->resourceid);
  return 0;
}

std::string lf_utf8(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xd800 && cp <= 0xdbff && i + 1 < text.size()) {
      cp = 0x10000 + ((cp - 0xd800) << 10) + (text[i + 1] - 0xdc00);
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else {
      out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    }
  }
  return out;
}

void lf_setTitle(X11State& x, ::Window window, const std::u16string& title) {
  std::string utf8 = lf_utf8(title);
  XChangeProperty(x.display, window, x.netWmName, x.utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
  std::string latin1;
  for (char16_t c : title) latin1.push_back(c < 0x100 ? static_cast<char>(c) : '?');
  XStoreName(x.display, window, latin1.c_str());
}

// Fixed size: the window manager may not resize it.
void lf_fixSize(X11State& x, ::Window window, const RECT& outer, int width, int height) {
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = PPosition | USPosition | PMinSize | PMaxSize;
  hints->x = outer.left;
  hints->y = outer.top;
  hints->min_width = hints->max_width = width;
  hints->min_height = hints->max_height = height;
  XSetWMNormalHints(x.display, window, hints);
  XFree(hints);
}

void lf_sendTopmost(X11State& x, NativeWindow& nw, bool topmost) {
  if (!nw.mapped) {
    // Before mapping the state is a property the window manager reads.
    if (topmost) {
      XChangeProperty(x.display, nw.window, x.netWmState, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&x.netWmStateAbove), 1);
    } else {
      XDeleteProperty(x.display, nw.window, x.netWmState);
    }
    return;
  }
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = nw.window;
  e.xclient.message_type = x.netWmState;
  e.xclient.format = 32;
  e.xclient.data.l[0] = topmost ? 1 : 0;  // add or remove
  e.xclient.data.l[1] = static_cast<long>(x.netWmStateAbove);
  e.xclient.data.l[3] = 1;  // from a normal application
  XSendEvent(x.display, DefaultRootWindow(x.display), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

Id lf_idOfNative(X11State& x, ::Window window) {
  for (auto& [id, nw] : x.windows)
    if (nw.window == window) return id;
  return 0;
}

void lf_post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) { PostMessageW(hwnd, message, wParam, lParam); }

LPARAM lf_pointParam(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

void lf_buttonPress(X11State& x, Id top, int px, int py) {
  LayerState& s = gf_layer();
  Id target = 0;
  int cx = px;
  int cy = py;
  {
    std::lock_guard lock(s.mutex);
    auto it = s.windows.find(top);
    if (it == s.windows.end()) return;
    target = gf_hitTestLocked(s, *it->second, px, py);
    Window* w = s.windows.at(target).get();
    if (!w->enabled) return;  // a disabled control takes no mouse input
    for (Window* cur = w; cur->parent != 0; cur = s.windows.at(cur->parent).get()) {
      cx -= cur->client.left;
      cy -= cur->client.top;
    }
  }
  x.pressTarget = target;
  lf_post(gf_hwndOf(target), WM_LBUTTONDOWN, 0, lf_pointParam(cx, cy));
}

void lf_buttonRelease(X11State& x, int px, int py) {
  LayerState& s = gf_layer();
  Id target = x.pressTarget;
  x.pressTarget = 0;
  if (!target) return;
  int cx = px;
  int cy = py;
  {
    std::lock_guard lock(s.mutex);
    auto it = s.windows.find(target);
    if (it == s.windows.end()) return;
    for (Window* cur = it->second.get(); cur && cur->parent != 0;) {
      cx -= cur->client.left;
      cy -= cur->client.top;
      auto up = s.windows.find(cur->parent);
      cur = up == s.windows.end() ? nullptr : up->second.get();
    }
  }
  lf_post(gf_hwndOf(target), WM_LBUTTONUP, 0, lf_pointParam(cx, cy));
}

void lf_keyPress(XKeyEvent& key) {
  char buffer[16];
  KeySym sym = 0;
  int n = XLookupString(&key, buffer, sizeof buffer, &sym, nullptr);
  char16_t ch = 0;
  if (sym == XK_Return || sym == XK_KP_Enter) {
    ch = 13;
  } else if (sym == XK_BackSpace) {
    ch = 8;
  } else if (sym >= 0x20 && sym <= 0xff) {
    ch = static_cast<char16_t>(sym);  // Latin-1 keysyms are their code points
  } else if (n == 1 && static_cast<unsigned char>(buffer[0]) >= 0x20) {
    ch = static_cast<unsigned char>(buffer[0]);
  }
  if (!ch) return;
  LayerState& s = gf_layer();
  Id focus = 0;
  {
    std::lock_guard lock(s.mutex);
    auto it = s.windows.find(s.focus);
    if (it == s.windows.end() || !it->second->enabled) return;
    focus = s.focus;
  }
  lf_post(gf_hwndOf(focus), WM_CHAR, ch, 0);
}

void lf_configured(X11State& x, Id top, ::Window window) {
  int rootX = 0;
  int rootY = 0;
  ::Window child = 0;
  XTranslateCoordinates(x.display, window, DefaultRootWindow(x.display), 0, 0, &rootX, &rootY, &child);
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  auto it = s.windows.find(top);
  if (it == s.windows.end() || it->second->nativeDirtyGeometry) return;
  Window& w = *it->second;
  int dx = rootX - w.client.left;
  int dy = rootY - w.client.top;
  w.client = gf_offset(w.client, dx, dy);
  w.outer = gf_offset(w.outer, dx, dy);
}

void lf_handle(X11State& x, XEvent& e) {
  Id top = lf_idOfNative(x, e.xany.window);
  if (!top) return;
  switch (e.type) {
    case Expose: {
      // The surface still holds the picture: show that part again without repainting.
      const Surface* surface = nullptr;
      {
        LayerState& s = gf_layer();
        std::lock_guard lock(s.mutex);
        auto w = s.windows.find(top);
        if (w == s.windows.end()) return;
        surface = w->second->surface.get();
      }
      RECT area{e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width, e.xexpose.y + e.xexpose.height};
      if (surface) gf_present(top, *surface, area);
      break;
    }
    case MapNotify: x.windows[top].mapped = true; break;
    case UnmapNotify: x.windows[top].mapped = false; break;
    case ConfigureNotify: lf_configured(x, top, e.xconfigure.window); break;
    case ButtonPress:
      if (e.xbutton.button == Button1) lf_buttonPress(x, top, e.xbutton.x, e.xbutton.y);
      break;
    case ButtonRelease:
      if (e.xbutton.button == Button1) lf_buttonRelease(x, e.xbutton.x, e.xbutton.y);
      break;
    case KeyPress: lf_keyPress(e.xkey); break;
    case ClientMessage:
      if (e.xclient.message_type == x.wmProtocols && static_cast<Atom>(e.xclient.data.l[0]) == x.wmDeleteWindow)
        lf_post(gf_hwndOf(top), WM_CLOSE, 0, 0);
      break;
    default: break;
  }
}

}  // namespace

bool gf_open(const std::string& displayName) {
  X11State& x = lf_x();
  if (x.display) return true;
  x.display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
  if (!x.display) return false;
  g_errorDisplay = x.display;
  // Installed once per process: installing again could take a handler that already chains to ours
  // as the one to pass other connections' errors on to, and loop.
  static const bool s_handlerInstalled = [] {
    g_previousErrorHandler = XSetErrorHandler(lf_onXError);
    return true;
  }();
  (void)s_handlerInstalled;
  x.wmProtocols = XInternAtom(x.display, "WM_PROTOCOLS", False);
  x.wmDeleteWindow = XInternAtom(x.display, "WM_DELETE_WINDOW", False);
  x.netWmState = XInternAtom(x.display, "_NET_WM_STATE", False);
  x.netWmStateAbove = XInternAtom(x.display, "_NET_WM_STATE_ABOVE", False);
  x.netWmName = XInternAtom(x.display, "_NET_WM_NAME", False);
  x.utf8String = XInternAtom(x.display, "UTF8_STRING", False);
  int screen = DefaultScreen(x.display);
  Visual* visual = DefaultVisual(x.display, screen);
  x.directPixels = DefaultDepth(x.display, screen) == 24 && visual->red_mask == 0xff0000 &&
                   visual->green_mask == 0x00ff00 && visual->blue_mask == 0x0000ff &&
                   ImageByteOrder(x.display) == LSBFirst;
  x.gc = XCreateGC(x.display, DefaultRootWindow(x.display), 0, nullptr);
  x.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return true;
}

bool gf_screenSize(int& width, int& height) {
  X11State& x = lf_x();
  if (!x.display) return false;
  const int screen = DefaultScreen(x.display);
  width = DisplayWidth(x.display, screen);
  height = DisplayHeight(x.display, screen);
  return true;
}

void gf_close() {
  X11State& x = lf_x();
  if (!x.display) return;
  for (auto& [id, nw] : x.windows) {
    if (nw.image) {
      nw.image->data = nullptr;  // the pixels belong to the surface
      XDestroyImage(nw.image);
    }
    XDestroyWindow(x.display, nw.window);
  }
  x.windows.clear();
  XFreeGC(x.display, x.gc);
  XCloseDisplay(x.display);
  g_errorDisplay = nullptr;  // the handler stays: a later connection may reuse the address
  x.display = nullptr;
  int fd = x.wakeFd.exchange(-1);
  if (fd >= 0) close(fd);
  x.pressTarget = 0;
}

void gf_createNative(Id top, const RECT& outer, int clientWidth, int clientHeight, const std::u16string& title) {
  X11State& x = lf_x();
  if (!x.display || clientWidth <= 0 || clientHeight <= 0) return;
  int screen = DefaultScreen(x.display);
  ::Window window = XCreateSimpleWindow(x.display, RootWindow(x.display, screen), outer.left, outer.top,
                                        static_cast<unsigned>(clientWidth), static_cast<unsigned>(clientHeight), 0,
                                        BlackPixel(x.display, screen), BlackPixel(x.display, screen));
  XSelectInput(x.display, window,
               ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask | StructureNotifyMask);
  XSetWMProtocols(x.display, window, &x.wmDeleteWindow, 1);
  lf_fixSize(x, window, outer, clientWidth, clientHeight);
  lf_setTitle(x, window, title);
  x.windows[top] = NativeWindow{window, nullptr, nullptr, false};
  // The id leaves the layer (gf_nativeWindow) and other clients may use it at once. The server serves
  // each connection on its own, so a flush is not enough: only the round trip makes sure the window
  // exists there before a request from another connection can name it.
  XSync(x.display, False);
}

void gf_destroyNative(Id top) {
  X11State& x = lf_x();
  auto it = x.windows.find(top);
  if (!x.display || it == x.windows.end()) return;
  if (it->second.image) {
    it->second.image->data = nullptr;
    XDestroyImage(it->second.image);
  }
  XDestroyWindow(x.display, it->second.window);
  x.windows.erase(it);
  XFlush(x.display);
}

void gf_showNative(Id top, bool visible) {
  X11State& x = lf_x();
  auto it = x.windows.find(top);
  if (!x.display || it == x.windows.end()) return;
  if (visible) {
    XMapRaised(x.display, it->second.window);
  } else {
    XUnmapWindow(x.display, it->second.window);
  }
  XFlush(x.display);
}

void gf_present(Id top, const Surface& surface, const RECT& dirty) {
  X11State& x = lf_x();
  auto it = x.windows.find(top);
  if (!x.display || it == x.windows.end() || surface.width <= 0 || surface.height <= 0) return;
  NativeWindow& nw = it->second;
  RECT r = gf_intersect(dirty, RECT{0, 0, surface.width, surface.height});
  if (gf_rectEmpty(r)) return;
  int screen = DefaultScreen(x.display);
  if (x.directPixels) {
    if (!nw.image || nw.imagePixels != surface.pixels.data() || nw.image->width != surface.width ||
        nw.image->height != surface.height) {
      if (nw.image) {
        nw.image->data = nullptr;
        XDestroyImage(nw.image);
      }
      // The image only borrows the pixels; XPutImage reads them, nothing writes through it.
      nw.image = XCreateImage(x.display, DefaultVisual(x.display, screen), 24, ZPixmap, 0,
                              reinterpret_cast<char*>(const_cast<std::uint32_t*>(surface.pixels.data())),
                              static_cast<unsigned>(surface.width), static_cast<unsigned>(surface.height), 32,
                              surface.width * 4);
      nw.imagePixels = surface.pixels.data();
    }
    XPutImage(x.display, nw.window, x.gc, nw.image, r.left, r.top, r.left, r.top,
              static_cast<unsigned>(r.right - r.left), static_cast<unsigned>(r.bottom - r.top));
  } else {
    // Any other visual: let Xlib convert pixel by pixel.
    XImage* image = XGetImage(x.display, nw.window, r.left, r.top, static_cast<unsigned>(r.right - r.left),
                              static_cast<unsigned>(r.bottom - r.top), AllPlanes, ZPixmap);
    if (!image) return;
    Visual* v = DefaultVisual(x.display, screen);
    auto scale = [](std::uint32_t value, unsigned long mask) {
      if (!mask) return 0ul;
      int shift = 0;
      while (!((mask >> shift) & 1)) ++shift;
      unsigned long max = mask >> shift;
      return ((value * max + 127) / 255) << shift;
    };
    for (int py = r.top; py < r.bottom; ++py) {
      for (int px = r.left; px < r.right; ++px) {
        std::uint32_t p = surface.pixels[static_cast<std::size_t>(py) * surface.width + px];
        unsigned long value = scale((p >> 16) & 0xff, v->red_mask) | scale((p >> 8) & 0xff, v->green_mask) |
                              scale(p & 0xff, v->blue_mask);
        XPutPixel(image, px - r.left, py - r.top, value);
      }
    }
    XPutImage(x.display, nw.window, x.gc, image, 0, 0, r.left, r.top, static_cast<unsigned>(r.right - r.left),
              static_cast<unsigned>(r.bottom - r.top));
    XDestroyImage(image);
  }
  XSync(x.display, False);
}

void gf_applyPending() {
  X11State& x = lf_x();
  if (!x.display) return;
  struct Change {
    Id id;
    bool geometry, topmostChanged, topmost, title;
    RECT outer;
    int width, height;
    std::u16string text;
  };
  std::vector<Change> changes;
  {
    LayerState& s = gf_layer();
    std::lock_guard lock(s.mutex);
    for (auto& [id, w] : s.windows) {
      if (w->parent != 0) continue;
      if (!w->nativeDirtyGeometry && !w->nativeDirtyTopmost && !w->nativeDirtyTitle) continue;
      changes.push_back(Change{id, w->nativeDirtyGeometry, w->nativeDirtyTopmost, w->topmost, w->nativeDirtyTitle,
                               w->client, w->client.right - w->client.left, w->client.bottom - w->client.top, w->text});
      w->nativeDirtyGeometry = w->nativeDirtyTopmost = w->nativeDirtyTitle = false;
    }
  }
  for (Change& c : changes) {
    auto it = x.windows.find(c.id);
    if (it == x.windows.end()) continue;
    if (c.geometry) {
      lf_fixSize(x, it->second.window, c.outer, c.width, c.height);
      XMoveResizeWindow(x.display, it->second.window, c.outer.left, c.outer.top, static_cast<unsigned>(c.width),
                        static_cast<unsigned>(c.height));
    }
    if (c.topmostChanged) lf_sendTopmost(x, it->second, c.topmost);
    if (c.title) lf_setTitle(x, it->second.window, c.text);
  }
  if (!changes.empty()) XFlush(x.display);
}

void gf_drainEvents() {
  X11State& x = lf_x();
  if (!x.display) return;
  while (XPending(x.display) > 0) {
    XEvent e;
    XNextEvent(x.display, &e);
    lf_handle(x, e);
  }
}

void gf_waitForEvents() {
  X11State& x = lf_x();
  if (!x.display) return;
  XFlush(x.display);
  if (XPending(x.display) > 0) return;
  pollfd fds[2] = {{ConnectionNumber(x.display), POLLIN, 0}, {x.wakeFd.load(), POLLIN, 0}};
  poll(fds, 2, -1);
  if (fds[1].revents & POLLIN) {
    std::uint64_t count = 0;
    ssize_t got = read(fds[1].fd, &count, sizeof count);
    (void)got;  // non-blocking: nothing to read is fine
  }
}

void gf_wake() {
  int fd = lf_x().wakeFd.load();
  if (fd < 0) return;
  std::uint64_t one = 1;
  ssize_t put = write(fd, &one, sizeof one);
  (void)put;  // a full counter already wakes the poll
}

std::uint64_t gf_protocolErrors() { return g_protocolErrors.load(); }

unsigned long gf_nativeWindow(Id top) {
  X11State& x = lf_x();
  auto it = x.windows.find(top);
  return it == x.windows.end() ? 0 : it->second.window;
}

}  // namespace kvt::winlayer::x11
