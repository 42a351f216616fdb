// SPDX-License-Identifier: MIT
// The text page: the built-in sheet buffer, the end-of-text limit and the copy into text memory.
#pragma once

#include <stdint.h>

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
// glyph SHEET_FONT_LINES bytes; LOOK_EIGHT_DOTS nonzero for 8-dot cells; LOOK_PALETTE_SET nonzero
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
constexpr uint8_t SHEET_FONT_LINES = 16;

constexpr uint32_t TEXT_SIZE_LIMIT = 0x10000;
constexpr uint16_t TEXT_TAIL_SPACES = 160;

// Sets END_LINE from the position of the sheet's NUL. Called once, at start. The colour program's
// also turns blinking off there for an iCE sheet, after the mode set and before the first copy.
void GET_END();

// Copies the 27 rows from START_LINE on into text memory, attribute TEXT_ATTRIBUTE; the colour
// program's takes each cell's attribute from ATTRIBUTES instead.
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
constexpr uint16_t PAGE_ROWS = 27;  // 25 on screen, the 26th shows HCOUNT scanlines
constexpr uint16_t PAGE_CELLS = PAGE_ROWS * 80;
