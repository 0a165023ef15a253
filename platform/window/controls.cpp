// The built-in control classes: "button" (plain check box, push button) and "Edit" (one line).
#include "platform/window/font6x13.h"
#include "platform/window/layer_state.h"

#include <algorithm>

namespace kvt::winlayer {

namespace {

// Colours of the controls' own parts.
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kFace = RGB(224, 224, 224);    // button face, disabled check box
constexpr COLORREF kShadow = RGB(128, 128, 128);  // lower-right edge of a raised face
constexpr COLORREF kBoxBorder = RGB(64, 64, 64);  // check box frame
constexpr COLORREF kGreyed = RGB(160, 160, 160);  // disabled frame, mark and caption
constexpr COLORREF kGreyedEditText = RGB(109, 109, 109);

// Text starts this far inside the edit's outer edge: the 1-pixel border and one pixel of space.
constexpr int kEditTextInset = 2;
// An edit holds at most this many UTF-16 units, so that a stuck key cannot grow it without bound.
constexpr std::size_t kEditTextLimit = 32767;

struct ControlView {
  HWND parent = nullptr;
  int id = 0;
  DWORD style = 0;
  int width = 0;
  int height = 0;
  bool enabled = false;
  bool checked = false;
  bool focused = false;
  std::u16string text;
};

std::optional<ControlView> lf_view(HWND hwnd) {
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  Window* w = gf_findLocked(s, hwnd);
  if (!w) return std::nullopt;
  ControlView v;
  v.parent = gf_hwndOf(w->parent);
  v.id = w->controlId;
  v.style = w->style;
  v.width = w->client.right - w->client.left;
  v.height = w->client.bottom - w->client.top;
  v.enabled = w->enabled;
  v.checked = w->checked;
  v.focused = s.focus == w->id;
  v.text = w->text;
  return v;
}

// Signed client coordinates of a mouse message.
POINT lf_point(LPARAM lParam) {
  return POINT{static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lParam))),
               static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(lParam)))};
}

bool lf_isCheckBox(DWORD style) { return (style & 0x000fu) == BS_CHECKBOX; }

void lf_paintCheckBox(HDC dc, const ControlView& v) {
  RECT all{0, 0, v.width, v.height};
  gf_fillColour(dc, all, v.enabled ? kBoxBorder : kGreyed);
  gf_fillColour(dc, RECT{1, 1, v.width - 1, v.height - 1}, v.enabled ? kWhite : kFace);
  if (!v.checked) return;
  // A tick two pixels thick, scaled to the box.
  COLORREF mark = v.enabled ? kBlack : kGreyed;
  int w = v.width;
  int h = v.height;
  POINT a{w / 4, h / 2};
  POINT b{w * 5 / 12, h * 3 / 4};
  POINT c{w * 3 / 4, h / 4};
  for (int dy = 0; dy < 2; ++dy) {
    gf_lineColour(dc, POINT{a.x, a.y + dy}, POINT{b.x, b.y + dy}, mark);
    gf_lineColour(dc, POINT{b.x, b.y + dy}, POINT{c.x + 1, c.y + dy - 1}, mark);
  }
}

void lf_paintPushButton(HDC dc, const ControlView& v) {
  int w = v.width;
  int h = v.height;
  // Default-button frame, then a raised face: light upper-left edge, shadow lower-right.
  gf_fillColour(dc, RECT{0, 0, w, h}, kBlack);
  gf_fillColour(dc, RECT{1, 1, w - 1, h - 1}, kWhite);
  gf_fillColour(dc, RECT{2, 2, w - 1, h - 1}, kShadow);
  gf_fillColour(dc, RECT{2, 2, w - 2, h - 2}, kFace);
  int textWidth = gf_textWidth(v.text);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, v.enabled ? kBlack : kGreyed);
  gf_narrowClip(dc, RECT{2, 2, w - 2, h - 2});
  TextOutW(dc, (w - textWidth) / 2, (h - kGlyphHeight) / 2, v.text.c_str(), static_cast<int>(v.text.size()));
}

void lf_paintButton(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  if (std::optional<ControlView> v = lf_view(hwnd)) {
    if (lf_isCheckBox(v->style)) {
      lf_paintCheckBox(dc, *v);
    } else {
      lf_paintPushButton(dc, *v);
    }
  }
  EndPaint(hwnd, &ps);
}

// The first UTF-16 unit of the longest end of the text that fits in the width (whole characters).
std::size_t lf_firstShownUnit(std::u16string_view text, int width) {
  std::size_t first = 0;
  int shown = gf_textWidth(text);
  while (first < text.size() && shown > width) {
    std::size_t next = first;
    shown -= gf_glyphMetrics(gf_nextCodePoint(text, next)).advance;
    first = next;
  }
  return first;
}

