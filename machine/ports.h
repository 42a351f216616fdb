// SPDX-License-Identifier: MIT
// The PC as the viewer, its two machines and the emulated chips all see it: port numbers,
// register indices and bits, interrupt vectors and function numbers, scan codes. One home for
// each, so the real PC's primitives, the emulated chips and the x86 runner cannot disagree.
// Freestanding: ROWSCAN.COM is built with it.
#pragma once

#include <stdint.h>

constexpr uint16_t PORT_PIC1_MASK = 0x21;        // 8259A primary: interrupt mask register
constexpr uint16_t PORT_KBC_DATA = 0x60;         // 8042 keyboard controller data
constexpr uint16_t PORT_KBC_STATUS = 0x64;       // 8042 keyboard controller status
constexpr uint16_t PORT_CRTC_INDEX = 0x3D4;      // VGA CRT controller index (colour)
constexpr uint16_t PORT_CRTC_DATA = 0x3D5;       // VGA CRT controller data
constexpr uint16_t PORT_INPUT_STATUS_1 = 0x3DA;  // VGA Input Status #1 (colour)
// The attribute controller: index and data alternate at 3C0h through a flip-flop that a read of
// Input Status #1 resets to index; 3C1h reads the indexed register back.
constexpr uint16_t PORT_ATTRIBUTE_INDEX_DATA = 0x3C0;
constexpr uint16_t PORT_ATTRIBUTE_DATA_READ = 0x3C1;
// The sequencer and the graphics controller: an index port and a data port each. The DAC: 3C6h
// masks the colour number, 3C7h (write) names the entry to read, 3C8h the entry to write, and
// 3C9h carries an entry's red, green and blue, 6 bits each, moving to the next entry after blue;
// a read of 3C7h tells which way the DAC last moved (DAC_STATE_*).
constexpr uint16_t PORT_SEQUENCER_INDEX = 0x3C4;
constexpr uint16_t PORT_SEQUENCER_DATA = 0x3C5;
constexpr uint16_t PORT_DAC_PIXEL_MASK = 0x3C6;
constexpr uint16_t PORT_DAC_READ_INDEX = 0x3C7;  // read: the DAC state
constexpr uint16_t PORT_DAC_WRITE_INDEX = 0x3C8;
constexpr uint16_t PORT_DAC_DATA = 0x3C9;
// The miscellaneous output register: written at 3C2h, read back at 3CCh. Bits 2-3 pick the dot
// clock: 00 25.175 MHz (640 dots across, 8-dot cells), 01 28.322 MHz (720, 9-dot cells).
constexpr uint16_t PORT_MISC_OUTPUT_WRITE = 0x3C2;
constexpr uint16_t PORT_MISC_OUTPUT_READ = 0x3CC;
constexpr uint8_t MISC_OUTPUT_CLOCK_MASK = 0x0C;
constexpr uint8_t MISC_OUTPUT_CLOCK_25_MHZ = 0x00;
constexpr uint8_t MODE_03_MISC_OUTPUT = 0x67;  // 28 MHz, colour ports at 3Dxh, RAM enabled
constexpr uint16_t PORT_GRAPHICS_INDEX = 0x3CE;
constexpr uint16_t PORT_GRAPHICS_DATA = 0x3CF;

constexpr uint8_t CRTC_PRESET_ROW_SCAN = 0x08;  // bits 0-4 first row scanline, 5-6 byte panning
constexpr uint8_t CRTC_MAX_SCAN_LINE = 0x09;
constexpr uint8_t CRTC_CURSOR_START = 0x0A;  // bit 5 cursor off, bits 0-4 start scanline
constexpr uint8_t CRTC_CURSOR_END = 0x0B;
constexpr uint8_t CURSOR_DISABLE_BIT = 0x20;  // CRTC 0Ah bit 5
constexpr uint8_t CRTC_START_ADDRESS_HIGH = 0x0C;
constexpr uint8_t CRTC_START_ADDRESS_LOW = 0x0D;
constexpr uint8_t CRTC_CURSOR_LOCATION_HIGH = 0x0E;
constexpr uint8_t CRTC_CURSOR_LOCATION_LOW = 0x0F;
constexpr uint8_t CRTC_VERTICAL_RETRACE_END = 0x11;  // bit 7 write-protects 00h-07h
constexpr uint8_t CRTC_OFFSET = 0x13;  // a character row's length in memory, OFFSET_UNIT_CELLS each

