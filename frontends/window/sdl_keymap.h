// SPDX-License-Identifier: MIT
// SDL's keys as the key policy's (host/keys): SDL scancodes are the USB HID keyboard usages that
// the policy's host keys are numbered by, so they name physical keys whatever the layout.
#pragma once

#include <cstdint>

#include "host/keys/host_key.h"

namespace rowscan {

// The host key for an SDL_Scancode (none for one outside the keyboard page), and the modifiers
// of an SDL_Keymod. Both take ints so that callers need no SDL header.
keys::HostKey host_key_for_scancode(int sdl_scancode);
uint8_t host_modifiers(unsigned sdl_keymod);

}  // namespace rowscan
