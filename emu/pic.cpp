// SPDX-License-Identifier: MIT
#include "emu/pic.h"

#include "emu/bus.h"
#include "machine/ports.h"

namespace emu {

void Pic::attach(Bus& bus)
{
    // Both handlers capture this, so the Pic must not move while mapped.
    bus.map_port(
        PORT_PIC1_MASK, [this] { return mask_; }, [this](uint8_t v) { mask_ = v; });
}

}  // namespace emu
