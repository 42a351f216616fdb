// SPDX-License-Identifier: MIT
#include "host/render/vga_screen.h"

#include <cstring>

#include "machine/ports.h"

namespace rowscan {

namespace {

// Between the blink edges the renderer draws at (machine/ports.h), a still screen draws the
// same pixels.
constexpr int ROWS_ON_SCREEN = SCREEN_HEIGHT / CELL_HEIGHT + 1;  // with a preset row scan, 26

uint16_t register_pair(const emu::Vga& vga, uint8_t high, uint8_t low)
{
    return static_cast<uint16_t>(vga.crtc(high) << 8 | vga.crtc(low));
}

bool same_registers(const TextScreen& a, const TextScreen& b)
{
    return a.start_address == b.start_address && a.preset_row_scan == b.preset_row_scan &&
           a.cursor_start == b.cursor_start && a.cursor_end == b.cursor_end &&
           a.cursor_location == b.cursor_location && a.blink_enabled == b.blink_enabled;
}

}  // namespace

TextScreen text_screen_of(emu::Vga& vga)
{
    TextScreen screen{};
    screen.text_memory = vga.text_memory();
    // The start address is latched at retrace start for the frame after; nothing here ever
    // changes it mid-run, so the register is the frame's value.
    screen.start_address = register_pair(vga, CRTC_START_ADDRESS_HIGH, CRTC_START_ADDRESS_LOW);
    screen.preset_row_scan = vga.latched_preset_row_scan();
    screen.cursor_start = vga.crtc(CRTC_CURSOR_START);
    screen.cursor_end = vga.crtc(CRTC_CURSOR_END);
    screen.cursor_location =
        register_pair(vga, CRTC_CURSOR_LOCATION_HIGH, CRTC_CURSOR_LOCATION_LOW);
    screen.frame_number = static_cast<uint32_t>(vga.frame_number());
    // The attribute controller is not latched: a change shows from where the beam is.
    screen.blink_enabled = vga.blink_enabled();
    return screen;
}

FrameSnapshot::FrameSnapshot() { screen_.text_memory = memory_.data(); }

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
    screen_ = now;
    taken_ = true;
    blinking_cells_ = false;
    for (int cell = 0; cell < ROWS_ON_SCREEN * TEXT_COLUMNS; ++cell) {
        const unsigned address =
            (screen_.start_address + static_cast<unsigned>(cell)) % TEXT_MEMORY_CELLS;
        if (memory_[2 * address + 1] & ATTRIBUTE_BLINK_BIT) {
            blinking_cells_ = true;
            break;
        }
    }
    return true;
}

}  // namespace rowscan
