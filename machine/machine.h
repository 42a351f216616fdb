// SPDX-License-Identifier: MIT
// The machine operations the viewer uses: the VGA, the keyboard controller, the primary interrupt
// controller, the video BIOS and DOS. They are written once (operations.cpp) over the primitives
// in primitives.h, which the real PC and the emulated PC each provide.
#pragma once

#include <stdint.h>

// 80x25 colour text, screen cleared, preset row scan 0, hardware cursor hidden.
void SETMODE();
// The same mode set afresh, with the BIOS's own cursor and CRT controller values.
void RESETMODE();
// Returns just after a vertical retrace has ended (the one in progress, if any).
void WAITRET();

// CRTC 08h: from the next frame on the screen starts that many scanlines into the first row.
void write_preset_row_scan(uint8_t scanline);
// CRTC 0Ch/0Dh: the cell the picture starts at, latched as the next vertical retrace starts.
void write_start_address(uint16_t cell);
// AC 13h: the dots the picture is shifted left by, latched as the next frame starts. Only right
// after WAITRET, which leaves the attribute controller's flip-flop at the index.
void write_pel_panning(uint8_t value);
// CRTC 13h: a row's length in memory, in pairs of cells.
void write_row_offset(uint8_t offset);
// Text cells from first_cell on: characters from chars, all with the same attribute.
void write_cells(uint16_t first_cell, const uint8_t* chars, uint16_t count, uint8_t attribute);
// Text cells from first_cell on: characters from chars, each with its attribute from attributes.
void write_colour_cells(uint16_t first_cell, const uint8_t* chars, const uint8_t* attributes,
                        uint16_t count);
// Text cells from first_cell on, all the same character and attribute.
void fill_cells(uint16_t first_cell, uint8_t character, uint16_t count, uint8_t attribute);
// The attribute controller's blink (Mode Control bit 3), through the video BIOS: off makes
// attribute bit 7 the background's intensity. A mode set turns it on again.
void set_blinking(bool on);
// A sheet's own look, loaded as a DOS art viewer loads it, after the mode set and before the first
// copy. load_font: `tables` tables (1 or 2) of 256 glyphs of `lines` bytes each, the first fitted
// to the cell (CRTC 09h, the rows); with two, attribute bit 3 picks table 1, and the colour planes
// drop bit 3 so that both halves show in the same eight colours.
void load_font(const uint8_t* glyphs, uint8_t tables, uint8_t lines);
// The 16 attribute colours from rgb (16 entries of red, green, blue, 6 bits each): palette
// registers 0-15 pointed at DAC entries 0-15, and those set.
void load_colours(const uint8_t* rgb);
// 8-dot cells on the 25 MHz dot clock, 640 dots across, as the BIOS sets them for an 8-dot mode.
void set_eight_dot_cells();
// One read of the keyboard controller's data port: the last byte the keyboard sent.
uint8_t read_key();
// The primary 8259A's mask register.
void write_interrupt_mask(uint8_t mask);
// Ends the process through DOS, with return code 0.
[[noreturn]] void terminate();
