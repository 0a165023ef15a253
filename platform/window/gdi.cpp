// Drawing into the software surface: brushes, pens, filled rectangles, lines and text.
// Device contexts exist only during a paint on the GUI thread.
#include "platform/window/font6x13.h"
#include "platform/window/layer_state.h"

#include <algorithm>
#include <cstdlib>

namespace kvt::win32 {

using namespace winlayer;

namespace {

// No lock is taken because the contexts belong to the GUI thread. An unknown handle gives null,
// and the callers here turn that into a skipped drawing or a failure result.
DeviceContext* lf_dc(HDC hdc) {
  LayerState& s = gf_layer();
  auto it = s.dcs.find(reinterpret_cast<Id>(hdc));
  return it == s.dcs.end() ? nullptr : &it->second;
}

// Takes the mutex itself, so it must not be called with it held. Ids count up from 1, which keeps
// a real object apart from a null handle.
HGDIOBJ lf_addObject(GdiObject object) {
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  Id id = s.nextGdiId++;
  s.gdiObjects.emplace(id, object);
  return reinterpret_cast<HGDIOBJ>(id);
}

// Returns a copy, so the caller can go on using the colour after the lock is released, even if
// another thread changes the table.
std::optional<GdiObject> lf_object(HGDIOBJ object) {
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  auto it = s.gdiObjects.find(reinterpret_cast<Id>(object));
  if (it == s.gdiObjects.end()) return std::nullopt;
  return it->second;
}

// The clip is the only bound on these writes, so it has to lie within the surface. A client
// rectangle {0, 0, 10, 5} with origin (20, 30) becomes {20, 30, 30, 35}; a clip ending at x = 25
// leaves columns 20 to 24, since right and bottom are exclusive.
void lf_fillSurface(DeviceContext& dc, const RECT& clientRect, COLORREF colour) {
  RECT r = gf_intersect(gf_offset(clientRect, dc.originX, dc.originY), dc.clip);
  if (gf_rectEmpty(r) || !dc.surface) return;
  std::uint32_t pixel = wintest::gf_pixelOf(colour);
  for (int y = r.top; y < r.bottom; ++y) {
    std::uint32_t* row = dc.surface->pixels.data() + static_cast<std::size_t>(y) * dc.surface->width;
    std::fill(row + r.left, row + r.right, pixel);
  }
}

// Expects a surface: lf_line tests for one before its loop, and here only the clip is checked.
void lf_plot(DeviceContext& dc, int x, int y, std::uint32_t pixel) {
  if (x < dc.clip.left || x >= dc.clip.right || y < dc.clip.top || y >= dc.clip.bottom) return;
  dc.surface->pixels[static_cast<std::size_t>(y) * dc.surface->width + x] = pixel;
}

// Bresenham from `from` up to, not including, `to`.
void lf_line(DeviceContext& dc, POINT from, POINT to, COLORREF colour) {
  if (!dc.surface) return;
  std::uint32_t pixel = wintest::gf_pixelOf(colour);
  int x = from.x + dc.originX;
  int y = from.y + dc.originY;
  int x1 = to.x + dc.originX;
  int y1 = to.y + dc.originY;
  int dx = std::abs(x1 - x);
  // dy is kept negative so that one error term serves both axes. From (0, 0) to (3, 1), dx = 3, dy
  // = -1 and err = 2, and the loop plots (0, 0), (1, 0) and (2, 1).
  int dy = -std::abs(y1 - y);
  int sx = x < x1 ? 1 : -1;
  int sy = y < y1 ? 1 : -1;
  int err = dx + dy;
  while (x != x1 || y != y1) {
    lf_plot(dc, x, y, pixel);
    // Taken once before either step, so both tests judge the same error and one pass may move
    // diagonally.
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// Sets one drawing setting of the device context and returns its previous value (0: no context).
template <typename T>
T lf_exchange(HDC hdc, T DeviceContext::*field, T value) {
  // The member pointer lets the colour and mode setters share one lookup. A returned 0 can also be
  // a real previous value, such as black.
  DeviceContext* dc = lf_dc(hdc);
  if (!dc) return T{};
  T previous = dc->*field;
  dc->*field = value;
  return previous;
}

// Operations are kept in client coordinates and before clipping, so the record shows what was
// asked for, even where no pixel changes.
void lf_record(DeviceContext& dc, wintest::DrawOp op) {
  if (dc.record) dc.record->ops.push_back(std::move(op));
}

}  // namespace

}  // namespace kvt::win32

namespace kvt::winlayer {

std::optional<COLORREF> gf_objectColour(HGDIOBJ object, const DeviceContext* dc) {
  std::optional<GdiObject> o = lf_object(object);
  if (!o) return std::nullopt;
  // The DC brush has no colour of its own: it takes the context's current one, so without a
  // context there is no answer.
  if (o->kind == GdiKind::dcBrush) {
    if (!dc) return std::nullopt;
    return dc->dcBrushColour;
  }
  return o->colour;
}

void gf_fillColour(HDC hdc, const RECT& rect, COLORREF colour) {
  DeviceContext* dc = lf_dc(hdc);
  if (!dc) return;
  wintest::DrawOp op;
  op.kind = wintest::DrawOp::Kind::fill;
  op.rect = rect;
  op.colour = colour;
  lf_record(*dc, op);
  lf_fillSurface(*dc, rect, colour);
}

void gf_lineColour(HDC hdc, POINT from, POINT to, COLORREF colour) {
  DeviceContext* dc = lf_dc(hdc);
  if (!dc) return;
  wintest::DrawOp op;
  op.kind = wintest::DrawOp::Kind::line;
  op.from = from;
  op.to = to;
  op.colour = colour;
  lf_record(*dc, op);
  lf_line(*dc, from, to, colour);
}

void gf_narrowClip(HDC hdc, const RECT& rect) {
  DeviceContext* dc = lf_dc(hdc);
  if (!dc) return;
  // The clip can only shrink here, so the limit holds for all later drawing on this context. A
  // rectangle outside the clip leaves it empty, and then nothing more is drawn.
  dc->clip = gf_intersect(dc->clip, gf_offset(rect, dc->originX, dc->originY));
}

}  // namespace kvt::winlayer

namespace kvt::win32 {

HBRUSH CreateSolidBrush(COLORREF colour) {
  return static_cast<HBRUSH>(lf_addObject(GdiObject{GdiKind::brush, colour & 0xffffffu, 1}));
}

HPEN CreatePen(int, int width, COLORREF colour) {
  // Every pen draws one pixel wide and solid: the only kind the program uses.
  return static_cast<HPEN>(lf_addObject(GdiObject{GdiKind::pen, colour & 0xffffffu, std::max(width, 1)}));
}

HGDIOBJ GetStockObject(int object) {
  if (object != DC_BRUSH) return nullptr;
  LayerState& s = gf_layer();
  std::lock_guard lock(s.mutex);
  return s.dcBrush;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  DeviceContext* dc = lf_dc(hdc);
  std::optional<GdiObject> o = lf_object(object);
  if (!dc || !o) return nullptr;
  HGDIOBJ previous = nullptr;
  // Anything that is not a pen goes into the brush slot, the DC brush included. The replaced
  // handle is returned so that the caller can select it again.
  if (o->kind == GdiKind::pen) {
    previous = dc->pen;
    dc->pen = object;
  } else {
    previous = dc->brush;
    dc->brush = object;
  }
  return previous;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  DeviceContext* dc = lf_dc(hdc);
  if (!dc || !rect) return 0;
  // A null or unknown brush has no colour and gives 0 with nothing painted or recorded; the edit
  // control relies on this to fall back to white.
  std::optional<COLORREF> colour = gf_objectColour(brush, dc);
  if (!colour) return 0;
  gf_fillColour(hdc, *rect, *colour);
  return 1;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
  DeviceContext* dc = lf_dc(hdc);
  if (!dc || !points || count < 2) return FALSE;
  std::optional<COLORREF> colour = gf_objectColour(dc->pen, dc);
  if (!colour) return FALSE;
  // Each pair of neighbours becomes a separate recorded line, so 4 points give 3. Since a line
  // leaves out its end, joints are not plotted twice and the last point stays unpainted.
  for (int i = 1; i < count; ++i) gf_lineColour(hdc, points[i - 1], points[i], *colour);
  return TRUE;
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
  DeviceContext* dc = lf_dc(hdc);
  // Null text passes only with a count of 0. A negative count must be refused before the casts
  // below, which would make it a huge length.
  if (!dc || (!text && count > 0) || count < 0) return FALSE;
  wintest::DrawOp op;
  op.kind = wintest::DrawOp::Kind::text;
  op.from = POINT{x, y};
  op.text.assign(text ? text : u"", static_cast<std::size_t>(count));
  op.colour = dc->textColour;
  op.bkMode = dc->bkMode;
  op.bkColour = dc->bkColour;
  lf_record(*dc, op);
  // A context without a surface still records the text and reports success.
  if (!dc->surface) return TRUE;

  std::uint32_t fg = wintest::gf_pixelOf(dc->textColour);
  std::uint32_t bg = wintest::gf_pixelOf(dc->bkColour);
  const RECT& clip = dc->clip;
  int cellX = x + dc->originX;
  const int cellY = y + dc->originY;
  const std::u16string_view line(text ? text : u"", static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < line.size();) {
    const char32_t cp = gf_nextCodePoint(line, i);
    const GlyphMetrics metrics = gf_glyphMetrics(cp);
    const int left = cellX;
    // The pen moves on before the visibility test, so a character skipped outside the clip still
    // shifts those after it.
    cellX += metrics.advance;
    if (left >= clip.right || left + metrics.advance <= clip.left || cellY >= clip.bottom ||
        cellY + kGlyphHeight <= clip.top)
      continue;
    const std::uint8_t* rows = gf_glyphRows(cp);
    for (int gy = 0; gy < kGlyphHeight; ++gy) {
      int py = cellY + gy;
      if (py < clip.top || py >= clip.bottom) continue;
      std::uint32_t* row = dc->surface->pixels.data() + static_cast<std::size_t>(py) * dc->surface->width;
      for (int gx = 0; gx < metrics.advance; ++gx) {
        int px = left + gx;
        if (px < clip.left || px >= clip.right) continue;
        const int column = metrics.firstColumn + gx;
        // The advance may reach past the cell, so the column is checked before the shift. With
        // firstColumn 2, gx = 0 tests bit 0x08, while gx = 4 would be column 6 and count as
        // background. Background pixels are written only in OPAQUE mode; otherwise what lies
        // beneath stays.
        if (column < kGlyphWidth && (rows[gy] & (0x20u >> column))) {
          row[px] = fg;
        } else if (dc->bkMode == OPAQUE) {
          row[px] = bg;
        }
      }
    }
  }
  return TRUE;
}

COLORREF SetTextColor(HDC hdc, COLORREF colour) {
  return lf_exchange(hdc, &DeviceContext::textColour, colour & 0xffffffu);
}

COLORREF SetBkColor(HDC hdc, COLORREF colour) { return lf_exchange(hdc, &DeviceContext::bkColour, colour & 0xffffffu); }

int SetBkMode(HDC hdc, int mode) {
  // An unknown mode changes nothing and returns 0, the same answer as for a missing context.
  if (mode != OPAQUE && mode != TRANSPARENT) return 0;
  return lf_exchange(hdc, &DeviceContext::bkMode, mode);
}

}  // namespace kvt::win32
