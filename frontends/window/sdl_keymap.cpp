// SPDX-License-Identifier: MIT
#include "frontends/window/sdl_keymap.h"

#include <SDL_keyboard.h>
#include <SDL_scancode.h>

namespace rowscan {

using keys::HostKey;

// SDL numbers its scancodes by the USB HID usage page 07h, as the host keys are.
static_assert(SDL_SCANCODE_A == static_cast<int>(HostKey::a));
// These asserts sample the numbering from the letters up to the last modifier, because
// host_key_for_scancode converts by a bare cast: a mismatch here stops the build instead of
// turning one key into another.
static_assert(SDL_SCANCODE_RETURN == static_cast<int>(HostKey::enter));
static_assert(SDL_SCANCODE_NONUSHASH == static_cast<int>(HostKey::non_us_hash));
static_assert(SDL_SCANCODE_F12 == static_cast<int>(HostKey::f12));
static_assert(SDL_SCANCODE_KP_PERIOD == static_cast<int>(HostKey::keypad_period));
static_assert(SDL_SCANCODE_APPLICATION == static_cast<int>(HostKey::application));
static_assert(SDL_SCANCODE_LCTRL == static_cast<int>(HostKey::left_ctrl));
static_assert(SDL_SCANCODE_RGUI == static_cast<int>(HostKey::right_gui));

HostKey host_key_for_scancode(int sdl_scancode)
{
    // The range is tested before the cast, so zero, negative numbers and anything from
    // HOST_KEY_LIMIT up become none.
    if (sdl_scancode <= 0 || sdl_scancode >= static_cast<int>(keys::HOST_KEY_LIMIT))
        return HostKey::none;
    return static_cast<HostKey>(sdl_scancode);
}

uint8_t host_modifiers(unsigned sdl_keymod)
{
    uint8_t modifiers = 0;
    // Each of these SDL masks covers the left and the right key, so either one sets the modifier.
    if (sdl_keymod & KMOD_SHIFT) modifiers |= keys::MOD_SHIFT;
    if (sdl_keymod & KMOD_CTRL) modifiers |= keys::MOD_CTRL;
    if (sdl_keymod & KMOD_ALT) modifiers |= keys::MOD_ALT;
    if (sdl_keymod & KMOD_GUI) modifiers |= keys::MOD_META;
    return modifiers;
}

}  // namespace rowscan
