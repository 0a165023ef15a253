// Window classes, creation and destruction, window state (text, enabled, check, position, topmost),
// subclassing, resources and the choice of backend.
#include "platform/window/layer_state.h"
#include "platform/window/x11_backend.h"

#include <cstdlib>
#include <cstring>

namespace kvt::win32 {

using namespace winlayer;

namespace {

// Folds only A to Z, so "Edit" and "EDIT" both become "edit" while other characters stay as they
// are. A null name gives an empty string, which lf_register never stores as a key.
std::u16string lf_lowerAscii(LPCWSTR name) {
  std::u16string out;
  for (; name && *name; ++name) {
    char16_t c = *name;
    out.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c);
  }
  return out;
}

// Registers a class under its folded name but keeps the given spelling, which windows later report
// as their class name. Returns 0 for a missing name or procedure.
ATOM lf_register(LPCWSTR name, WNDPROC proc, UINT style, HBRUSH background) {
  if (!name || !*name || !proc) return 0;
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  std::u16string key = lf_lowerAscii(name);
  if (s.classes.count(key)) return 0;  // already registered
  s.classes[key] = WindowClass{name, proc, style, background, Builtin::none};
  // The number of classes after the insertion, so a first added class on top of two existing ones
  // gets 3. Window creation looks classes up by name, not by this value.
  return static_cast<ATOM>(s.classes.size());
}

// GUI thread, at the first top-level window: shows windows on X11 when asked and possible.
void lf_decideBackend() {
  LayerState& s = gf_layer();
  WindowBackend choice;
  std::string display;
  {
    std::lock_guard lock(s.mutex);
    if (s.backendDecided) return;
    // Set under the same lock as the test above, so the choice is made once. If opening the
    // display fails below, the layer stays headless and does not try again until the state is
    // reset.
    s.backendDecided = true;
    choice = s.backendChoice;
    display = s.displayName;
  }
  bool wantX11 = choice == WindowBackend::x11;
  if (choice == WindowBackend::automatic) {
    const char* ui = std::getenv("KESTROVE_UI");
    const char* env = std::getenv("DISPLAY");
    // KESTROVE_UI=headless wins over any display. Otherwise either a non-empty DISPLAY or a
    // selected display name is enough to try X11. An explicit x11 choice skips these tests.
    wantX11 = !(ui && std::strcmp(ui, "headless") == 0) && ((env && *env) || !display.empty());
  }
  // The connection is opened without the lock, and x11Active is set only after it succeeded, so
  // other threads never see X11 active too early.
  if (wantX11 && x11::gf_open(display)) {
    std::lock_guard lock(s.mutex);
    s.x11Active = true;
  }
}

// Lists a window before its children, depth first. It collects ids rather than pointers, because
// window procedures may destroy some of these windows before the list is used.
void lf_collectTree(LayerState& s, Id id, std::vector<Id>& out) {
  auto it = s.windows.find(id);
  if (it == s.windows.end()) return;
  out.push_back(id);
  for (Id child : it->second->children) lf_collectTree(s, child, out);
}

}  // namespace

int GetSystemMetrics(int index) {
  // The answer depends on the backend, so it has to be chosen first, even if no window exists yet.
  lf_decideBackend();
  LayerState& s = gf_layer();
  bool x11 = false;
  int width = 0;
  int height = 0;
  {
    std::lock_guard lock(s.mutex);
    x11 = s.x11Active;
    width = s.headlessScreenWidth;
    height = s.headlessScreenHeight;
  }
  if (x11) x11::gf_screenSize(width, height);  // Xlib outside the layer's lock
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN: return width;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return height;
    default: return 0;  // SM_XVIRTUALSCREEN and SM_YVIRTUALSCREEN: one screen at the origin
  }
}

// Only the name, procedure, style and background brush are used; the other fields, cbSize
// included, are ignored.
ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc) return 0;
  return lf_register(wc->lpszClassName, wc->lpfnWndProc, wc->style, wc->hbrBackground);
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) return 0;
  return lf_register(wc->lpszClassName, wc->lpfnWndProc, wc->style, wc->hbrBackground);
}

