// SPDX-License-Identifier: MIT
#include "emu/bios.h"

#include "emu/vga.h"
#include "machine/ports.h"

namespace emu {

void Bios::set_video_mode(uint8_t mode)
{
    // Bit 7 of AL asks to keep the screen; the viewer never sets it, so it is not modelled.
    last_mode_ = mode;
    ++mode_sets_;
    if ((mode & 0x7F) == VIDEO_MODE_TEXT_80X25) vga_.load_mode_03();
}

void Bios::set_blink(uint8_t bl)
{
    const uint8_t mode_control = vga_.attribute_register(ATTRIBUTE_MODE_CONTROL);
    const uint8_t blink = (bl & 1) ? MODE_CONTROL_BLINK_BIT : 0;
    vga_.write_attribute_register(
        ATTRIBUTE_MODE_CONTROL,
        static_cast<uint8_t>((mode_control & ~MODE_CONTROL_BLINK_BIT) | blink));
}

}  // namespace emu
