// SPDX-License-Identifier: MIT
// The mouse wheel as the keyboard: a notch holds the arrow key a user would hold, made and
// released at the emulated keyboard, so the viewer still sees nothing but scan codes.
//
// A held arrow moves the view a scanline a frame (the viewer reads the make code at port 60h
// every frame), less the frame its E0h prefix takes; once it is let go the viewer coasts on for
// one to three scanlines, by where its speed divider stands. So a hold of h frames moves h + 1
// scanlines, give or take one, and a notch, one text row of 16 scanlines, is the arrow held for
// 15 frames; notches that come while it is held make the same hold longer by 16 frames each. A
// sheet in a font of its own has rows of its cell height (8 to 32 lines), and a notch is one of
// those. A spin far ahead of the viewer is cut to a few notches instead of scrolling on long
// after the wheel stopped.
#pragma once

#include <optional>

#include "emu/clock.h"
#include "emu/keyboard.h"
#include "emu/vga.h"

namespace rowscan {

class WheelKeys {
public:
    static constexpr int SCANLINES_PER_NOTCH = 16;  // a row of the VGA's font
    // What a hold moves beyond a scanline for each frame it lasts, on average.
    static constexpr int SCANLINES_BEYOND_HOLD = 1;
    static constexpr int MAX_WAITING_NOTCHES = 8;
    static constexpr emu::Nanoseconds FRAME_NS =
        emu::vga_timing::DOTS_PER_FRAME * 1'000'000'000 / emu::vga_timing::DOT_CLOCK_HZ;

    WheelKeys(emu::KeyCode backward_key, emu::KeyCode forward_key)
        : backward_key_(backward_key), forward_key_(forward_key)
    {
    }

    // The frames to hold an arrow for to move the view this many scanlines.
    static int hold_frames(int scanlines);

    // The wheel turned: positive towards the user (forward through the sheet, as Down), in notches;
    // fractions (a touchpad's smooth scrolling) add up to whole notches. Turning the other way
    // drops what was still waiting and lets go of the key held.
    void turn(double notches);
    // Lets go of the key once its time is up; presses it for what is waiting if the keyboard has
    // nothing else to send and no key is held. now_ns is the emulated time.
    void type_into(emu::Keyboard& keyboard, emu::Nanoseconds now_ns);
    // The scanlines of a row, which a notch moves: the cell height of the frame on screen.
    void set_row_lines(int lines);
    // Notches not yet typed, positive forward.
    int waiting() const { return waiting_; }
    bool holding() const { return held_.has_value(); }

private:
    struct Hold {
        emu::KeyCode key;
        int direction;  // +1 forward, -1 backward
        emu::Nanoseconds pressed_ns;
        int scanlines;  // what the hold moves in all
    };
    emu::Nanoseconds release_time() const;

    emu::KeyCode backward_key_;
    emu::KeyCode forward_key_;
    int row_lines_ = SCANLINES_PER_NOTCH;
    double fraction_ = 0;
    int waiting_ = 0;  // notches, positive forward
    std::optional<Hold> held_;
    bool release_now_ = false;  // turned the other way: the held key goes up at once
};

}  // namespace rowscan
