// SPDX-License-Identifier: MIT
// The browser's keys as the key policy's (host/keys): KeyboardEvent.code names the physical key
// whatever the layout, by the W3C's names for the USB HID usages the host keys are numbered by.
#pragma once

#include <string_view>

#include "host/keys/host_key.h"

namespace rowscan {

// The host key for a KeyboardEvent.code ("ArrowDown", "Numpad3", "KeyQ", ...), or none for a
// key the list does not name.
keys::HostKey host_key_for_dom_code(std::string_view code);

}  // namespace rowscan
