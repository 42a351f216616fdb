// SPDX-License-Identifier: MIT
// The host's keys as the emulated keyboard's: SDL scancodes (USB HID keyboard usages, so they
// name physical keys whatever the layout) to scan code set 1.
#pragma once

#include <optional>

#include "emu/keyboard.h"

namespace rowscan {

// The set-1 key for an SDL_Scancode, or nothing for a key the 101/102-key keyboard (and the
// three Windows keys of its 104-key successor) does not have. Takes the scancode as an int so
// that callers need no SDL header.
std::optional<emu::KeyCode> key_for_scancode(int sdl_scancode);

}  // namespace rowscan
