// The fixed 6 x 13 bitmap font of the window layer.
#pragma once

#include <cstdint>

namespace kvt {

inline constexpr int kGlyphWidth = 6;
inline constexpr int kGlyphHeight = 13;

// kGlyphHeight rows of the character's cell; bit 0x20 is the leftmost pixel of a row.
const std::uint8_t* gf_glyphRows(char32_t codePoint);

}  // namespace kvt
