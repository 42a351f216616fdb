// SPDX-License-Identifier: MIT
#include "frontends/web/dom_keymap.h"

namespace rowscan {

namespace {

using keys::HostKey;

// One row of the lookup table. The pairing runs one way: a code belongs in a single row, since the
// first match wins, but a key may have several codes, as MetaLeft and OSLeft both give left_gui.
struct Mapping {
    // Views a string literal, which lives as long as the program; a row built from a temporary
    // string would leave the view dangling.
    std::string_view code;
    // No row holds HostKey::none, so that answer from the lookup can only mean the code was not
    // found.
    HostKey key;
};

// clang-format off
constexpr Mapping DOM_CODES[] = {
    {"Escape", HostKey::escape},
    {"Digit1", HostKey::digit_1}, {"Digit2", HostKey::digit_2}, {"Digit3", HostKey::digit_3},
    {"Digit4", HostKey::digit_4}, {"Digit5", HostKey::digit_5}, {"Digit6", HostKey::digit_6},
    {"Digit7", HostKey::digit_7}, {"Digit8", HostKey::digit_8}, {"Digit9", HostKey::digit_9},
    {"Digit0", HostKey::digit_0}, {"Minus", HostKey::minus}, {"Equal", HostKey::equals},
    {"Backspace", HostKey::backspace},
    {"Tab", HostKey::tab},
    {"KeyQ", HostKey::q}, {"KeyW", HostKey::w}, {"KeyE", HostKey::e}, {"KeyR", HostKey::r},
    {"KeyT", HostKey::t}, {"KeyY", HostKey::y}, {"KeyU", HostKey::u}, {"KeyI", HostKey::i},
    {"KeyO", HostKey::o}, {"KeyP", HostKey::p}, {"BracketLeft", HostKey::left_bracket},
    {"BracketRight", HostKey::right_bracket}, {"Enter", HostKey::enter},
    {"ControlLeft", HostKey::left_ctrl},
    {"KeyA", HostKey::a}, {"KeyS", HostKey::s}, {"KeyD", HostKey::d}, {"KeyF", HostKey::f},
    {"KeyG", HostKey::g}, {"KeyH", HostKey::h}, {"KeyJ", HostKey::j}, {"KeyK", HostKey::k},
    {"KeyL", HostKey::l}, {"Semicolon", HostKey::semicolon}, {"Quote", HostKey::apostrophe},
    {"Backquote", HostKey::grave},
    {"ShiftLeft", HostKey::left_shift},
    // US \| and ISO #~ are one key; browsers call both Backslash.
    {"Backslash", HostKey::backslash},
    {"KeyZ", HostKey::z}, {"KeyX", HostKey::x}, {"KeyC", HostKey::c}, {"KeyV", HostKey::v},
    {"KeyB", HostKey::b}, {"KeyN", HostKey::n}, {"KeyM", HostKey::m},
    {"Comma", HostKey::comma}, {"Period", HostKey::period}, {"Slash", HostKey::slash},
    {"ShiftRight", HostKey::right_shift},
    {"NumpadMultiply", HostKey::keypad_multiply},
    {"AltLeft", HostKey::left_alt},
    {"Space", HostKey::space},
    {"CapsLock", HostKey::caps_lock},
    {"F1", HostKey::f1}, {"F2", HostKey::f2}, {"F3", HostKey::f3}, {"F4", HostKey::f4},
    {"F5", HostKey::f5}, {"F6", HostKey::f6}, {"F7", HostKey::f7}, {"F8", HostKey::f8},
    {"F9", HostKey::f9}, {"F10", HostKey::f10},
    {"NumLock", HostKey::num_lock},
    {"ScrollLock", HostKey::scroll_lock},
    {"Numpad7", HostKey::keypad_7}, {"Numpad8", HostKey::keypad_8},
    {"Numpad9", HostKey::keypad_9}, {"NumpadSubtract", HostKey::keypad_minus},
    {"Numpad4", HostKey::keypad_4}, {"Numpad5", HostKey::keypad_5},
    {"Numpad6", HostKey::keypad_6}, {"NumpadAdd", HostKey::keypad_plus},
    {"Numpad1", HostKey::keypad_1}, {"Numpad2", HostKey::keypad_2},
    {"Numpad3", HostKey::keypad_3},
    {"Numpad0", HostKey::keypad_0}, {"NumpadDecimal", HostKey::keypad_period},
    {"IntlBackslash", HostKey::non_us_backslash},  // the 102nd key, between left Shift and Z
    {"F11", HostKey::f11}, {"F12", HostKey::f12},

    {"NumpadEnter", HostKey::keypad_enter},
    {"ControlRight", HostKey::right_ctrl},
    {"NumpadDivide", HostKey::keypad_divide},
    {"AltRight", HostKey::right_alt},
    {"Home", HostKey::home},
    {"ArrowUp", HostKey::up},
    {"PageUp", HostKey::page_up},
    {"ArrowLeft", HostKey::left},
    {"ArrowRight", HostKey::right},
    {"End", HostKey::end},
    {"ArrowDown", HostKey::down},
    {"PageDown", HostKey::page_down},
    {"Insert", HostKey::insert},
    {"Delete", HostKey::delete_forward},
    {"PrintScreen", HostKey::print_screen},
    {"Pause", HostKey::pause},
    // Older browsers call the Windows keys OS.
    {"MetaLeft", HostKey::left_gui}, {"OSLeft", HostKey::left_gui},
    {"MetaRight", HostKey::right_gui}, {"OSRight", HostKey::right_gui},
    {"ContextMenu", HostKey::application},
};
// clang-format on

}  // namespace

// Walks DOM_CODES from the top and returns the key of the first row that matches. The view is read
// only during the call and not kept, so the caller's buffer may go afterwards. rowscan_key_event
// passes a plain C string, whose length is found by its terminating NUL, so that pointer must not
// be null.
HostKey host_key_for_dom_code(std::string_view code)
{
    // A key event a frame at most: a scan of a hundred short names costs nothing.
    for (const Mapping& m : DOM_CODES) {
        // The comparison is case sensitive and covers the whole name, so "F1" does not match the
        // rows for "F10" or "F11" and the order of such rows does not matter.
        if (m.code == code) return m.key;
    }
    // An empty string or an unlisted name such as "F13" ends here. It is not an error:
    // rowscan_key_event still hands the event to the key policy, with none as its key.
    return HostKey::none;
}

}  // namespace rowscan
