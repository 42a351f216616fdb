// SPDX-License-Identifier: MIT
// The viewer's whole state: nine byte and word variables shared by the frame loop, the scroll
// step, the speed handlers and the text page. Nothing is passed as an argument anywhere.
#pragma once

#include <stdint.h>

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
};

// The values stored with the program; no code initialises VIEW_STATE at run time.
constexpr ViewState VIEW_STATE_AT_LOAD = {0, 0, 0, 2, 1, 2, 0, 0, 0};

extern ViewState VIEW_STATE;

// Row offsets are unsigned 16-bit byte offsets, 80 bytes to a row. The row above the sheet, where
// backward motion stops, is -80 as a 16-bit word.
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
