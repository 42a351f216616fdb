// SPDX-License-Identifier: MIT
// The DOS code pages' tables as rowscan-fontgen --code-pages writes them (code_page_fonts.cpp in
// the build folder), from fonts-pc through FreeType and glibc's iconv. Read them through
// code_pages.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace code_pages::data {

extern const std::size_t CODE_PAGE_COUNT;
// The code pages, 437 first, in the order of the tables below.
extern const unsigned NUMBERS[];
// 80h-FFh of each: the code point glibc gives the byte, 0 where it has none or fonts-pc no glyph
// for it (the byte is drawn blank).
extern const char32_t HIGH_CODE_POINTS[][128];
// 00h-7Fh, the same in every code page (01h-1Fh and 7Fh CP437's graphics), and 80h-FFh of each:
// the VGA's 9-dot and 8-dot 8x16 glyphs, the EGA's 8x14 and the CGA's 8x8, a byte a scanline,
// bit 7 the left dot.
extern const std::uint8_t LOW_16_9[128][16];
extern const std::uint8_t LOW_16_8[128][16];
extern const std::uint8_t LOW_14[128][14];
extern const std::uint8_t LOW_8[128][8];
extern const std::uint8_t HIGH_16_9[][128][16];
extern const std::uint8_t HIGH_16_8[][128][16];
extern const std::uint8_t HIGH_14[][128][14];
extern const std::uint8_t HIGH_8[][128][8];

}  // namespace code_pages::data
