// SPDX-License-Identifier: MIT
#include "emu/native/sheet_page.h"

#include "text/text.h"

namespace plain_sheet {
void GET_END();
void PUTSCR();
}  // namespace plain_sheet

namespace colour_sheet {
void GET_END();
void PUTSCR();
}  // namespace colour_sheet

// The colour program's sheet defines these beside TEXT; here the run sets them for a colour sheet
// and a plain sheet leaves them empty.
const uint8_t* ATTRIBUTES = nullptr;
uint8_t ICE_COLOURS = 0;
uint8_t SHEET_LOOK[LOOK_BYTES] = {};
const uint8_t* SHEET_FONT = nullptr;
// A plain sheet's attribute, which the run sets as it sets the sheet (native_viewer.cpp).
uint8_t TEXT_ATTRIBUTE = BUILT_TEXT_ATTRIBUTE;
// The scanlines of a row: a colour sheet's font's, set by its run; 16 for a plain sheet.
uint8_t CELL_LINES = DEFAULT_CELL_LINES;
// The rows' stride (CRTC 13h's pairs of cells) and the sheet's width: a wide colour sheet's, set
// by its run; the screen's for every other.
uint8_t ROW_OFFSET = SCREEN_ROW_OFFSET;
uint16_t SHEET_COLUMNS = SCREEN_COLUMNS;

void GET_END()
{
    if (ATTRIBUTES) {
        colour_sheet::GET_END();
    } else {
        plain_sheet::GET_END();
    }
}

void PUTSCR()
{
    if (ATTRIBUTES) {
        colour_sheet::PUTSCR();
    } else {
        plain_sheet::PUTSCR();
    }
}

namespace emu {

void find_end_line() { plain_sheet::GET_END(); }

}  // namespace emu
