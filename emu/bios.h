// SPDX-License-Identifier: MIT
// The video BIOS, as far as the viewer uses it: INT 10h AH=00h, set video mode, and AX=1003h,
// blink or bright backgrounds.
#pragma once

#include <cstdint>
#include <optional>

namespace emu {

class Vga;

class Bios {
public:
    explicit Bios(Vga& vga) : vga_(vga) {}
    // Mode 03h loads the VGA's registers and clears text memory. Other modes are recorded but not
    // modelled: the viewer never asks for one.
    void set_video_mode(uint8_t mode);
    // AX=1003h: bit 0 of BL sets the attribute controller's Mode Control bit 3, as a VGA BIOS
    // does (SeaBIOS takes that bit alone): 0 makes bit 7 a bright background, 1 blinks.
    void set_blink(uint8_t bl);
    std::optional<uint8_t> last_mode() const { return last_mode_; }
    unsigned mode_sets() const { return mode_sets_; }

    // Most BIOSes (SeaBIOS, Phoenix, AMI) leave 30h in AL after a mode set.
    static constexpr uint8_t AL_AFTER_MODE_SET = 0x30;

private:
    Vga& vga_;
    std::optional<uint8_t> last_mode_;
    unsigned mode_sets_ = 0;
};

}  // namespace emu
