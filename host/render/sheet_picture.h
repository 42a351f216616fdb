// SPDX-License-Identifier: MIT
// The whole sheet as one picture, as ansilove and nfoview export a text file: every row of it
// drawn as the VGA draws the screen's, top to bottom, without a cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/render/render.h"

namespace rowscan {

struct Picture {
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top first
    int width = 0, height = 0;
};

// The rows of a sheet buffer (rows of 80 characters, ended by a NUL, as the viewer's TEXT):
// those before the NUL, and the row that holds it if that has characters before it.
size_t sheet_rows(const uint8_t* buffer, size_t size);

// Pixels a whole-sheet picture may have at most (a gigabyte of them).
constexpr uint64_t MAX_SHEET_PICTURE_PIXELS = uint64_t{1} << 28;

// The picture of the sheet's rows in `attribute`, drawn in `look` as the screen is (a sheet's
// own font, cell and colours as the VGA holds them once the viewer has loaded them): 720 x the
// cell height a row, 16 in the VGA's own; or, with width nonzero, that scaled as the window
// scales the screen (sharply, each pixel 1.35 times as tall as wide at a width of 720), the
// height following from the width. Empty if it would have more than MAX_SHEET_PICTURE_PIXELS
// pixels.
// A colour sheet gives its attribute plane (size bytes) instead of the one attribute; with ice,
// bit 7 is a bright background, otherwise blinking cells are drawn in their on phase.
Picture sheet_picture(const uint8_t* buffer, size_t size, uint8_t attribute, int width = 0,
                      const uint8_t* attributes = nullptr, bool ice = false,
                      const VgaLook& look = {});

// The height sheet_picture gives a sheet of `rows` rows of `cell_height` lines at `width` (0:
// 1:1).
int64_t sheet_picture_height(size_t rows, int width, int cell_height = CELL_HEIGHT);

}  // namespace rowscan
