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

constexpr uint32_t TEXT_SIZE_LIMIT = 0x10000;
constexpr uint16_t TEXT_TAIL_SPACES = 160;

// Sets END_LINE from the position of the sheet's NUL. Called once, at start.
void GET_END();

// Copies the 27 rows from START_LINE on into text memory, attribute 02h.
void PUTSCR();

constexpr uint8_t TEXT_ATTRIBUTE = 0x02;  // green on black, no blink
constexpr uint16_t PAGE_ROWS = 27;        // 25 on screen, the 26th shows HCOUNT scanlines
constexpr uint16_t PAGE_CELLS = PAGE_ROWS * 80;
