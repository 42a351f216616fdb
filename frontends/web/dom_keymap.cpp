// SPDX-License-Identifier: MIT
#include "frontends/web/dom_keymap.h"

namespace rowscan {

namespace {

using emu::EXTENDED_KEY;
using emu::KeyCode;

struct Mapping {
    std::string_view code;
    KeyCode key;
};

// Row by row as set 1 numbers them; the 101-key keyboard's grey keys reuse their keypad twin's
// code behind E0h. The keypad has no prefix: with NumLock off its 8, 2, 9, 3 are the cursor keys
// the viewer was written for.
// clang-format off
constexpr Mapping KEYMAP[] = {
    {"Escape", 0x01},
    {"Digit1", 0x02}, {"Digit2", 0x03}, {"Digit3", 0x04}, {"Digit4", 0x05}, {"Digit5", 0x06},
    {"Digit6", 0x07}, {"Digit7", 0x08}, {"Digit8", 0x09}, {"Digit9", 0x0A}, {"Digit0", 0x0B},
    {"Minus", 0x0C}, {"Equal", 0x0D}, {"Backspace", 0x0E},
    {"Tab", 0x0F},
    {"KeyQ", 0x10}, {"KeyW", 0x11}, {"KeyE", 0x12}, {"KeyR", 0x13}, {"KeyT", 0x14},
    {"KeyY", 0x15}, {"KeyU", 0x16}, {"KeyI", 0x17}, {"KeyO", 0x18}, {"KeyP", 0x19},
    {"BracketLeft", 0x1A}, {"BracketRight", 0x1B}, {"Enter", 0x1C},
    {"ControlLeft", 0x1D},
    {"KeyA", 0x1E}, {"KeyS", 0x1F}, {"KeyD", 0x20}, {"KeyF", 0x21}, {"KeyG", 0x22},
    {"KeyH", 0x23}, {"KeyJ", 0x24}, {"KeyK", 0x25}, {"KeyL", 0x26},
    {"Semicolon", 0x27}, {"Quote", 0x28}, {"Backquote", 0x29},
    {"ShiftLeft", 0x2A},
    // US \| and ISO #~ are one key; browsers call both Backslash.
    {"Backslash", 0x2B},
    {"KeyZ", 0x2C}, {"KeyX", 0x2D}, {"KeyC", 0x2E}, {"KeyV", 0x2F}, {"KeyB", 0x30},
    {"KeyN", 0x31}, {"KeyM", 0x32}, {"Comma", 0x33}, {"Period", 0x34}, {"Slash", 0x35},
    {"ShiftRight", 0x36},
    {"NumpadMultiply", 0x37},
    {"AltLeft", 0x38},
    {"Space", 0x39},
    {"CapsLock", 0x3A},
    {"F1", 0x3B}, {"F2", 0x3C}, {"F3", 0x3D}, {"F4", 0x3E}, {"F5", 0x3F},
    {"F6", 0x40}, {"F7", 0x41}, {"F8", 0x42}, {"F9", 0x43}, {"F10", 0x44},
    {"NumLock", 0x45},
    {"ScrollLock", 0x46},
    {"Numpad7", 0x47}, {"Numpad8", 0x48}, {"Numpad9", 0x49}, {"NumpadSubtract", 0x4A},
    {"Numpad4", 0x4B}, {"Numpad5", 0x4C}, {"Numpad6", 0x4D}, {"NumpadAdd", 0x4E},
    {"Numpad1", 0x4F}, {"Numpad2", 0x50}, {"Numpad3", 0x51},
    {"Numpad0", 0x52}, {"NumpadDecimal", 0x53},
    {"IntlBackslash", 0x56},  // the 102nd key, between left Shift and Z
    {"F11", 0x57}, {"F12", 0x58},

    // The grey keys.
    {"NumpadEnter", EXTENDED_KEY | 0x1C},
    {"ControlRight", EXTENDED_KEY | 0x1D},
    {"NumpadDivide", EXTENDED_KEY | 0x35},
    {"AltRight", EXTENDED_KEY | 0x38},
    {"Home", EXTENDED_KEY | 0x47},
    {"ArrowUp", EXTENDED_KEY | 0x48},
    {"PageUp", EXTENDED_KEY | 0x49},
    {"ArrowLeft", EXTENDED_KEY | 0x4B},
    {"ArrowRight", EXTENDED_KEY | 0x4D},
    {"End", EXTENDED_KEY | 0x4F},
    {"ArrowDown", EXTENDED_KEY | 0x50},
    {"PageDown", EXTENDED_KEY | 0x51},
    {"Insert", EXTENDED_KEY | 0x52},
    {"Delete", EXTENDED_KEY | 0x53},
    {"PrintScreen", emu::KEY_PRINT_SCREEN},
    {"Pause", emu::KEY_PAUSE},
    // The 104-key keyboard's additions; older browsers call the Windows keys OS.
    {"MetaLeft", EXTENDED_KEY | 0x5B}, {"OSLeft", EXTENDED_KEY | 0x5B},
    {"MetaRight", EXTENDED_KEY | 0x5C}, {"OSRight", EXTENDED_KEY | 0x5C},
    {"ContextMenu", EXTENDED_KEY | 0x5D},
};
// clang-format on

}  // namespace

std::optional<emu::KeyCode> key_for_dom_code(std::string_view code)
{
    // A key event a frame at most: a scan of a hundred short names costs nothing.
    for (const Mapping& m : KEYMAP) {
        if (m.code == code) return m.key;
    }
    return std::nullopt;
}

}  // namespace rowscan
