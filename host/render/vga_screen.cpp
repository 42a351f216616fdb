// SPDX-License-Identifier: MIT
#include "host/render/vga_screen.h"

#include <algorithm>
#include <cstring>

#include "machine/ports.h"

namespace rowscan {

namespace {

// Between the blink edges the renderer draws at (machine/ports.h), a still screen draws the
// same pixels.
int rows_on_screen(const TextScreen& screen)  // with a preset row scan: 26 of 16 lines
{
    return SCREEN_HEIGHT / std::max<int>(screen.look.cell_height, 1) + 1;
}

uint16_t register_pair(const emu::Vga& vga, uint8_t high, uint8_t low)
{
    return static_cast<uint16_t>(vga.crtc(high) << 8 | vga.crtc(low));
}

bool same_registers(const TextScreen& a, const TextScreen& b)
{
    return a.start_address == b.start_address && a.preset_row_scan == b.preset_row_scan &&
           a.byte_panning == b.byte_panning && a.offset == b.offset &&
           a.pel_panning == b.pel_panning && a.cursor_start == b.cursor_start &&
           a.cursor_end == b.cursor_end && a.cursor_location == b.cursor_location &&
           a.blink_enabled == b.blink_enabled && a.look_id == b.look_id;
}

// The VGA's font RAM, cell and colour registers; left at the defaults while they are the mode
// set's.
void read_look(emu::Vga& vga, TextScreen& screen)
{
    screen.look_id = vga.look_id();
    if (screen.look_id == 0) return;
    VgaLook& look = screen.look;
    look.font_plane = vga.font_plane();
    look.character_map = vga.sequencer(SEQUENCER_CHARACTER_MAP);
    look.cell_height =
        static_cast<uint8_t>((vga.crtc(CRTC_MAX_SCAN_LINE) & MAX_SCAN_LINE_MASK) + 1);
    look.cell_width = (vga.sequencer(SEQUENCER_CLOCKING_MODE) & CLOCKING_MODE_8_DOTS_BIT) ? 8 : 9;
    look.mode_control = vga.attribute_register(ATTRIBUTE_MODE_CONTROL);
    look.colour_plane_enable = vga.attribute_register(ATTRIBUTE_COLOUR_PLANE_ENABLE);
    look.colour_select = vga.attribute_register(ATTRIBUTE_COLOUR_SELECT);
    look.pixel_mask = vga.pixel_mask();
    for (uint8_t colour = 0; colour < ATTRIBUTE_PALETTE_REGISTERS; ++colour)
        look.palette[colour] = vga.attribute_register(colour);
    look.dac = vga.dac();
}

}  // namespace

TextScreen text_screen_of(emu::Vga& vga)
{
    TextScreen screen{};
    screen.text_memory = vga.text_memory();
    // The start address and byte panning are latched at retrace start for the frame after it,
    // the preset row scan and the pel panning at frame start. The offset is not latched: the
    // CRTC adds it at each row's end, and it is taken as it stands.
    screen.start_address = vga.latched_start_address();
    screen.byte_panning = vga.latched_byte_panning();
    screen.preset_row_scan = vga.latched_preset_row_scan();
    screen.pel_panning = vga.latched_pel_panning();
    screen.offset = vga.crtc(CRTC_OFFSET);
    screen.cursor_start = vga.crtc(CRTC_CURSOR_START);
    screen.cursor_end = vga.crtc(CRTC_CURSOR_END);
    screen.cursor_location =
        register_pair(vga, CRTC_CURSOR_LOCATION_HIGH, CRTC_CURSOR_LOCATION_LOW);
    screen.frame_number = static_cast<uint32_t>(vga.frame_number());
    // The attribute controller is not latched: a change shows from where the beam is.
    screen.blink_enabled = vga.blink_enabled();
    read_look(vga, screen);
    return screen;
}

FrameSnapshot::FrameSnapshot() : font_plane_(FONT_PLANE_BYTES), dac_(3 * DAC_ENTRIES)
{
    screen_.text_memory = memory_.data();
}

uint32_t FrameSnapshot::blink_phases(uint32_t frame_number) const
{
    uint32_t phases = 0;
    if (!(screen_.cursor_start & CURSOR_DISABLE_BIT))
        phases |= (frame_number / CURSOR_BLINK_FRAMES) & 1;
    if (blinking_cells_ && screen_.blink_enabled)
        phases |= ((frame_number / ATTRIBUTE_BLINK_FRAMES) & 1) << 1;
    return phases;
}

TextScreen text_screen_of_next_frame(emu::Vga& vga)
{
    TextScreen screen = text_screen_of(vga);
    screen.preset_row_scan = vga.crtc(CRTC_PRESET_ROW_SCAN);
    screen.pel_panning = vga.attribute_register(ATTRIBUTE_HORIZONTAL_PANNING);
    screen.start_address = vga.next_frame_start_address();
    screen.byte_panning = vga.next_frame_byte_panning();
    ++screen.frame_number;
    return screen;
}

bool FrameSnapshot::update(emu::Vga& vga) { return update(text_screen_of(vga)); }

bool FrameSnapshot::update(const TextScreen& taken)
{
    TextScreen now = taken;
    if (taken_ && same_registers(now, screen_) &&
        blink_phases(now.frame_number) == blink_phases(screen_.frame_number) &&
        std::memcmp(now.text_memory, memory_.data(), memory_.size()) == 0) {
        return false;
    }
    std::memcpy(memory_.data(), now.text_memory, memory_.size());
    now.text_memory = memory_.data();
    // A look is copied once, when it first shows: it holds for every frame with its id.
    if (now.look.font_plane) {
        if (!taken_ || now.look_id != screen_.look_id || now.look_id == 0)
            std::memcpy(font_plane_.data(), now.look.font_plane, font_plane_.size());
        now.look.font_plane = font_plane_.data();
    }
    if (now.look.dac) {
        if (!taken_ || now.look_id != screen_.look_id || now.look_id == 0)
            std::memcpy(dac_.data(), now.look.dac, dac_.size());
        now.look.dac = dac_.data();
    }
    screen_ = now;
    taken_ = true;
    blinking_cells_ = false;
    const int rows = rows_on_screen(screen_), cells_a_row = cells_shown_a_row(screen_);
    for (int row = 0; row < rows && !blinking_cells_; ++row) {
        const unsigned first = row_first_cell(screen_, row);
        for (int cell = 0; cell < cells_a_row; ++cell) {
            const unsigned address = (first + static_cast<unsigned>(cell)) % TEXT_MEMORY_CELLS;
            if (memory_[2 * address + 1] & ATTRIBUTE_BLINK_BIT) {
                blinking_cells_ = true;
                break;
            }
        }
    }
    return true;
}

}  // namespace rowscan