// Works in stages: claim the GUI thread and choose the backend, enter the window into the table
// under the lock, then create the native window, send WM_CREATE and show the window without the
// lock.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  LayerState& s = gf_layer();
  if (!parent) {
    {
      std::lock_guard lock(s.mutex);
      // The first top-level window fixes the GUI thread; creation from any other thread then fails
      // with null.
      if (!s.guiThread) s.guiThread = std::this_thread::get_id();
      if (!gf_onGuiThreadLocked(s)) return nullptr;
    }
    lf_decideBackend();
  }
  HWND hwnd = nullptr;
  bool x11 = false;
  RECT outer{x, y, x + width, y + height};
  int clientHeight = height;
  {
    std::lock_guard lock(s.mutex);
    // Checked again here because a child window skips the block above.
    if (!gf_onGuiThreadLocked(s)) return nullptr;
    auto cls = s.classes.find(lf_lowerAscii(className));
    // Negative sizes are refused before the surface is allocated, where they would turn into huge
    // element counts.
    if (cls == s.classes.end() || width < 0 || height < 0) return nullptr;
    Window* parentWindow = nullptr;
    if (parent) {
      parentWindow = gf_findLocked(s, parent);
      if (!parentWindow) return nullptr;
    }
    auto w = std::make_unique<Window>();
    // Ids only go up, so the handle of a destroyed window does not come to mean a newer one.
    w->id = s.nextWindowId++;
    w->className = cls->second.name;
    w->builtin = cls->second.builtin;
    w->proc = cls->second.proc;
    w->classBrush = cls->second.background;
    // The window is not shown yet, so the visible bit is left out here; ShowWindow at the end acts
    // on the caller's original style.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->text = windowName ? std::u16string(windowName) : std::u16string();
    w->enabled = (style & WS_DISABLED) == 0;
    w->outer = outer;
    w->client = outer;
    if (parentWindow) {
      w->parent = parentWindow->id;
      // For a child the menu argument carries the control id, which GetDlgItem searches for. For a
      // top-level window it is not stored, only passed on in CREATESTRUCTW.
      w->controlId = static_cast<int>(reinterpret_cast<std::intptr_t>(menu));
      parentWindow->children.push_back(w->id);
    } else {
      // WS_CAPTION consists of two bits, one of them WS_BORDER, so the whole mask is compared; a
      // border alone takes no caption. With the 40 pixel caption, a height of 300 leaves a client
      // height of 260. A window lower than the caption keeps its full height as client area.
      if ((style & WS_CAPTION) == WS_CAPTION && height >= kCaptionHeight) {
        w->client.top += kCaptionHeight;
        clientHeight -= kCaptionHeight;
      }
      // Only top-level windows own a surface, sized to the client area without the caption.
      w->surface = std::make_unique<Surface>();
      w->surface->width = width;
      w->surface->height = clientHeight;
      w->surface->pixels.assign(static_cast<std::size_t>(width) * clientHeight, 0);
      x11 = s.x11Active;
    }
    // Taken before the move below, after which w is empty.
    hwnd = gf_hwndOf(w->id);
    s.windows.emplace(w->id, std::move(w));
  }
  // Done without the lock and before WM_CREATE, so the native window already exists when the
  // procedure first runs.
  if (x11) x11::gf_createNative(gf_idOf(hwnd), outer, width, clientHeight, windowName ? windowName : u"");

  CREATESTRUCTW cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cy = height;
  cs.cx = width;
  cs.y = y;
  cs.x = x;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  // The window is already in the table, so its procedure can use the handle and create children.
  // An answer of -1 destroys it again, which also sends WM_DESTROY and removes any children made
  // so far.
  if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // Shown last, so the procedure has set up its state and children before the window becomes
  // visible.
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

