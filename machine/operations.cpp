// SPDX-License-Identifier: MIT
#include "machine/machine.h"
#include "machine/ports.h"
#include "machine/primitives.h"

namespace {

// Cursor-disable bit set, start scanline 13: the cursor is hidden but keeps its usual shape.
constexpr uint8_t CURSOR_HIDDEN = CURSOR_DISABLE_BIT | 0x0D;

void crtc_write(uint8_t index, uint8_t value)
{
    out8(PORT_CRTC_INDEX, index);
    out8(PORT_CRTC_DATA, value);
}

}  // namespace

void SETMODE()
{
    bios_set_video_mode(VIDEO_MODE_TEXT_80X25);
    crtc_write(CRTC_CURSOR_START, CURSOR_HIDDEN);
}

void RESETMODE() { bios_set_video_mode(VIDEO_MODE_TEXT_80X25); }

void WAITRET()
{
    // Wait for a retrace to begin, then for it to end: the caller's work starts right after the
    // retrace, when the new preset row scan is latched at the next frame start.
    while ((in8(PORT_INPUT_STATUS_1) & STATUS_VERTICAL_RETRACE) == 0) {
    }
    while ((in8(PORT_INPUT_STATUS_1) & STATUS_VERTICAL_RETRACE) != 0) {
    }
}

void write_preset_row_scan(uint8_t scanline)
{
    // The whole register, byte panning bits 5-6 at 0.
    crtc_write(CRTC_PRESET_ROW_SCAN, scanline);
}

void write_cells(uint16_t first_cell, const uint8_t* chars, uint16_t count, uint8_t attribute)
{
    store_text_cells(first_cell, chars, count, attribute);
}

void write_colour_cells(uint16_t first_cell, const uint8_t* chars, const uint8_t* attributes,
                        uint16_t count)
{
    store_colour_text_cells(first_cell, chars, attributes, count);
}

void fill_cells(uint16_t first_cell, uint8_t character, uint16_t count, uint8_t attribute)
{
    fill_text_cells(first_cell, character, count, attribute);
}

void set_blinking(bool on) { bios_set_blink(on ? BIOS_BLINK_ON : BIOS_BLINK_OFF); }

uint8_t read_key()
{
    // No status check: the byte at the data port is simply the last one the keyboard sent.
    return in8(PORT_KBC_DATA);
}

void write_interrupt_mask(uint8_t mask) { out8(PORT_PIC1_MASK, mask); }

void terminate()
{
    // The return code is 0, not whatever the last mode set left in AL (30h on most BIOSes),
    // so that a batch file sees success.
    dos_terminate(0);
}
