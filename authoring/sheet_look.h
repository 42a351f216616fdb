// SPDX-License-Identifier: MIT
// What a sheet asks of the VGA beyond its characters and attributes, as the colour program loads
// it before its first copy: a font, 16 colours of its own, 8-dot cells. The DOS program gets it
// from rowscan-pack or the build, a host run from the front end (host/harness/viewer_sheet.h);
// both from this one reading of the Sheet.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "authoring/sheet_reader.h"

namespace sheet_reader {

// The cell heights the viewer scrolls, a scanline at a time: a font of another height is not
// loaded (the colour program's CELL_LINES, text/text.h).
constexpr std::size_t SHORTEST_FONT_LINES = 8;
constexpr std::size_t TALLEST_FONT_LINES = 32;
constexpr std::size_t VGA_FONT_LINES = 16;

struct SheetLook {
    // 256 glyphs a table of `font_lines` bytes each, one or two tables; empty: the VGA's own.
    // The rows the viewer scrolls are font_lines high.
    std::vector<std::uint8_t> font;
    std::uint8_t font_tables = 0;
    std::size_t font_lines = VGA_FONT_LINES;
    // The 16 attribute colours, red, green and blue of 6 bits each; none: the VGA's.
    std::optional<std::array<std::uint8_t, 48>> palette;
    bool eight_dots = false;
    // Rows of `row_cells` cells in the planes (the offset register takes half), of which the
    // sheet's own are `columns`: 80 and 80 but for a wide sheet kept whole, which the viewer pans.
    std::size_t row_cells = ROW_COLUMNS;
    std::size_t columns = ROW_COLUMNS;

    // Whether anything differs from the mode set's look: only then does a program load it.
    bool any() const { return font_tables != 0 || palette || eight_dots; }
    bool operator==(const SheetLook& other) const
    {
        return font == other.font && font_tables == other.font_tables &&
               font_lines == other.font_lines && palette == other.palette &&
               eight_dots == other.eight_dots && row_cells == other.row_cells &&
               columns == other.columns;
    }
};

// The look the sheet is shown in: its own font if it has one of a height the viewer scrolls
// (8 to 32 lines), its palette unless it is the VGA's own.
SheetLook sheet_look(const Sheet& sheet);

}  // namespace sheet_reader
