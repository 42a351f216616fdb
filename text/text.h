// SPDX-License-Identifier: MIT
// The text page: the built-in sheet buffer, the end-of-text limit and the copy into text memory.
#pragma once

#include <stdint.h>

#include "viewer/view_state.h"

// The sheet buffer: the sheet (CP437, rows of exactly 80 characters), one NUL, then 160 spaces
// that keep the rows below the end blank at the forward stop. It is generated from the sheet file
// at build time and only ever read. The whole buffer fits 65,536 bytes so that 16-bit row offsets
// reach all of it.
extern const uint8_t* TEXT;
extern uint32_t TEXT_SIZE;

// A colour sheet's second plane: the attribute of the cell whose character is TEXT[i] is
// ATTRIBUTES[i], for all TEXT_SIZE bytes, so the row offsets and the stops are the plain sheet's.
// ICE_COLOURS is nonzero for a sheet whose attribute bit 7 is a bright background rather than
// blink. Only the colour program's copy reads them; a plain sheet has neither.
extern const uint8_t* ATTRIBUTES;
extern uint8_t ICE_COLOURS;

// A colour sheet's own look, which the colour program's GET_END loads into the VGA after the mode
// set and before the first copy, as a DOS art viewer does (a sheet without one leaves all zero):
// SHEET_LOOK[LOOK_FONT_TABLES] tables of 256 glyphs at SHEET_FONT (0: the VGA's own font), each
// glyph CELL_LINES bytes; LOOK_EIGHT_DOTS nonzero for 8-dot cells; LOOK_PALETTE_SET nonzero
// for the 16 colours at LOOK_PALETTE (red, green, blue, 6 bits each). rowscan-pack writes them into
// the colour program at their places in its map.
constexpr uint8_t LOOK_FONT_TABLES = 0;
constexpr uint8_t LOOK_EIGHT_DOTS = 1;
constexpr uint8_t LOOK_PALETTE_SET = 2;
constexpr uint8_t LOOK_PALETTE = 3;
constexpr uint8_t LOOK_PALETTE_BYTES = 16 * 3;
constexpr uint8_t LOOK_BYTES = LOOK_PALETTE + LOOK_PALETTE_BYTES;
extern uint8_t SHEET_LOOK[LOOK_BYTES];
extern const uint8_t* SHEET_FONT;

constexpr uint32_t TEXT_SIZE_LIMIT = 0x10000;
constexpr uint16_t TEXT_TAIL_SPACES = 160;

// Sets END_LINE from the position of the sheet's NUL. Called once, at start. The colour program's
// also turns blinking off there for an iCE sheet, after the mode set and before the first copy.
void GET_END();

// Copies the rows from START_LINE on into text memory (page_rows(CELL_LINES): 27 of 16 lines),
// attribute TEXT_ATTRIBUTE; the colour program's takes each cell's attribute from ATTRIBUTES.
void PUTSCR();

// A plain sheet's attribute: a byte of the program's data, which PUTSCR loads once a copy, so
// that rowscan-pack can write another at its place in the map without a compiler. The build sets
// it (-DROWSCAN_SHEET_ATTRIBUTE=, text/attribute.cpp), green on black unless told otherwise; the
// host's run sets it for its run (emu/native/native_viewer.h), as DOS loads it with the program.
extern uint8_t TEXT_ATTRIBUTE;
#ifndef ROWSCAN_SHEET_ATTRIBUTE
#define ROWSCAN_SHEET_ATTRIBUTE 0x02
#endif
// TEXT_ATTRIBUTE as the build sets it.
constexpr uint8_t BUILT_TEXT_ATTRIBUTE = ROWSCAN_SHEET_ATTRIBUTE;
// The blanks the colour program writes outside its sheet buffer, whatever a plain sheet's colour.
constexpr uint8_t COLOUR_BLANK_ATTRIBUTE = 0x02;

// The scanlines of a character row: the cell height of the font the sheet is shown in (CRTC 09h
// holds it less one), 8 to 32. A byte of the colour program's data, which rowscan-pack writes
// beside the sheet's font (the build, in the sheet's source); the host's run sets it from the sheet
// (emu/native/native_viewer.h), 16 for a plain sheet. ROWSCAN.COM has no such byte: a plain
// sheet is always in the VGA's own 8x16 font, and its core is built with the constant
// (ROWSCAN_FIXED_CELL_LINES), so that its code stays what it was.
extern uint8_t CELL_LINES;
constexpr uint8_t DEFAULT_CELL_LINES = SCANLINES_PER_ROW;

#ifdef ROWSCAN_FIXED_CELL_LINES
inline uint8_t row_lines() { return ROWSCAN_FIXED_CELL_LINES; }
// The shortest row the build may be given: a frame's move (16 scanlines at most) crosses two
// rows only where rows can be shorter than that.
constexpr uint8_t SHORTEST_ROW_LINES = ROWSCAN_FIXED_CELL_LINES;
#else
inline uint8_t row_lines() { return CELL_LINES; }
constexpr uint8_t SHORTEST_ROW_LINES = MIN_CELL_LINES;
#endif

// The bytes of a row of the sheet: 80 in ROWSCAN.COM (the constant), and in the colour program
// and on the host twice ROW_OFFSET, the value of the CRTC's offset register (CRTC 13h counts pairs
// of cells), a byte of data as CELL_LINES is: 28h for a sheet as wide as the screen, W / 2 for a
// wide colour sheet's rows of W cells (W even, at most 510). SHEET_COLUMNS is that sheet's width
// as written (205 of a row of 206); GET_END sets the right stop from it. The row before the sheet
// is -row_bytes() as a 16-bit word.
#ifdef ROWSCAN_FIXED_ROW_BYTES
inline uint16_t row_bytes() { return ROWSCAN_FIXED_ROW_BYTES; }
#else
extern uint8_t ROW_OFFSET;
extern uint16_t SHEET_COLUMNS;
inline uint16_t row_bytes() { return static_cast<uint16_t>(ROW_OFFSET * 2); }
#endif
inline uint16_t row_before_sheet() { return static_cast<uint16_t>(0x10000 - row_bytes()); }
constexpr uint8_t SCREEN_ROW_OFFSET = 40;  // 80 cells: mode 03h's 28h
constexpr uint16_t SCREEN_COLUMNS = 80;

// The screen is 400 scanlines. Whole rows on it at HCOUNT 0: 25 of 16 lines, 50 of 8, 12 of 32,
// and 28 of 14 (the 29th shows 8 of its lines). The forward stop puts the row of the sheet's NUL
// on the last of them.
constexpr uint16_t SCREEN_LINES = 400;
constexpr uint16_t screen_rows(uint8_t lines)
{
    return static_cast<uint16_t>(SCREEN_LINES / lines);
}
// The rows each copy writes: every row the 400 lines can show at some HCOUNT (ceil(400/h) + 1,
// the last one brought up by the preset row scan) and one more, as the copy has always had: 27
// of 16 lines, 52 of 8, 31 of 14, 15 of 32.
constexpr uint16_t page_rows(uint8_t lines)
{
    return static_cast<uint16_t>((SCREEN_LINES + lines - 1) / lines + 2);
}
constexpr uint16_t PAGE_ROWS = page_rows(DEFAULT_CELL_LINES);  // 27
constexpr uint16_t PAGE_CELLS = PAGE_ROWS * 80;
constexpr uint16_t MAX_PAGE_CELLS = page_rows(MIN_CELL_LINES) * 80;  // 4,160 cells, 8,320 bytes