// CRTC 08h: bits 0-4 the scanlines of the first row scrolled off the top, latched at frame start;
// bits 5-6 byte panning, whole characters the rows start later, latched with the start address.
constexpr uint8_t PRESET_ROW_SCAN_MASK = 0x1F;
constexpr uint8_t BYTE_PANNING_SHIFT = 5;
constexpr uint8_t BYTE_PANNING_MASK = 0x03;  // after the shift
// CRTC 13h in mode 03h's word mode: one unit is two character cells, so 28h is 80 cells; a row
// of n cells in memory needs (n + 1) / 2, and an odd width leaves a cell over each row.
constexpr uint8_t MODE_03_OFFSET = 0x28;
constexpr uint32_t OFFSET_UNIT_CELLS = 2;

// CRTC 09h: bits 0-4 the last scanline of a character row (the cell height less one).
constexpr uint8_t MAX_SCAN_LINE_MASK = 0x1F;

// The sequencer's registers, and their values after mode 03h.
constexpr uint8_t SEQUENCER_REGISTERS = 0x05;
constexpr uint8_t SEQUENCER_RESET = 0x00;  // bits 0-1 clear: held in reset; 03h runs
constexpr uint8_t SEQUENCER_RESET_SYNCHRONOUS = 0x01;
constexpr uint8_t SEQUENCER_RESET_RUN = 0x03;
constexpr uint8_t SEQUENCER_CLOCKING_MODE = 0x01;  // bit 0: 8-dot characters (clear: 9 dots)
constexpr uint8_t CLOCKING_MODE_8_DOTS_BIT = 0x01;
constexpr uint8_t SEQUENCER_MAP_MASK = 0x02;       // bits 0-3: the planes a CPU write reaches
constexpr uint8_t SEQUENCER_CHARACTER_MAP = 0x03;  // bits 5,3,2 font A; 4,1,0 font B
constexpr uint8_t SEQUENCER_MEMORY_MODE = 0x04;
constexpr uint8_t MEMORY_MODE_SEQUENTIAL_BIT = 0x04;  // set: odd/even addressing off
constexpr uint8_t MODE_03_SEQUENCER[SEQUENCER_REGISTERS] = {0x03, 0x00, 0x03, 0x00, 0x02};

// The graphics controller's registers, and their values after mode 03h.
constexpr uint8_t GRAPHICS_REGISTERS = 0x09;
constexpr uint8_t GRAPHICS_READ_MAP = 0x04;  // bits 0-1: the plane a CPU read sees
constexpr uint8_t GRAPHICS_MODE = 0x05;      // bits 0-1 write mode, bit 4 host odd/even
constexpr uint8_t GRAPHICS_MISC = 0x06;      // bits 2-3: where the planes appear to the CPU
constexpr uint8_t GRAPHICS_MODE_ODD_EVEN_BIT = 0x10;
constexpr uint8_t GRAPHICS_MODE_WRITE_MODE_MASK = 0x03;
constexpr uint8_t GRAPHICS_MISC_MAP_SHIFT = 2;  // 0 A0000h 128K, 1 A0000h 64K, 2 B0000h, 3 B8000h
constexpr uint8_t GRAPHICS_MISC_MAP_MASK = 0x03;
constexpr uint8_t MODE_03_GRAPHICS[GRAPHICS_REGISTERS] = {0x00, 0x00, 0x00, 0x00, 0x00,
                                                          0x10, 0x0E, 0x00, 0xFF};

// Font RAM: plane 2 holds eight tables of 256 glyphs, 32 bytes a glyph (a glyph's first scanlines
// are used, as many as the cell is high). A character map number n (SR 03h) is the table at
// (n & 3) * 16 KiB + (n & 4) * 2 KiB, as EGA programs expect of the first four.
constexpr uint32_t PLANE_BYTES = 0x10000;
constexpr uint8_t FONT_PLANE = 2;
constexpr uint32_t FONT_GLYPH_BYTES = 32;
constexpr uint8_t FONT_TABLES = 8;
constexpr uint32_t font_table_offset(uint8_t table)
{
    return (uint32_t{table} & 3u) << 14 | (uint32_t{table} & 4u) << 11;
}
// SR 03h: font A serves attribute bit 3 set, font B bit 3 clear. Different, that bit chooses
// between 512 characters; it stays the foreground's intensity unless AC 12h masks it.
constexpr uint8_t character_map_a(uint8_t sr03)
{
    return static_cast<uint8_t>((sr03 >> 2 & 3) | (sr03 >> 3 & 4));
}
constexpr uint8_t character_map_b(uint8_t sr03)
{
    return static_cast<uint8_t>((sr03 & 3) | (sr03 >> 2 & 4));
}
constexpr uint8_t ATTRIBUTE_FONT_SELECT_BIT = 0x08;

