// SPDX-License-Identifier: MIT
// An IBM 101/102-key keyboard speaking scan code set 1 (NumLock off, so no fake shifts around the
// grey keys). It repeats the last key pressed (typematic: 500 ms delay, then 10.9 a second) and
// keeps the bytes it has to send in its own 16-byte FIFO until the controller takes them; when
// that is full, an overrun code takes a 17th place and later keys are lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "emu/clock.h"

namespace emu {

// A key by its set-1 make code; grey keys carry the E0h prefix in the high byte (E048h = grey Up).
using KeyCode = uint16_t;
constexpr KeyCode EXTENDED_KEY = 0xE000;
// The two keys whose codes are more than a prefix and a byte. Print Screen sends a fake left
// Shift around its E0 37 (E0 2A E0 37, E0 B7 E0 AA); Pause sends E1 1D 45 E1 9D C5 on the press
// and nothing on the release, and never repeats.
constexpr KeyCode KEY_PRINT_SCREEN = 0xE037;
constexpr KeyCode KEY_PAUSE = 0xE11D;

class Keyboard {
public:
    static constexpr size_t FIFO_BYTES = 16;
    static constexpr size_t MAX_KEYS_DOWN = 16;
    static constexpr Nanoseconds TYPEMATIC_DELAY_NS = 500'000'000;
    static constexpr Nanoseconds TYPEMATIC_PERIOD_NS = 91'743'119;  // 1 s / 10.9

    explicit Keyboard(Clock& clock) : clock_(clock) {}

    // A key goes down: its make code is sent, and it becomes the key that repeats. Pressing a key
    // that is already down is ignored (hosts report their own repeats; the keyboard makes its own),
    // and so is a key beyond the 16 the keyboard can track at once.
    void press(KeyCode key);
    // A key comes up: its break code is sent. Repeating stops if it was the repeating key, even
    // while others are still held.
    void release(KeyCode key);
    // Every key up, as when the window loses focus.
    void release_all();

    // The controller's side: the oldest byte the keyboard has for it, sent at or before t_ns.
    std::optional<uint8_t> byte_ready(Nanoseconds t_ns);
    void take_byte();
    // When the next byte will be there (for sleeping until then), if any is coming.
    std::optional<Nanoseconds> next_byte_time() const;
    size_t bytes_dropped() const { return bytes_dropped_; }
    size_t keys_down() const { return keys_down_count_; }

private:
    struct Pending {
        Nanoseconds sent_ns;
        uint8_t byte;
    };
    void send(KeyCode key, bool is_break, Nanoseconds t_ns);
    void run_typematic_to(Nanoseconds t_ns);
    bool is_down(KeyCode key) const;

    Clock& clock_;
    std::deque<Pending> fifo_;
    // Keys held, at most a handful; a fixed set keeps a flood of events from growing memory.
    KeyCode keys_down_[MAX_KEYS_DOWN] = {};
    size_t keys_down_count_ = 0;
    std::optional<KeyCode> repeating_;
    Nanoseconds next_repeat_ns_ = 0;
    size_t bytes_dropped_ = 0;
};

}  // namespace emu
