// SPDX-License-Identifier: MIT
#include "emu/native/native_viewer.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "text/text.h"
#include "viewer/view_state.h"
#include "viewer/viewer.h"

namespace emu {

namespace {

// The program's entry when it starts at a place: the moment is picked on the running machine,
// so that a halt while it waits ends the run like any other.
void START_AT_PLACE()
{
    wait_until_the_place_shows_at_once(Pc::current());
    START();
}

}  // namespace

std::optional<int> run_native_viewer(Pc& pc, const uint8_t* sheet_buffer, size_t sheet_buffer_size,
                                     const std::optional<ViewerPlace>& place, ViewerPlace* began_at,
                                     const ColourPlane* colour, std::optional<uint8_t> attribute)
{
    if (Pc::native_program_running())
        throw std::logic_error("the native viewer is already running on a machine");
    if (sheet_buffer && sheet_buffer_size > TEXT_SIZE_LIMIT) {
        throw std::invalid_argument("sheet buffer larger than 65,536 bytes");
    }
    if (colour && (!sheet_buffer || !colour->attributes))
        throw std::invalid_argument("a colour plane without its sheet buffer");
    if (colour &&
        (colour->font_tables > 2 || (colour->font_tables != 0) != (colour->font != nullptr)))
        throw std::invalid_argument("a font of 1 or 2 tables, with its glyphs");
    if (colour && (colour->cell_lines < MIN_CELL_LINES || colour->cell_lines > MAX_CELL_LINES)) {
        throw std::invalid_argument("rows of " + std::to_string(colour->cell_lines) +
                                    " scanlines; the viewer's rows are 8 to 32");
    }
    if (colour &&
        (colour->row_cells % 2 != 0 || colour->row_cells < SCREEN_COLUMNS ||
         colour->row_cells > 2 * 0xFF ||
         uint32_t{page_rows(colour->cell_lines)} * colour->row_cells * 2 > Vga::TEXT_MEMORY_BYTES ||
         colour->columns > colour->row_cells || colour->columns + 2 <= colour->row_cells ||
         (colour->row_cells == SCREEN_COLUMNS) != (colour->columns == SCREEN_COLUMNS))) {
        throw std::invalid_argument(
            "rows of " + std::to_string(colour->row_cells) + " cells for " +
            std::to_string(colour->columns) +
            " columns; a wide sheet's are its columns rounded up to even, 82 to 510, and its copy "
            "of rows of " +
            std::to_string(colour->cell_lines) + " lines within text memory's 16,384 cells");
    }
    // Loading the program: its variables start from their stored values, and the sheet is the
    // built-in one unless the caller supplies another.
    static const uint8_t* const builtin_text = TEXT;
    static const uint32_t builtin_size = TEXT_SIZE;
    struct Loaded {
        ~Loaded()
        {
            TEXT = builtin_text;
            TEXT_SIZE = builtin_size;
            ATTRIBUTES = nullptr;
            ICE_COLOURS = 0;
            std::fill(SHEET_LOOK, SHEET_LOOK + LOOK_BYTES, uint8_t{0});
            SHEET_FONT = nullptr;
            TEXT_ATTRIBUTE = BUILT_TEXT_ATTRIBUTE;
            CELL_LINES = DEFAULT_CELL_LINES;
            ROW_OFFSET = SCREEN_ROW_OFFSET;
            SHEET_COLUMNS = SCREEN_COLUMNS;
        }
    } loaded;
    VIEW_STATE = VIEW_STATE_AT_LOAD;
    if (sheet_buffer) {
        TEXT = sheet_buffer;
        TEXT_SIZE = static_cast<uint32_t>(sheet_buffer_size);
    }
    TEXT_ATTRIBUTE = attribute.value_or(BUILT_TEXT_ATTRIBUTE);
    if (colour) {
        ATTRIBUTES = colour->attributes;
        ICE_COLOURS = colour->ice ? 1 : 0;
        SHEET_FONT = colour->font;
        SHEET_LOOK[LOOK_FONT_TABLES] = colour->font_tables;
        SHEET_LOOK[LOOK_EIGHT_DOTS] = colour->eight_dots ? 1 : 0;
        if (colour->palette) {
            SHEET_LOOK[LOOK_PALETTE_SET] = 1;
            std::copy(colour->palette, colour->palette + LOOK_PALETTE_BYTES,
                      SHEET_LOOK + LOOK_PALETTE);
        }
        CELL_LINES = colour->cell_lines;
        ROW_OFFSET = static_cast<uint8_t>(colour->row_cells / 2);
        SHEET_COLUMNS = colour->columns;
    }
    if (place) place_viewer(*place);
    if (began_at) *began_at = viewer_place();
    return pc.run_native(place ? START_AT_PLACE : START);
}

}  // namespace emu