// The DAC: 256 entries of three 6-bit values; the mode set loads the EGA's 64 colours into the
// first 64 and clears the rest.
constexpr int DAC_ENTRIES = 256;
constexpr uint8_t DAC_VALUE_MASK = 0x3F;
// Entry n of the mode set's DAC, gun 0 red, 1 green, 2 blue: bits 2, 1, 0 of n give two thirds of
// the gun, bits 5, 4, 3 one third.
constexpr uint8_t mode_03_dac(int entry, int gun)
{
    return static_cast<uint8_t>(
        entry >= 64 ? 0 : ((entry >> (2 - gun)) & 1) * 42 + ((entry >> (5 - gun)) & 1) * 21);
}
constexpr uint8_t DAC_STATE_WRITING = 0x00;  // 3C7h read after a write to 3C8h
constexpr uint8_t DAC_STATE_READING = 0x03;  // ... after a write to 3C7h
constexpr uint8_t MODE_03_PIXEL_MASK = 0xFF;

constexpr uint8_t STATUS_DISPLAY_BLANK = 0x01;     // Input Status #1 bit 0
constexpr uint8_t STATUS_VERTICAL_RETRACE = 0x08;  // Input Status #1 bit 3

// The 8042's status register. The viewer never reads it; it tells a poller when a byte has
// arrived even if it equals the last one (a held key's repeats).
constexpr uint8_t KBC_STATUS_OUTPUT_FULL = 0x01;
constexpr uint8_t KBC_STATUS_SYSTEM_FLAG = 0x04;    // set by a passed self-test
constexpr uint8_t KBC_STATUS_NOT_INHIBITED = 0x10;  // keyboard lock switch open

constexpr uint8_t VIDEO_MODE_TEXT_80X25 = 0x03;

// Attribute controller index byte: bits 0-4 the register, bit 5 (palette address source) set for
// the screen to show; clear, the controller blanks it while its palette is being loaded.
constexpr uint8_t ATTRIBUTE_INDEX_MASK = 0x1F;
constexpr uint8_t ATTRIBUTE_PALETTE_SOURCE_BIT = 0x20;
constexpr uint8_t ATTRIBUTE_REGISTERS = 0x15;  // 00h-0Fh palette, 10h-14h control
constexpr uint8_t ATTRIBUTE_MODE_CONTROL = 0x10;
constexpr uint8_t MODE_CONTROL_BLINK_BIT = 0x08;  // 1: bit 7 blinks; 0: bright backgrounds (iCE)
constexpr uint8_t MODE_03_MODE_CONTROL = 0x0C;    // line graphics and blink on
constexpr uint8_t MODE_CONTROL_LINE_GRAPHICS_BIT = 0x04;  // C0h-DFh repeat their 8th dot
constexpr uint8_t MODE_CONTROL_P54S_BIT = 0x80;    // colour select bits 0-1 give DAC bits 4-5
constexpr uint8_t ATTRIBUTE_PALETTE_FIRST = 0x00;  // 00h-0Fh: 6-bit DAC numbers of the 16 colours
constexpr uint8_t ATTRIBUTE_PALETTE_REGISTERS = 0x10;
constexpr uint8_t ATTRIBUTE_OVERSCAN = 0x11;
constexpr uint8_t ATTRIBUTE_COLOUR_PLANE_ENABLE = 0x12;  // bits 0-3 mask the colour number
// AC 13h, horizontal pel panning: bits 0-3, latched at frame start. With 9-dot cells 8 shifts the
// picture left by nothing and 0-7 by 1-8 dots; with 8-dot cells 0-7 shift 0-7. The values left
// (9-15 at 9 dots, 8-15 at 8) shift nothing, as DOSBox draws them (the VGA leaves them undefined).
constexpr uint8_t ATTRIBUTE_HORIZONTAL_PANNING = 0x13;
constexpr uint8_t PANNING_NONE_8_DOTS = 0x00;  // 8-dot cells: 0-7 shift 0-7 dots (9-dot: 08h is 0)
constexpr uint8_t PEL_PANNING_MASK = 0x0F;
constexpr uint8_t MODE_03_PEL_PANNING = 0x08;  // no shift at 9 dots
constexpr uint8_t PEL_PANNING_LAST_SHIFTING = 0x07;
constexpr uint8_t pel_panning_dots(uint8_t value, bool nine_dot_cells)
{
    const uint8_t v = value & PEL_PANNING_MASK;
    if (v > PEL_PANNING_LAST_SHIFTING) return 0;
    return static_cast<uint8_t>(nine_dot_cells ? v + 1 : v);
}
constexpr uint8_t ATTRIBUTE_COLOUR_SELECT = 0x14;  // bits 2-3: DAC bits 6-7
constexpr uint8_t ATTRIBUTE_PALETTE_MASK = 0x3F;
// The palette registers after mode 03h: the EGA's colours, 6 brown (14h), 8-15 the bright set.
constexpr uint8_t MODE_03_PALETTE[ATTRIBUTE_PALETTE_REGISTERS] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
};

