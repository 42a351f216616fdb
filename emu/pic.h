// SPDX-License-Identifier: MIT
// The primary 8259A, as far as the viewer uses it: the interrupt mask register at port 21h.
// No interrupt is ever raised on this machine, so the mask is only stored and read back.
#pragma once

#include <cstdint>

namespace emu {

class Bus;

class Pic {
public:
    void attach(Bus& bus);
    uint8_t mask() const { return mask_; }

private:
    uint8_t mask_ = 0xB8;  // what a PC BIOS typically leaves: timer, keyboard, cascade, FDC open
};

}  // namespace emu
