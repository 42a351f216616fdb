// Port numbers and register indices of the PC devices the viewer touches.
#pragma once

#include <stdint.h>

constexpr uint16_t PORT_PIC1_MASK = 0x21;       // 8259A primary: interrupt mask register
constexpr uint16_t PORT_KBC_DATA = 0x60;        // 8042 keyboard controller data
constexpr uint16_t PORT_CRTC_INDEX = 0x3D4;     // VGA CRT controller index (colour)
constexpr uint16_t PORT_CRTC_DATA = 0x3D5;      // VGA CRT controller data
constexpr uint16_t PORT_INPUT_STATUS_1 = 0x3DA; // VGA Input Status #1 (colour)

constexpr uint8_t CRTC_PRESET_ROW_SCAN = 0x08;  // bits 0-4 first row scanline, 5-6 byte panning
constexpr uint8_t CRTC_MAX_SCAN_LINE = 0x09;
constexpr uint8_t CRTC_CURSOR_START = 0x0A;     // bit 5 cursor off, bits 0-4 start scanline
constexpr uint8_t CRTC_CURSOR_END = 0x0B;
constexpr uint8_t CRTC_START_ADDRESS_HIGH = 0x0C;
constexpr uint8_t CRTC_START_ADDRESS_LOW = 0x0D;
constexpr uint8_t CRTC_CURSOR_LOCATION_HIGH = 0x0E;
constexpr uint8_t CRTC_CURSOR_LOCATION_LOW = 0x0F;
constexpr uint8_t CRTC_VERTICAL_RETRACE_END = 0x11;  // bit 7 write-protects 00h-07h

constexpr uint8_t STATUS_DISPLAY_BLANK = 0x01;     // Input Status #1 bit 0
constexpr uint8_t STATUS_VERTICAL_RETRACE = 0x08;  // Input Status #1 bit 3

constexpr uint8_t VIDEO_MODE_TEXT_80X25 = 0x03;

// The attribute controller's blink counter counts vertical syncs: the cursor changes every 8
// frames and text with attribute bit 7 every 16, as DOSBox (machine=vgaonly) shows them.
constexpr uint32_t CURSOR_BLINK_FRAMES = 8;      // on for 8 frames, then off for 8
constexpr uint32_t ATTRIBUTE_BLINK_FRAMES = 16;  // on for 16 frames, then off for 16
constexpr uint8_t ATTRIBUTE_BLINK_BIT = 0x80;    // bit 7 blinks the cell (not a bright background)
