// SPDX-License-Identifier: MIT
// The mouse wheel as the keyboard: each notch is the arrow key a user would press, made and
// released at the emulated keyboard, so the viewer still sees nothing but scan codes. A notch's
// bytes (E0 50 E0 D0 for Down) reach the viewer one a frame; the next notch is only typed once
// they are all through, so a fast spin never overruns the keyboard's FIFO, and a spin far ahead
// of the viewer is cut to a few notches instead of scrolling on long after the wheel stopped.
#pragma once

#include "emu/keyboard.h"

namespace rowscan {

class WheelKeys {
public:
    static constexpr int MAX_WAITING_NOTCHES = 8;

    WheelKeys(emu::KeyCode backward_key, emu::KeyCode forward_key)
        : backward_key_(backward_key), forward_key_(forward_key)
    {
    }

    // The wheel turned: positive towards the user (forward through the sheet, as Down), in notches;
    // fractions (a touchpad's smooth scrolling) add up to whole notches. Turning the other way
    // drops what was still waiting.
    void turn(double notches);
    // Types the next notch if the keyboard has nothing else to send and no key is held.
    void type_into(emu::Keyboard& keyboard);
    int waiting() const { return waiting_; }

private:
    emu::KeyCode backward_key_;
    emu::KeyCode forward_key_;
    double fraction_ = 0;
    int waiting_ = 0;  // notches, positive forward
};

}  // namespace rowscan
