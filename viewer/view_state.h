// SPDX-License-Identifier: MIT
// The viewer's whole state: nine byte and word variables shared by the frame loop, the scroll
// step, the speed handlers and the text page. Nothing is passed as an argument anywhere.
#pragma once

#include <stdint.h>

// ROWSCAN.COM's core has rows of 80 bytes, a constant (ROWSCAN_FIXED_ROW_BYTES), and never pans:
// its code and its VIEW_STATE stay what they were. The colour program and the host pan a sheet
// whose rows are wider than the screen.
#ifdef ROWSCAN_FIXED_ROW_BYTES
#define ROWSCAN_PANS 0
#else
#define ROWSCAN_PANS 1
#endif

struct ViewState {
    uint8_t HCOUNT;       // scanlines of the top row above the screen = preset row scan, 0..h-1
    uint8_t Y_ADD;        // forward speed (content moves up), scanlines per frame, 0..16
    uint8_t Y_SUB;        // backward speed (content moves down), scanlines per frame, 0..16
    uint8_t FUKKA;        // key-release grace counter, 1 or 2
    uint8_t SCR_DIR;      // requested direction: nonzero forward, 0 backward
    uint8_t DUM_COUNT;    // frame divider shared by acceleration and coasting, 0..2
    uint16_t LINE_COUNT;  // row offset of the top row, tested against the stops
    uint16_t START_LINE;  // row offset of the top row, the source of every copy
    uint16_t END_LINE;    // row offset of the top row at the forward stop
#if ROWSCAN_PANS
    // Across, after the twelve bytes every reader of the vertical state knows: the same motion
    // in dots of a cell and columns of a row.
    uint8_t X_COUNT;      // dots of the left column panned off, 0..cell width - 1
    uint8_t X_ADD;        // speed right (content moves left), dots per frame, 0..16
    uint8_t X_SUB;        // speed left, dots per frame, 0..16
    uint8_t X_FUKKA;      // the horizontal keys' release grace counter, 1 or 2
    uint8_t X_DIR;        // requested direction: nonzero right, 0 left
    uint8_t X_DUM_COUNT;  // the horizontal keys' frame divider, 0..2
    uint16_t COLUMN;      // the left column shown: the CRTC's start address
    uint16_t END_COLUMN;  // the left column at the right stop: the sheet's columns - 80, or 0
    uint8_t PEL_DUE;      // the pel panning the next retrace writes, NO_PEL_DUE for none
#endif
};

constexpr uint8_t NO_PEL_DUE = 0xFF;
#if ROWSCAN_PANS
// The layout the host reads out of a program that pans (emu/x86/com_runner.cpp), on both machines.
static_assert(sizeof(ViewState) == 24, "VIEW_STATE's horizontal state moved");
#endif

// The values stored with the program; no code initialises VIEW_STATE at run time.
#if ROWSCAN_PANS
constexpr ViewState VIEW_STATE_AT_LOAD = {0, 0, 0, 2, 1, 2, 0, 0, 0,
                                          0, 0, 0, 2, 1, 2, 0, 0, NO_PEL_DUE};
#else
constexpr ViewState VIEW_STATE_AT_LOAD = {0, 0, 0, 2, 1, 2, 0, 0, 0};
#endif

extern ViewState VIEW_STATE;

// Row offsets are unsigned 16-bit byte offsets, 80 bytes to a row of a sheet as wide as the
// screen (a wide colour sheet's rows are row_bytes(), text/text.h). The row above the sheet,
// where backward motion stops, is -80 as a 16-bit word.
constexpr uint16_t ROW_BYTES = 80;
constexpr uint16_t ROW_BEFORE_SHEET = 0xFFB0;
// A plain sheet's rows, in the VGA's 8x16 font; a colour sheet's are its font's (CELL_LINES).
constexpr uint8_t SCANLINES_PER_ROW = 16;
// The rows the viewer takes (text/text.h): from 8 lines on a frame's move of at most 16 crosses
// two rows at most, and the copy of 52 rows (8,320 bytes) stays well inside text memory's 32 KiB
// at B800h; the VGA's cells are 32 lines at most (CRTC 09h's five bits).
constexpr uint8_t MIN_CELL_LINES = 8;
constexpr uint8_t MAX_CELL_LINES = 32;
constexpr uint8_t TOP_SPEED = 16;
