// SPDX-License-Identifier: MIT
// A key of the host's keyboard, whatever the front end: the physical key by its USB HID usage
// (keyboard page 07h), which names a position on the keyboard and not what the layout prints on
// it. SDL's scancodes are these numbers, and the browser's KeyboardEvent.code is the W3C's name
// for them, so each front end's adapter is a cast or a name table.
#pragma once

#include <cstdint>

namespace rowscan::keys {

enum class HostKey : uint16_t {
    none = 0,  // a key this list does not name
    // clang-format off
    a = 0x04, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
    digit_1 = 0x1E, digit_2, digit_3, digit_4, digit_5, digit_6, digit_7, digit_8, digit_9,
    digit_0,
    enter = 0x28, escape, backspace, tab, space, minus, equals, left_bracket, right_bracket,
    backslash, non_us_hash, semicolon, apostrophe, grave, comma, period, slash, caps_lock,
    f1 = 0x3A, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    print_screen = 0x46, scroll_lock, pause, insert, home, page_up, delete_forward, end,
    page_down, right, left, down, up,
    num_lock = 0x53, keypad_divide, keypad_multiply, keypad_minus, keypad_plus, keypad_enter,
    keypad_1, keypad_2, keypad_3, keypad_4, keypad_5, keypad_6, keypad_7, keypad_8, keypad_9,
    keypad_0, keypad_period, non_us_backslash, application,
    left_ctrl = 0xE0, left_shift, left_alt, left_gui, right_ctrl, right_shift, right_alt,
    right_gui,
    // clang-format on
};

// Every usage above is below this, so a set of keys is a bitset of this size.
constexpr unsigned HOST_KEY_LIMIT = 0x100;

// The modifiers held with a key, as the host reports them (either side).
enum Modifier : uint8_t { MOD_SHIFT = 1, MOD_CTRL = 2, MOD_ALT = 4, MOD_META = 8 };

struct KeyEvent {
    HostKey key = HostKey::none;
    bool down = false;
    bool repeat = false;  // the host's own repeat of a key held down
    uint8_t modifiers = 0;
};

}  // namespace rowscan::keys
