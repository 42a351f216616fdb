// SPDX-License-Identifier: MIT
// The few things a machine backend must provide. The real PC does them with in/out, a segment
// register on B800h and software interrupts; the emulated PC routes them to its devices.
#pragma once

#include <stdint.h>

uint8_t in8(uint16_t port);
void out8(uint16_t port, uint8_t value);
// Stores count cells at B800:(2 * first_cell): character chars[i], attribute `attribute`.
void store_text_cells(uint16_t first_cell, const uint8_t* chars, uint16_t count, uint8_t attribute);
// Stores count cells: character chars[i], attribute attributes[i].
void store_colour_text_cells(uint16_t first_cell, const uint8_t* chars, const uint8_t* attributes,
                             uint16_t count);
// Stores count copies of one cell.
void fill_text_cells(uint16_t first_cell, uint8_t character, uint16_t count, uint8_t attribute);
// INT 10h, AH=00h: set a video mode.
void bios_set_video_mode(uint8_t mode);
// INT 10h, AX=1003h: attribute bit 7 blinks (enable 1) or selects a bright background (0).
void bios_set_blink(uint8_t enable);
// INT 10h, AX=1100h (fit 0) or 1110h (fit 1): 256 glyphs of `lines` bytes each from glyphs, into
// font table `table`; 1110h then fits the text to the cell: CRTC 09h, the rows, the cursor.
void bios_load_font(const uint8_t* glyphs, uint8_t table, uint8_t lines, uint8_t fit);
// INT 10h, AX=1103h: BL into the sequencer's character map select.
void bios_select_character_maps(uint8_t maps);
// INT 10h, AX=1002h: the 16 palette registers and the overscan, 17 bytes.
void bios_set_palette_registers(const uint8_t* values);
// INT 10h, AX=1012h: count DAC entries from first, red, green and blue (6 bits) an entry.
void bios_set_dac_block(uint8_t first, uint8_t count, const uint8_t* rgb);
// INT 21h, AH=4Ch: end the process.
[[noreturn]] void dos_terminate(uint8_t return_code);
