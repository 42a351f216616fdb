// SPDX-License-Identifier: MIT
#include "emu/bios.h"

#include "emu/rom_fonts.h"
#include "emu/vga.h"
#include "machine/ports.h"

namespace emu {

namespace {
constexpr int DISPLAYED_LINES = 400;  // mode 03h's vertical display end, which no font moves
}

void Bios::set_video_mode(uint8_t mode)
{
    // Bit 7 of AL asks to keep the screen; the viewer never sets it, so it is not modelled.
    last_mode_ = mode;
    ++mode_sets_;
    if ((mode & 0x7F) == VIDEO_MODE_TEXT_80X25) {
        vga_.load_mode_03();
        rows_ = 25;
        character_height_ = 16;
    }
}

void Bios::set_blink(uint8_t bl)
{
    const uint8_t mode_control = vga_.attribute_register(ATTRIBUTE_MODE_CONTROL);
    const uint8_t blink = (bl & 1) ? MODE_CONTROL_BLINK_BIT : 0;
    vga_.write_attribute_register(
        ATTRIBUTE_MODE_CONTROL,
        static_cast<uint8_t>((mode_control & ~MODE_CONTROL_BLINK_BIT) | blink));
}

void Bios::set_palette_register(uint8_t reg, uint8_t value)
{
    if (reg < ATTRIBUTE_PALETTE_REGISTERS || reg == ATTRIBUTE_OVERSCAN)
        vga_.write_attribute_register(reg, value);
}

void Bios::set_all_palette_registers(const uint8_t values[17])
{
    for (uint8_t reg = 0; reg < ATTRIBUTE_PALETTE_REGISTERS; ++reg)
        vga_.write_attribute_register(reg, values[reg]);
    vga_.write_attribute_register(ATTRIBUTE_OVERSCAN, values[ATTRIBUTE_PALETTE_REGISTERS]);
}

uint8_t Bios::palette_register(uint8_t reg) const { return vga_.attribute_register(reg); }

void Bios::set_dac_entry(uint8_t entry, uint8_t red, uint8_t green, uint8_t blue)
{
    vga_.set_dac_entry(entry, red, green, blue);
}

void Bios::load_user_font(uint8_t table, uint16_t first, uint16_t count, uint8_t height,
                          const uint8_t* rows, bool fit)
{
    vga_.load_font(table & (FONT_TABLES - 1), first, count, height, rows);
    if (fit && height != 0) fit_cell(height);
}

void Bios::load_rom_font(RomFont font, uint8_t table, bool fit)
{
    switch (font) {
    case RomFont::f8x14: load_user_font(table, 0, 256, 14, &ROM_FONT_8X14[0][0], fit); break;
    case RomFont::f8x8: load_user_font(table, 0, 256, 8, &ROM_FONT_8X8[0][0], fit); break;
    case RomFont::f8x16: load_user_font(table, 0, 256, 16, &ROM_FONT_8X16[0][0], fit); break;
    }
}

void Bios::select_character_maps(uint8_t bl)
{
    vga_.write_sequencer_register(SEQUENCER_CHARACTER_MAP, bl);
}

void Bios::fit_cell(uint8_t height)
{
    const uint8_t max_scan = vga_.crtc(CRTC_MAX_SCAN_LINE);
    const uint8_t lines = height > 32 ? 32 : height;
    vga_.write_crtc_register(CRTC_MAX_SCAN_LINE,
                             static_cast<uint8_t>((max_scan & ~MAX_SCAN_LINE_MASK) | (lines - 1)));
    character_height_ = lines;
    rows_ = static_cast<uint8_t>(DISPLAYED_LINES / lines);
    // Two scanlines, the second the last but one of a cell of 14 lines or more, the last of a
    // smaller one.
    const uint8_t last = static_cast<uint8_t>(lines >= 14 ? lines - 2 : lines - 1);
    vga_.write_crtc_register(CRTC_CURSOR_START, static_cast<uint8_t>(last - 1));
    vga_.write_crtc_register(CRTC_CURSOR_END, last);
}

}  // namespace emu
