// SPDX-License-Identifier: MIT
// Whose the glyphs are. The glyph table is rasterised from the Px437 IBM VGA9 font of the Ultimate
// Oldschool PC Font Pack (Debian's fonts-pc), by VileR, under CC BY-SA 4.0: every program that
// carries the table (the window, rowscan-shot, and rowscan-pack for the web page's module) says so
// in its --version. ROWSCAN.COM carries none: the VGA draws its own characters.
#pragma once

namespace rowscan {

constexpr char GLYPH_CREDIT[] =
    "Glyphs: IBM VGA 9x16 from the Ultimate Oldschool PC Font Pack by VileR (int10h.org), "
    "CC BY-SA 4.0";

}  // namespace rowscan