void lf_paintEdit(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  if (std::optional<ControlView> v = lf_view(hwnd)) {
    SetTextColor(dc, v->enabled ? kBlack : kGreyedEditText);
    SetBkColor(dc, kWhite);
    SetBkMode(dc, OPAQUE);
    // The parent chooses the colours on this device context and answers with the brush to fill with.
    LRESULT answer = 0;
    if (v->parent)
      answer = SendMessageW(v->parent, v->enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                            reinterpret_cast<LPARAM>(hwnd));
    HBRUSH brush = reinterpret_cast<HBRUSH>(answer);
    int inset = (v->style & WS_BORDER) ? 1 : 0;
    if (inset) gf_fillColour(dc, RECT{0, 0, v->width, v->height}, kBlack);
    RECT inside{inset, inset, v->width - inset, v->height - inset};
    if (!brush || !FillRect(dc, &inside, brush)) gf_fillColour(dc, inside, kWhite);
    gf_narrowClip(dc, inside);
    // Only the edit the user types into shows its text selected, on the background the parent chose;
    // the others draw their text straight onto the field.
    if (!v->focused) SetBkMode(dc, TRANSPARENT);
    // Text wider than the field shows its end while the user types into it, else its start.
    std::size_t first = 0;
    if (v->focused) first = lf_firstShownUnit(v->text, v->width - 2 * kEditTextInset);
    TextOutW(dc, kEditTextInset, kEditTextInset, v->text.c_str() + first, static_cast<int>(v->text.size() - first));
  }
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT gf_buttonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LayerState& s = gf_layer();
  switch (message) {
    case WM_PAINT: lf_paintButton(hwnd); return 0;
    case WM_LBUTTONDOWN: {
      std::lock_guard lock(s.mutex);
      Window* w = gf_findLocked(s, hwnd);
      if (w && w->enabled) w->buttonPressed = true;
      return 0;
    }
    case WM_LBUTTONUP: {
      HWND parent = nullptr;
      int id = 0;
      {
        std::lock_guard lock(s.mutex);
        Window* w = gf_findLocked(s, hwnd);
        if (!w || !w->buttonPressed) return 0;
        w->buttonPressed = false;
        POINT p = lf_point(lParam);
        bool inside =
            p.x >= 0 && p.y >= 0 && p.x < w->client.right - w->client.left && p.y < w->client.bottom - w->client.top;
        if (!inside || !w->enabled) return 0;
        parent = gf_hwndOf(w->parent);
        id = w->controlId;
      }
      // A plain check box does not toggle itself: the parent decides.
      if (parent)
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
      return 0;
    }
    case BM_GETCHECK: {
      std::lock_guard lock(s.mutex);
      Window* w = gf_findLocked(s, hwnd);
      return w && w->checked ? BST_CHECKED : BST_UNCHECKED;
    }
    case BM_SETCHECK: {
      std::lock_guard lock(s.mutex);
      if (Window* w = gf_findLocked(s, hwnd)) gf_setCheckLocked(s, *w, wParam == BST_CHECKED);
      return 0;
    }
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

LRESULT gf_editProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LayerState& s = gf_layer();
  switch (message) {
    case WM_PAINT: lf_paintEdit(hwnd); return 0;
    case WM_LBUTTONDOWN: {
      std::lock_guard lock(s.mutex);
      Window* w = gf_findLocked(s, hwnd);
      if (!w || !w->enabled || s.focus == w->id) return 0;
      // How an edit shows a long text depends on the focus: both edits are drawn again.
      if (Window* previous = gf_findLocked(s, gf_hwndOf(s.focus))) gf_invalidateLocked(s, *previous, nullptr, true);
      s.focus = w->id;
      gf_invalidateLocked(s, *w, nullptr, true);
      return 0;
    }
    case WM_CHAR: {
      std::lock_guard lock(s.mutex);
      Window* w = gf_findLocked(s, hwnd);
      if (!w || !w->enabled) return 0;
      std::u16string text = w->text;
      auto ch = static_cast<char16_t>(wParam);
      if (ch == 8) {
        if (text.empty()) return 0;
        bool pair = text.size() >= 2 && text.back() >= 0xdc00 && text.back() <= 0xdfff &&
                    text[text.size() - 2] >= 0xd800 && text[text.size() - 2] <= 0xdbff;
        text.resize(text.size() - (pair ? 2 : 1));
      } else if (ch >= 0x20 && ch != 0x7f && text.size() < kEditTextLimit) {
        text.push_back(ch);  // Enter (13) and other control characters are not text
      } else {
        return 0;
      }
      gf_setTextLocked(s, *w, std::move(text));
      return 0;
    }
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace kvt::winlayer
