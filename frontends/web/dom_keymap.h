// SPDX-License-Identifier: MIT
// The browser's keys as the emulated keyboard's: KeyboardEvent.code names the physical key
// whatever the layout (the W3C's names for the USB HID usages), so it maps to scan code set 1
// the way the window maps SDL's scancodes.
#pragma once

#include <optional>
#include <string_view>

#include "emu/keyboard.h"

namespace rowscan {

// The set-1 key for a KeyboardEvent.code ("ArrowDown", "Numpad3", "KeyQ", ...), or nothing for
// a key the 101/102-key keyboard (and the three Windows keys of its 104-key successor) lacks.
std::optional<emu::KeyCode> key_for_dom_code(std::string_view code);

}  // namespace rowscan
