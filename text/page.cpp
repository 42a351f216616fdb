// SPDX-License-Identifier: MIT
#include "machine/machine.h"
#include "text/text.h"
#include "viewer/view_state.h"

// One file, two kinds of sheet: ROWSCAN_COLOUR_SHEET builds the colour program's text page.
// ROWSCAN.COM and the colour program each take one build; the host takes both, each in a
// namespace of its own, and runs the one its sheet needs (emu/native/sheet_page.cpp).
#ifdef ROWSCAN_PAGE_NAMESPACE
namespace ROWSCAN_PAGE_NAMESPACE {
#endif

namespace {

constexpr uint32_t NUL_SEARCH_LIMIT = 0xFFFF;
constexpr uint8_t BLANK = 0x20;

}  // namespace

void GET_END()
{
#if ROWSCAN_COLOUR_SHEET
    // The mode set has just put the VGA's own font, colours and cells back, and turned blinking
    // on; a sheet with its own has them loaded before its first copy, and an iCE sheet wants
    // bit 7 as the background's intensity. The exit's mode set puts everything back.
    if (SHEET_LOOK[LOOK_EIGHT_DOTS]) set_eight_dot_cells();
    if (SHEET_LOOK[LOOK_FONT_TABLES])
        load_font(SHEET_FONT, SHEET_LOOK[LOOK_FONT_TABLES], CELL_LINES);
    if (SHEET_LOOK[LOOK_PALETTE_SET]) load_colours(SHEET_LOOK + LOOK_PALETTE);
    if (ICE_COLOURS) set_blinking(false);
#endif
#if ROWSCAN_PANS
    // A wide sheet's rows lie in text memory at its own stride; the view pans between its first
    // and its last 80 columns. A sheet as wide as the screen leaves the mode set's offset.
    if (ROW_OFFSET != SCREEN_ROW_OFFSET) write_row_offset(ROW_OFFSET);
    VIEW_STATE.END_COLUMN =
        SHEET_COLUMNS > SCREEN_COLUMNS ? static_cast<uint16_t>(SHEET_COLUMNS - SCREEN_COLUMNS) : 0;
#endif
    // n counts the bytes up to and including the first NUL, as a string scan over at most 65,535
    // bytes would. The scan also never runs past the buffer.
    const uint32_t limit = TEXT_SIZE < NUL_SEARCH_LIMIT ? TEXT_SIZE : NUL_SEARCH_LIMIT;
    uint32_t n = 0;
    while (n < limit) {
        if (TEXT[n++] == 0) break;
    }
    uint16_t end = static_cast<uint16_t>((n / row_bytes()) * row_bytes());
    // With a screen of whole rows or more (25 of 16 lines) the stop puts the NUL's row on the
    // screen's last whole row (backing off 24); a shorter sheet scrolls on until that row is at
    // the top. Rows that do not divide the 400 lines leave a part of one more row below it.
    const uint16_t whole_rows = screen_rows(row_lines());
    if (end >= whole_rows * row_bytes())
        end = static_cast<uint16_t>(end - (whole_rows - 1) * row_bytes());
    VIEW_STATE.END_LINE = end;
}

void PUTSCR()
{
    // The copy is the page's cells from START_LINE on (2,160 of 16-line rows), always all of them.
    // Cells whose source lies outside the buffer (the row before the sheet at offset FFB0h, or past
    // the buffer's end near the forward stop) are written as blanks instead of being read. A plain
    // sheet's attribute, for its cells and the blanks, is read once, before the stores: the copy
    // stays three instructions a cell.
#if ROWSCAN_COLOUR_SHEET
    const uint8_t attribute = COLOUR_BLANK_ATTRIBUTE;
#else
    const uint8_t attribute = TEXT_ATTRIBUTE;
#endif
    const uint16_t page_cells = static_cast<uint16_t>(page_rows(row_lines()) * row_bytes());
    uint16_t cell = 0;
    uint32_t source = VIEW_STATE.START_LINE;
    if (VIEW_STATE.START_LINE == row_before_sheet()) {
        fill_cells(0, BLANK, row_bytes(), attribute);
        cell = row_bytes();
        source = 0;  // the 16-bit offset wraps to the sheet's first row
    }
    const uint32_t in_buffer = source < TEXT_SIZE ? TEXT_SIZE - source : 0;
    uint16_t count = static_cast<uint16_t>(page_cells - cell);
    if (in_buffer < count) count = static_cast<uint16_t>(in_buffer);
#if ROWSCAN_COLOUR_SHEET
    write_colour_cells(cell, TEXT + source, ATTRIBUTES + source, count);
#else
    write_cells(cell, TEXT + source, count, attribute);
#endif
    cell = static_cast<uint16_t>(cell + count);
    if (cell < page_cells)
        fill_cells(cell, BLANK, static_cast<uint16_t>(page_cells - cell), attribute);
}

#ifdef ROWSCAN_PAGE_NAMESPACE
}  // namespace ROWSCAN_PAGE_NAMESPACE
#endif