// The attribute controller's blink counter counts vertical syncs: the cursor changes every 8
// frames and text with attribute bit 7 every 16, as DOSBox (machine=vgaonly) shows them.
constexpr uint32_t CURSOR_BLINK_FRAMES = 8;      // on for 8 frames, then off for 8
constexpr uint32_t ATTRIBUTE_BLINK_FRAMES = 16;  // on for 16 frames, then off for 16
constexpr uint8_t ATTRIBUTE_BLINK_BIT = 0x80;    // bit 7 blinks the cell, or with blink off
                                                 // makes the background bright

// Interrupt vectors: the CPU's own faults, the video BIOS and DOS.
constexpr uint8_t INT_DIVIDE_ERROR = 0x00;
constexpr uint8_t INT_INVALID_OPCODE = 0x06;
constexpr uint8_t INT_GENERAL_PROTECTION = 0x0D;
constexpr uint8_t INT_VIDEO_BIOS = 0x10;
constexpr uint8_t INT_DOS_TERMINATE_OLD = 0x20;  // the CP/M-style exit at PSP:0000
constexpr uint8_t INT_DOS = 0x21;
constexpr uint8_t BIOS_SET_VIDEO_MODE = 0x00;     // INT 10h AH; AL is the mode
constexpr uint8_t BIOS_PALETTE = 0x10;            // INT 10h AH: palette and attribute functions
constexpr uint8_t BIOS_PALETTE_SET_BLINK = 0x03;  // with AH=10h, AL; BL is one of the two below
constexpr uint8_t BIOS_BLINK_OFF = 0x00;          // bit 7 is the background's intensity
constexpr uint8_t BIOS_BLINK_ON = 0x01;           // bit 7 blinks (the mode set's default)
// More of AH=10h: palette registers (BL the register, BH the value; ES:DX 17 bytes: 16 and
// the overscan) and DAC entries (BX the entry, DH red, CH green, CL blue; ES:DX 3 bytes an
// entry, CX entries).
constexpr uint8_t BIOS_PALETTE_SET_ONE = 0x00;
constexpr uint8_t BIOS_PALETTE_SET_OVERSCAN = 0x01;
constexpr uint8_t BIOS_PALETTE_SET_ALL = 0x02;
constexpr uint8_t BIOS_PALETTE_GET_ONE = 0x07;  // BH out
constexpr uint8_t BIOS_DAC_SET_ONE = 0x10;
constexpr uint8_t BIOS_DAC_SET_BLOCK = 0x12;
constexpr uint8_t BIOS_DAC_GET_ONE = 0x15;  // DH, CH, CL out
constexpr uint8_t BIOS_DAC_GET_BLOCK = 0x17;
// AH=11h: the character generator. AL 00h: CX glyphs of BH bytes from ES:BP, from character DX,
// into table BL; 01h, 02h, 04h: the ROM's 8x14, 8x8 and 8x16 fonts into table BL; 03h: BL into
// SR 03h. AL 10h-14h do the same as 00h-04h and then fit the text to the cell height: CRTC 09h,
// the rows (400 lines over the height), the cursor.
constexpr uint8_t BIOS_CHARACTER_GENERATOR = 0x11;
constexpr uint8_t BIOS_FONT_USER = 0x00;
constexpr uint8_t BIOS_FONT_ROM_8X14 = 0x01;
constexpr uint8_t BIOS_FONT_ROM_8X8 = 0x02;
constexpr uint8_t BIOS_FONT_SELECT_MAPS = 0x03;
constexpr uint8_t BIOS_FONT_ROM_8X16 = 0x04;
constexpr uint8_t BIOS_FONT_FIT_CELL = 0x10;  // added to the above
constexpr uint8_t DOS_WRITE_STRING = 0x09;    // INT 21h AH; DS:DX the string, ended by '$'
constexpr uint8_t DOS_TERMINATE = 0x4C;       // INT 21h AH; AL is the return code

// Make codes (scan code set 1) of the keys the viewer answers; a break code is make + 80h.
constexpr uint8_t SCAN_ESC = 0x01;
constexpr uint8_t SCAN_UP = 0x48;
constexpr uint8_t SCAN_PGUP = 0x49;
constexpr uint8_t SCAN_DOWN = 0x50;
constexpr uint8_t SCAN_PGDN = 0x51;
constexpr uint8_t SCAN_HOME = 0x47;
constexpr uint8_t SCAN_LEFT = 0x4B;
constexpr uint8_t SCAN_RIGHT = 0x4D;
constexpr uint8_t SCAN_END = 0x4F;
