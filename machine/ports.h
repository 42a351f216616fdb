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
constexpr uint8_t DOS_WRITE_STRING = 0x09;        // INT 21h AH; DS:DX the string, ended by '$'
constexpr uint8_t DOS_TERMINATE = 0x4C;           // INT 21h AH; AL is the return code

// Make codes (scan code set 1) of the keys the viewer answers; a break code is make + 80h.
constexpr uint8_t SCAN_ESC = 0x01;
constexpr uint8_t SCAN_UP = 0x48;
constexpr uint8_t SCAN_PGUP = 0x49;
constexpr uint8_t SCAN_DOWN = 0x50;
constexpr uint8_t SCAN_PGDN = 0x51;
