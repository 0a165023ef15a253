// Test driver of the window layer: drives windows the way a user would and reads back what they show.
// Every call here runs on the GUI thread (the thread that created the windows).
#pragma once

#include "platform/window/winapi.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvt::wintest {

// Pixels as 0xRRGGBB, row by row from the top-left.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  bool operator==(const Image&) const = default;
};

// The 0xRRGGBB pixel value a COLORREF paints.
constexpr std::uint32_t gf_pixelOf(COLORREF colour) {
  return (static_cast<std::uint32_t>(GetRValue(colour)) << 16) | (static_cast<std::uint32_t>(GetGValue(colour)) << 8) |
         GetBValue(colour);
}

// One drawing call of a paint, in the painting window's client coordinates, as it was made (before
// clipping).
struct DrawOp {
  enum class Kind { fill, line, text };
  Kind kind = Kind::fill;
  RECT rect{};            // fill
  POINT from{};           // line
  POINT to{};             // line
  std::u16string text;    // text; (from.x, from.y) is its position
  COLORREF colour = 0;    // fill: brush colour; line: pen colour; text: text colour
  int bkMode = OPAQUE;    // text
  COLORREF bkColour = 0;  // text
};

// The last paint of one window: the area it was allowed to paint (client coordinates) and its calls.
struct PaintRecord {
  RECT clip{};
  std::vector<DrawOp> ops;
};

struct ControlInfo {
  std::u16string className;
  int id = 0;
  RECT rect{};  // in the parent's client coordinates (top-level: client area on the screen)
  std::u16string text;
  DWORD style = 0;
  bool enabled = false;
  bool checked = false;
  bool visible = false;
  bool focused = false;
};

// Dispatches every waiting posted message and every pending paint, then returns. Never blocks.
void gf_pump();
// The client area of a top-level window with its children, as last painted.
Image gf_snapshot(HWND topLevel);
bool gf_writePng(const Image& image, const std::filesystem::path& path);
std::optional<Image> gf_readPng(const std::filesystem::path& path);
PaintRecord gf_lastPaint(HWND hwnd);

// Press and release of the left button in the middle of a control, through its window procedure;
// false (and nothing happens) when the control is disabled or hidden.
bool gf_click(HWND control);
// The same at client point (x, y) of a top-level window: hits the child there, else the window.
bool gf_clickAt(HWND topLevel, int x, int y);
// One WM_CHAR per UTF-16 unit to the control's current procedure; ignored while disabled.
void gf_type(HWND control, std::u16string_view text);
void gf_pressEnter(HWND control);

ControlInfo gf_info(HWND hwnd);
std::vector<HWND> gf_children(HWND parent);
bool gf_isTopmost(HWND topLevel);
// As if the user had dragged the window: its outer rectangle's top-left moves to (x, y).
void gf_moveWindow(HWND topLevel, int x, int y);

// Paints only what is pending, then everything, and returns the number of pixels that differ: more
// than 0 means a change was shown without an invalidation of its area.
long gf_paintClippedVsFull(HWND topLevel);

// The X11 window that shows a top-level window, 0 when headless.
unsigned long gf_nativeWindowId(HWND topLevel);
// How many X protocol errors on the layer's connection were logged and passed over.
std::uint64_t gf_windowProtocolErrors();

// The size of the headless backend's screen (GetSystemMetrics), until the next gf_resetAll.
void gf_setScreenSize(int width, int height);

// Destroys every window, class, brush, pen and queued message and selects the headless backend.
void gf_resetAll();

}  // namespace kvt::wintest
