// SPDX-License-Identifier: MIT
#include "host/keys/wheel_keys.h"

#include <algorithm>
#include <cmath>

namespace rowscan {

int WheelKeys::hold_frames(int scanlines) { return std::max(1, scanlines - SCANLINES_BEYOND_HOLD); }

emu::Nanoseconds WheelKeys::release_time() const
{
    return held_->pressed_ns + hold_frames(held_->scanlines) * FRAME_NS;
}

void WheelKeys::set_row_lines(int lines) { row_lines_ = std::clamp(lines, 1, 32); }

void WheelKeys::turn(double notches)
{
    if (!std::isfinite(notches) || notches == 0) return;
    const int pending_direction = waiting_ != 0 ? (waiting_ > 0 ? 1 : -1)
                                  : held_       ? held_->direction
                                                : 0;
    if (fraction_ != 0 && (notches > 0) != (fraction_ > 0)) fraction_ = 0;
    if (pending_direction != 0 && (notches > 0) != (pending_direction > 0)) {
        waiting_ = 0;
        if (held_) release_now_ = true;
    }
    fraction_ += notches;
    const double whole = std::trunc(fraction_);
    fraction_ -= whole;
    const double total =
        std::clamp(waiting_ + whole, -double(MAX_WAITING_NOTCHES), double(MAX_WAITING_NOTCHES));
    waiting_ = static_cast<int>(total);
}

void WheelKeys::type_into(emu::Keyboard& keyboard, emu::Nanoseconds now_ns)
{
    if (held_) {
        const int direction = held_->direction;
        if (!release_now_ && waiting_ != 0 && (waiting_ > 0) == (direction > 0)) {
            // More notches the same way: the same hold goes on for longer, as far as the
            // backlog's limit reaches past now.
            const int room = MAX_WAITING_NOTCHES * row_lines_ -
                             static_cast<int>((release_time() - now_ns) / FRAME_NS);
            const int more = std::min(std::abs(waiting_) * row_lines_, std::max(room, 0));
            held_->scanlines += more;
            waiting_ = 0;
        }
        if (!release_now_ && now_ns < release_time()) return;
        keyboard.release(held_->key);
        held_.reset();
        release_now_ = false;
    }
    if (waiting_ == 0 || keyboard.keys_down() != 0 || keyboard.next_byte_time()) return;
    const int direction = waiting_ > 0 ? 1 : -1;
    const emu::KeyCode key = direction > 0 ? forward_key_ : backward_key_;
    keyboard.press(key);
    held_ = Hold{key, direction, now_ns, std::abs(waiting_) * row_lines_};
    waiting_ = 0;
}

}  // namespace rowscan
