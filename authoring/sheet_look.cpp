// SPDX-License-Identifier: MIT
#include "authoring/sheet_look.h"

#include "authoring/art_reader.h"

namespace sheet_reader {

SheetLook sheet_look(const Sheet& sheet)
{
    SheetLook look;
    if (sheet.font && sheet.font->height >= SHORTEST_FONT_LINES &&
        sheet.font->height <= TALLEST_FONT_LINES &&
        (sheet.font->characters == 256 || sheet.font->characters == 512) &&
        sheet.font->glyphs.size() == sheet.font->characters * sheet.font->height) {
        look.font = sheet.font->glyphs;
        look.font_tables = static_cast<std::uint8_t>(sheet.font->characters / 256);
        look.font_lines = sheet.font->height;
    }
    if (sheet.palette && *sheet.palette != art_reader::vga_palette()) {
        std::array<std::uint8_t, 48> rgb{};
        for (std::size_t i = 0; i < sheet.palette->size(); ++i) {
            rgb[3 * i] = (*sheet.palette)[i].red;
            rgb[3 * i + 1] = (*sheet.palette)[i].green;
            rgb[3 * i + 2] = (*sheet.palette)[i].blue;
        }
        look.palette = rgb;
    }
    if (sheet.colour() && sheet.row_cells != ROW_COLUMNS) {
        look.row_cells = sheet.row_cells;
        look.columns = sheet.columns;
    }
    return look;
}

}  // namespace sheet_reader
