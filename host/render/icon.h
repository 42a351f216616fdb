// SPDX-License-Identifier: MIT
// The program's icon, drawn as the VGA draws text: the R of the sheet's "Bramblewire" logo, three
// rows of five cells of code page 437 blocks in green on black, rendered from the same glyph
// table as the viewer and scaled up by whole pixels. rowscan-icon writes it as the installed
// PNGs; the window sets it as its own.
#pragma once

#include <cstdint>
#include <vector>

namespace rowscan {

constexpr int ICON_SIZE = 48;  // 5 cells are 45 dots wide, 3 rows 48 scanlines tall
constexpr int ICON_MAX_SCALE = 16;

// The icon, (ICON_SIZE * scale) pixels square, rows top first, 0x00RRGGBB; scale is 1 to
// ICON_MAX_SCALE.
std::vector<uint32_t> draw_icon(int scale);

}  // namespace rowscan
