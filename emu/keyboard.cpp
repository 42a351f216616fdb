// SPDX-License-Identifier: MIT
#include "emu/keyboard.h"

namespace emu {

namespace {

constexpr uint8_t PREFIX_EXTENDED = 0xE0;
constexpr uint8_t PREFIX_PAUSE = 0xE1;
constexpr uint8_t BREAK_BIT = 0x80;
constexpr uint8_t CODE_OVERRUN = 0xFF;  // scan code set 1's buffer overrun / key detection error
constexpr uint8_t CODE_LEFT_SHIFT = 0x2A;
constexpr uint8_t CODE_CTRL = 0x1D;
constexpr uint8_t CODE_NUM_LOCK = 0x45;
constexpr size_t LONGEST_SEQUENCE = 6;

// The bytes one make or break puts on the wire.
size_t scan_bytes(KeyCode key, bool is_break, uint8_t* out)
{
    const uint8_t brk = is_break ? BREAK_BIT : 0;
    if (key == KEY_PAUSE) {
        if (is_break) return 0;
        const uint8_t pause[] = {PREFIX_PAUSE,          CODE_CTRL,
                                 CODE_NUM_LOCK,         PREFIX_PAUSE,
                                 CODE_CTRL | BREAK_BIT, CODE_NUM_LOCK | BREAK_BIT};
        for (size_t i = 0; i < sizeof pause; ++i) out[i] = pause[i];
        return sizeof pause;
    }
    const uint8_t code = static_cast<uint8_t>((key & 0x7F) | brk);
    if (key == KEY_PRINT_SCREEN) {
        const uint8_t shift = CODE_LEFT_SHIFT | brk;
        const uint8_t first = is_break ? code : shift;
        const uint8_t second = is_break ? shift : code;
        out[0] = PREFIX_EXTENDED;
        out[1] = first;
        out[2] = PREFIX_EXTENDED;
        out[3] = second;
        return 4;
    }
    if ((key & 0xFF00) == EXTENDED_KEY) {
        out[0] = PREFIX_EXTENDED;
        out[1] = code;
        return 2;
    }
    out[0] = code;
    return 1;
}

}  // namespace

bool Keyboard::is_down(KeyCode key) const
{
    for (size_t i = 0; i < keys_down_count_; ++i) {
        if (keys_down_[i] == key) return true;
    }
    return false;
}

void Keyboard::send(KeyCode key, bool is_break, Nanoseconds t_ns)
{
    uint8_t bytes[LONGEST_SEQUENCE];
    const size_t count = scan_bytes(key, is_break, bytes);
    // A key whose whole code does not fit is discarded (half a key, a lone E0h, would make the
    // next key look grey), and the keyboard puts its overrun code in a 17th place instead. Without
    // it a flood of taps could leave a press as the last byte, its release lost, and a poller would
    // take the key as held for ever; the overrun code reads as no key.
    if (fifo_.size() + count > FIFO_BYTES) {
        bytes_dropped_ += count;
        if (fifo_.empty() || fifo_.back().byte != CODE_OVERRUN)
            fifo_.push_back({t_ns, CODE_OVERRUN});
        return;
    }
    for (size_t i = 0; i < count; ++i) fifo_.push_back({t_ns, bytes[i]});
}

void Keyboard::run_typematic_to(Nanoseconds t_ns)
{
    while (repeating_ && next_repeat_ns_ <= t_ns) {
        send(*repeating_, false, next_repeat_ns_);
        next_repeat_ns_ += TYPEMATIC_PERIOD_NS;
    }
}

void Keyboard::press(KeyCode key)
{
    const Nanoseconds now = clock_.now_ns();
    run_typematic_to(now);
    if (key == KEY_PAUSE) {
        // Pause has no break code, so it is never held; it still ends the last key's repeat.
        send(key, false, now);
        repeating_.reset();
        return;
    }
    // Past the keys it can track the keyboard reports nothing, so a key whose release it would
    // never see cannot repeat for ever.
    if (is_down(key) || keys_down_count_ == MAX_KEYS_DOWN) return;
    keys_down_[keys_down_count_++] = key;
    send(key, false, now);
    repeating_ = key;
    next_repeat_ns_ = now + TYPEMATIC_DELAY_NS;
}

void Keyboard::release(KeyCode key)
{
    const Nanoseconds now = clock_.now_ns();
    run_typematic_to(now);
    bool was_down = false;
    for (size_t i = 0; i < keys_down_count_; ++i) {
        if (keys_down_[i] == key) {
            keys_down_[i] = keys_down_[--keys_down_count_];
            was_down = true;
            break;
        }
    }
    if (!was_down) return;
    send(key, true, now);
    if (repeating_ == key) repeating_.reset();
}

void Keyboard::release_all()
{
    while (keys_down_count_ > 0) release(keys_down_[keys_down_count_ - 1]);
}

std::optional<uint8_t> Keyboard::byte_ready(Nanoseconds t_ns)
{
    run_typematic_to(t_ns);
    if (fifo_.empty() || fifo_.front().sent_ns > t_ns) return std::nullopt;
    return fifo_.front().byte;
}

void Keyboard::take_byte()
{
    if (!fifo_.empty()) fifo_.pop_front();
}

std::optional<Nanoseconds> Keyboard::next_byte_time() const
{
    if (!fifo_.empty()) return fifo_.front().sent_ns;
    if (repeating_) return next_repeat_ns_;
    return std::nullopt;
}

}  // namespace emu
