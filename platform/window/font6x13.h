// The 6 x 13 bitmap font of the window layer, set proportionally: each character takes the columns
// of its ink and one pixel of space ("i" 4 pixels, "m" 6), a blank character kSpaceAdvance. Digits
// keep the full cell, so numbers line up. The labels of the status window, placed for a
// proportional system font, so keep clear of the controls beside them.
#pragma once

#include <cstdint>
#include <string_view>

namespace kvt {

// The glyph cell: the widest a character can be, and the line height.
inline constexpr int kGlyphWidth = 6;
inline constexpr int kGlyphHeight = 13;
// Pixels a blank character (space, no-break space) takes.
inline constexpr int kSpaceAdvance = 4;

// kGlyphHeight rows of the character's cell; bit 0x20 is the leftmost pixel of a row.
const std::uint8_t* gf_glyphRows(char32_t codePoint);

// Where a character is drawn from: the first column of its cell that it draws, and how many
// pixels it moves the pen on.
struct GlyphMetrics {
  int firstColumn = 0;
  int advance = kGlyphWidth;
};
GlyphMetrics gf_glyphMetrics(char32_t codePoint);

// The character starting at text[i]; a surrogate pair is one character and moves i past both units.
inline char32_t gf_nextCodePoint(std::u16string_view text, std::size_t& i) {
  char32_t cp = text[i++];
  if (cp >= 0xd800 && cp <= 0xdbff && i < text.size() && text[i] >= 0xdc00 && text[i] <= 0xdfff) {
    cp = 0x10000 + ((cp - 0xd800) << 10) + (text[i] - 0xdc00);
    ++i;
  }
  return cp;
}

// Pixels the text takes on the line.
int gf_textWidth(std::u16string_view text);

}  // namespace kvt