// Collects the tree under the lock, sends WM_DESTROY without it, then removes the windows under
// the lock again. All of them can still be looked up while the messages go out. Fails on any
// thread but the GUI thread.
BOOL DestroyWindow(HWND hwnd) {
  LayerState& s = gf_layer();
  std::vector<Id> tree;
  Id parentId = 0;
  {
    std::lock_guard lock(s.mutex);
    if (!gf_onGuiThreadLocked(s) || !gf_findLocked(s, hwnd)) return FALSE;
    lf_collectTree(s, gf_idOf(hwnd), tree);
    parentId = gf_findLocked(s, hwnd)->parent;
  }
  // The window hears of it first, then its children.
  for (Id id : tree) SendMessageW(gf_hwndOf(id), WM_DESTROY, 0, 0);
  {
    std::lock_guard lock(s.mutex);
    // Looked up again, because a procedure may have destroyed this window or its parent while the
    // lock was free.
    if (Window* w = gf_findLocked(s, hwnd)) {
      if (Window* parentWindow = gf_findLocked(s, gf_hwndOf(parentId))) {
        std::erase(parentWindow->children, w->id);
        // A child's client rectangle is in its parent's coordinates, so it is exactly the area the
        // parent has to repaint.
        if (w->visible) gf_invalidateLocked(s, *parentWindow, &w->client, true);
      }
    }
    for (Id id : tree) {
      // Focus must not keep the id of a removed window. Erasing an id that is already gone does
      // nothing.
      if (s.focus == id) s.focus = 0;
      s.windows.erase(id);
    }
  }
  // Only top-level windows have a native window.
  if (parentId == 0) x11::gf_destroyNative(gf_idOf(hwnd));
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  return gf_findLocked(s, hwnd) ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  Window* w = gf_findLocked(s, hwnd);
  if (!w || !rect) return FALSE;
  if (w->parent == 0) {
    *rect = w->outer;
    return TRUE;
  }
  // Adds the client origin of each ancestor. The last one is the top-level window, whose origin is
  // on the screen: a button at (10, 20) in a window with client origin (100, 140) ends up at (110,
  // 160).
  RECT r = w->client;
  for (Window* p = gf_findLocked(s, gf_hwndOf(w->parent)); p;
       p = p->parent ? gf_findLocked(s, gf_hwndOf(p->parent)) : nullptr) {
    r = gf_offset(r, p->client.left, p->client.top);
  }
  *rect = r;
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  Window* w = gf_findLocked(s, hwnd);
  if (!w || !rect) return FALSE;
  *rect = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  return TRUE;
}

// Changes only the layer's record and marks what the native window has to catch up with; no X call
// is made under the lock. A child can only pass with both SWP_NOMOVE and SWP_NOSIZE.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  Window* w = gf_findLocked(s, hwnd);
  if (!w) return FALSE;
  bool moves = (flags & SWP_NOMOVE) == 0;
  bool sizes = (flags & SWP_NOSIZE) == 0;
  if (w->parent != 0 && (moves || sizes)) return FALSE;  // controls keep their place
  if ((flags & SWP_NOZORDER) == 0) {
    // Any other insert position, such as HWND_TOP, leaves the topmost state as it is.
    if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
      w->topmost = insertAfter == HWND_TOPMOST;
      w->nativeDirtyTopmost = true;
    }
  }
  if (moves) {
    // Both rectangles shift by the same distance, which keeps the caption gap between them. Moving
    // from left 100 to x 130 adds 30 to each.
    int dx = x - w->outer.left;
    int dy = y - w->outer.top;
    w->outer = gf_offset(w->outer, dx, dy);
    w->client = gf_offset(w->client, dx, dy);
    w->nativeDirtyGeometry = true;
  }
  // Comes after the move, so the new right and bottom edges start from the new corner. A negative
  // size is ignored, and the call still returns TRUE.
  if (sizes && width >= 0 && height >= 0) {
    // The caption height is read from the gap between the rectangles. Clamping to it keeps the
    // client height from going negative: height 30 with a 40 pixel caption gives an outer height
    // of 40 and a client height of 0.
    int caption = w->client.top - w->outer.top;
    w->outer.right = w->outer.left + width;
    w->outer.bottom = w->outer.top + std::max(height, caption);
    w->client.right = w->outer.right;
    w->client.bottom = w->outer.bottom;
    w->nativeDirtyGeometry = true;
    gf_invalidateLocked(s, *w, nullptr, true);
  }
  gf_wakeLocked(s);
  return TRUE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  Window* w = gf_findLocked(s, hwnd);
  if (!w) return FALSE;
  BOOL wasDisabled = w->enabled ? FALSE : TRUE;
  bool now = enable != FALSE;
  // A call that changes nothing causes no repaint.
  if (w->enabled != now) {
    w->enabled = now;
    // The style bit is kept in step with the enabled flag, since both are read back separately.
    w->style = now ? (w->style & ~WS_DISABLED) : (w->style | WS_DISABLED);
    // A disabled window must not go on holding the keyboard focus.
    if (!now && s.focus == w->id) s.focus = 0;
    gf_invalidateLocked(s, *w, nullptr, true);
  }
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  Window* w = gf_findLocked(s, hwnd);
  return w && w->enabled ? TRUE : FALSE;
}

