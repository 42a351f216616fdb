// SPDX-License-Identifier: MIT
// What the emulated VGA shows in the frame it is drawing, as the renderer takes it, and a copy
// of it that only changes when the picture would.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "emu/vga.h"
#include "host/render/render.h"

namespace rowscan {

// The frame being drawn now, read straight from the VGA: its text memory, its latched preset
// row scan, start address and panning, the row length, the cursor, and its look (font RAM,
// cell, colours) if a program changed it. Call it at retrace start to get the frame just
// completed.
TextScreen text_screen_of(emu::Vga& vga);
// The frame that starts next, as the registers and text memory stand now: what it will show if
// nothing is written before it starts (the preset row scan and pel panning are latched then; its
// start address and byte panning at this frame's retrace start).
TextScreen text_screen_of_next_frame(emu::Vga& vga);

// A private copy of the last frame handed out, so the picture can be drawn later, after the
// program has moved on, and so a frame that looks the same as the last one costs one compare.
class FrameSnapshot {
public:
    FrameSnapshot();
    FrameSnapshot(const FrameSnapshot&) = delete;
    FrameSnapshot& operator=(const FrameSnapshot&) = delete;

    // Takes the VGA's current frame if it would look different from the last one taken (or if
    // none was); returns whether it did.
    bool update(emu::Vga& vga);
    // The same for a frame read by text_screen_of or text_screen_of_next_frame.
    bool update(const TextScreen& now);
    // The last frame taken; its text_memory points into this object.
    const TextScreen& screen() const { return screen_; }

private:
    uint32_t blink_phases(uint32_t frame_number) const;

    std::array<uint8_t, emu::Vga::TEXT_MEMORY_BYTES> memory_{};
    std::vector<uint8_t> font_plane_, dac_;  // the look's, when it is not the mode set's
    TextScreen screen_{};
    bool taken_ = false;
    bool blinking_cells_ = false;  // any cell on screen has the blink bit set
};

}  // namespace rowscan
