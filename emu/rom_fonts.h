// SPDX-License-Identifier: MIT
// The VGA BIOS's ROM fonts, generated at build time by rowscan-fontgen --rom from fonts-pc: what
// the mode set loads into font RAM (8x16) and INT 10h AX=1101h/1102h/1104h serve. A row of
// glyph bits a scanline, top first; bit 7 is the leftmost dot.
#pragma once

#include <cstdint>

namespace emu {

extern const uint8_t ROM_FONT_8X16[256][16];
extern const uint8_t ROM_FONT_8X14[256][14];
extern const uint8_t ROM_FONT_8X8[256][8];

}  // namespace emu
