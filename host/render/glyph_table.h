// SPDX-License-Identifier: MIT
// The VGA 9x16 text font as the renderer uses it, generated at build time by rowscan-fontgen.
#pragma once

#include <cstdint>

namespace rowscan {

// 16 scanlines a character, top first; bit 7 is the leftmost of the 8 dots. The 9th dot
// is not stored: the attribute controller derives it (see render.cpp).
extern const uint8_t GLYPH_BITS[256][16];

}  // namespace rowscan
