// SPDX-License-Identifier: MIT
// The viewer compiled into this process, run on an emulated PC: the machine primitives
// (emulated_primitives.cpp) reach the Pc that runs it, and the run loads the program the way DOS
// does, its variables from their stored values and the sheet buffer in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "emu/native/viewer_place.h"
#include "emu/pc.h"

namespace emu {

// What makes a sheet buffer a colour sheet: the attribute of each of its bytes, whether bit 7
// is a bright background (iCE colours) instead of blink, and the scanlines of its rows (its font's
// cell height, 8 to 32: the colour program's CELL_LINES). And the sheet's own look, which the
// colour program loads before its first copy (text/text.h): a font of font_tables tables of 256
// glyphs of cell_lines bytes each, 16 colours of its own (red, green, blue, 6 bits each), 8-dot
// cells.
struct ColourPlane {
    const uint8_t* attributes = nullptr;  // as many bytes as the sheet buffer
    bool ice = false;
    uint8_t cell_lines = 16;
    const uint8_t* font = nullptr;
    uint8_t font_tables = 0;
    const uint8_t* palette = nullptr;  // 48 bytes
    bool eight_dots = false;
    // A wide sheet's rows of row_cells cells (even, 80 to 510, their copy within text memory), of
    // which its own are `columns`: the colour program's ROW_OFFSET (half of it) and SHEET_COLUMNS.
    uint16_t row_cells = 80;
    uint16_t columns = 80;
};

// Runs the native viewer on pc. sheet_buffer, if given, replaces the built-in buffer for this run
// (sheet, NUL, spaces; at most 65,536 bytes); place, if given, is where the view starts instead of
// the sheet's top (viewer_place.h), and began_at, if given, is told where it was put; colour, if
// given with a sheet buffer, makes it a colour sheet, shown by the colour program's text page
// (sheet_page.h), its rows colour->cell_lines scanlines (a plain sheet's are 16); attribute, if
// given, is a plain sheet's for this run (TEXT_ATTRIBUTE), as rowscan-pack --attribute writes it
// into the DOS program, instead of the build's. Returns the process's return code, or nothing if
// the machine was halted first.
std::optional<int> run_native_viewer(Pc& pc, const uint8_t* sheet_buffer = nullptr,
                                     size_t sheet_buffer_size = 0,
                                     const std::optional<ViewerPlace>& place = std::nullopt,
                                     ViewerPlace* began_at = nullptr,
                                     const ColourPlane* colour = nullptr,
                                     std::optional<uint8_t> attribute = std::nullopt);

}  // namespace emu