HWND GetDlgItem(HWND parent, int id) {
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  Window* p = gf_findLocked(s, parent);
  if (!p) return nullptr;
  // Searches direct children only, in order of creation, so the first one wins when two share an
  // id.
  for (Id child : p->children) {
    auto it = s.windows.find(child);
    if (it != s.windows.end() && it->second->controlId == id) return gf_hwndOf(child);
  }
  return nullptr;
}

BOOL CheckDlgButton(HWND parent, int id, UINT check) {
  HWND button = GetDlgItem(parent, id);
  if (!button) return FALSE;
  // Sent after GetDlgItem has released the lock. TRUE means that the control was found, not that
  // its check changed.
  SendMessageW(button, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND parent, int id) {
  HWND button = GetDlgItem(parent, id);
  // A missing control cannot be told apart from an unchecked one.
  if (!button) return BST_UNCHECKED;
  return static_cast<UINT>(SendMessageW(button, BM_GETCHECK, 0, 0));
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  // The text calls go through messages, so on the GUI thread a replaced window procedure sees them
  // too.
  return static_cast<BOOL>(SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size) {
  // Terminated before the message is sent, so the caller has an empty string even if nothing fills
  // the buffer.
  if (buffer && size > 0) buffer[0] = 0;
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd) { return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  Window* w = gf_findLocked(s, hwnd);
  if (!w) return 0;
  if (index == GWLP_WNDPROC) {
    if (value == 0) return 0;  // a window always keeps a procedure
    // The old procedure is returned so that a subclass can pass messages on to it with
    // CallWindowProcW.
    auto previous = reinterpret_cast<LONG_PTR>(w->proc);
    w->proc = reinterpret_cast<WNDPROC>(value);
    return previous;
  }
  if (index == GWLP_ID) {
    LONG_PTR previous = w->controlId;
    w->controlId = static_cast<int>(value);
    return previous;
  }
  return 0;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  Window* w = gf_findLocked(s, hwnd);
  if (!w) return 0;
  if (index == GWLP_WNDPROC) return reinterpret_cast<LONG_PTR>(w->proc);
  if (index == GWLP_ID) return w->controlId;
  return 0;
}

int LoadStringW(HINSTANCE, UINT id, LPWSTR buffer, int size) {
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  auto it = s.strings.find(id);
  if (it == s.strings.end()) {
    // An unknown id gives an empty string and a length of 0.
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  return gf_copyText(it->second, buffer, size);
}

namespace {
// Tokens for icons, cursors and the module: never null, never looked into.
constexpr std::uintptr_t kIconTokenBase = 0x10000;
// The low 16 bits of the name are added to a base, so icon and cursor tokens stay in separate
// ranges: cursor 32512 (0x7F00) becomes 0x27F00.
constexpr std::uintptr_t kCursorTokenBase = 0x20000;
constexpr std::uintptr_t kModuleToken = 0x400000;
}  // namespace

HICON LoadIconW(HINSTANCE, LPCWSTR name) {
  return reinterpret_cast<HICON>(kIconTokenBase + (reinterpret_cast<std::uintptr_t>(name) & 0xffffu));
}

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
  return reinterpret_cast<HCURSOR>(kCursorTokenBase + (reinterpret_cast<std::uintptr_t>(name) & 0xffffu));
}

HINSTANCE GetModuleHandleW(LPCWSTR) { return reinterpret_cast<HINSTANCE>(kModuleToken); }

}  // namespace kvt::win32

namespace kvt {

using namespace winlayer;

// Only stores the choice; lf_decideBackend reads it once. A call after that decision does not
// switch the running backend.
void gf_selectWindowBackend(WindowBackend backend, const std::string& displayName) {
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  s.backendChoice = backend;
  s.displayName = displayName;
}

bool gf_windowBackendIsX11() {
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  // False until the backend has been decided, even if X11 was selected.
  return s.x11Active;
}

void gf_registerStringResource(UINT id, std::u16string text) {
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  // Registering an id again replaces its text.
  s.strings[id] = std::move(text);
}

}  // namespace kvt
