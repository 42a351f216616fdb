// SPDX-License-Identifier: MIT
#include "frontends/window/wheel_keys.h"

#include <algorithm>
#include <cmath>

namespace rowscan {

void WheelKeys::turn(double notches)
{
    if (!std::isfinite(notches) || notches == 0) return;
    if ((notches > 0) != (fraction_ + waiting_ > 0) && (fraction_ != 0 || waiting_ != 0)) {
        fraction_ = 0;
        waiting_ = 0;
    }
    fraction_ += notches;
    const double whole = std::trunc(fraction_);
    fraction_ -= whole;
    const double total =
        std::clamp(waiting_ + whole, -double(MAX_WAITING_NOTCHES), double(MAX_WAITING_NOTCHES));
    waiting_ = static_cast<int>(total);
}

void WheelKeys::type_into(emu::Keyboard& keyboard)
{
    if (waiting_ == 0 || keyboard.keys_down() != 0 || keyboard.next_byte_time()) return;
    const emu::KeyCode key = waiting_ > 0 ? forward_key_ : backward_key_;
    keyboard.press(key);
    keyboard.release(key);
    waiting_ += waiting_ > 0 ? -1 : 1;
}

}  // namespace rowscan
