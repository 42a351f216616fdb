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

// The palette registers and the overscan for a palette of the sheet's own: colour i is DAC entry i.
constexpr uint8_t IDENTITY_PALETTE[ATTRIBUTE_PALETTE_REGISTERS + 1] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0};
constexpr uint8_t FONT_TABLE_0 = 0;
constexpr uint8_t FONT_TABLE_1 = 1;
constexpr uint16_t GLYPHS_PER_TABLE = 256;
// SR 03h: map A (attribute bit 3 set) table 1, map B table 0.
constexpr uint8_t MAPS_BIT_3_PICKS_TABLE_1 = 0x04;
constexpr uint8_t COLOUR_PLANES_WITHOUT_BIT_3 = 0x07;

void sequencer_write(uint8_t index, uint8_t value)
{
    out8(PORT_SEQUENCER_INDEX, index);
    out8(PORT_SEQUENCER_DATA, value);
}

void attribute_write(uint8_t index, uint8_t value)
{
    in8(PORT_INPUT_STATUS_1);  // the flip-flop to the index
    out8(PORT_ATTRIBUTE_INDEX_DATA, static_cast<uint8_t>(index | ATTRIBUTE_PALETTE_SOURCE_BIT));
    out8(PORT_ATTRIBUTE_INDEX_DATA, value);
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

// Only the programs that pan have these; ROWSCAN.COM's rows are the screen's (its core is built
// with ROWSCAN_FIXED_ROW_BYTES), and its code stays what it was.
#ifndef ROWSCAN_FIXED_ROW_BYTES
void write_start_address(uint16_t cell)
{
    crtc_write(CRTC_START_ADDRESS_HIGH, static_cast<uint8_t>(cell >> 8));
    crtc_write(CRTC_START_ADDRESS_LOW, static_cast<uint8_t>(cell));
}

void write_pel_panning(uint8_t value)
{
    // Written right after WAITRET, whose last read of 3DAh left the attribute controller's
    // flip-flop at the index: another read here would be a poll of the retrace, to no purpose.
    out8(PORT_ATTRIBUTE_INDEX_DATA,
         static_cast<uint8_t>(ATTRIBUTE_HORIZONTAL_PANNING | ATTRIBUTE_PALETTE_SOURCE_BIT));
    out8(PORT_ATTRIBUTE_INDEX_DATA, value);
}

void write_row_offset(uint8_t offset) { crtc_write(CRTC_OFFSET, offset); }
#endif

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

void load_font(const uint8_t* glyphs, uint8_t tables, uint8_t lines)
{
    bios_load_font(glyphs, FONT_TABLE_0, lines, 1);
    // Fitting the cell puts the cursor back on, at the cell's foot; the viewer shows none.
    crtc_write(CRTC_CURSOR_START, CURSOR_HIDDEN);
    if (tables < 2) return;
    bios_load_font(glyphs + GLYPHS_PER_TABLE * lines, FONT_TABLE_1, lines, 0);
    bios_select_character_maps(MAPS_BIT_3_PICKS_TABLE_1);
    attribute_write(ATTRIBUTE_COLOUR_PLANE_ENABLE, COLOUR_PLANES_WITHOUT_BIT_3);
}

void load_colours(const uint8_t* rgb)
{
    bios_set_palette_registers(IDENTITY_PALETTE);
    bios_set_dac_block(0, ATTRIBUTE_PALETTE_REGISTERS, rgb);
}

void set_eight_dot_cells()
{
    // The clocking mode and the dot clock change together, with the sequencer held in reset
    // meanwhile, as a VGA BIOS does for a mode of 8-dot cells.
    sequencer_write(SEQUENCER_RESET, SEQUENCER_RESET_SYNCHRONOUS);
    out8(PORT_SEQUENCER_INDEX, SEQUENCER_CLOCKING_MODE);
    sequencer_write(SEQUENCER_CLOCKING_MODE,
                    static_cast<uint8_t>(in8(PORT_SEQUENCER_DATA) | CLOCKING_MODE_8_DOTS_BIT));
    out8(PORT_MISC_OUTPUT_WRITE,
         static_cast<uint8_t>((in8(PORT_MISC_OUTPUT_READ) & ~MISC_OUTPUT_CLOCK_MASK) |
                              MISC_OUTPUT_CLOCK_25_MHZ));
    sequencer_write(SEQUENCER_RESET, SEQUENCER_RESET_RUN);
    // 9-dot cells take 08h for no shift; 8-dot cells 0.
    attribute_write(ATTRIBUTE_HORIZONTAL_PANNING, PANNING_NONE_8_DOTS);
}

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
