// SPDX-License-Identifier: MIT
// The video BIOS, as far as DOS programs here use it: INT 10h AH=00h, set video mode; AH=10h, the
// palette registers, blink and the DAC; AH=11h, the character generator's fonts. The functions'
// registers are in machine/ports.h and docs/VGA-FONTS-AND-COLOURS.md; the x86 runner passes them.
#pragma once

#include <cstdint>
#include <optional>

namespace emu {

class Vga;

class Bios {
public:
    explicit Bios(Vga& vga) : vga_(vga) {}
    // Mode 03h loads the VGA's registers, its DAC and its 8x16 font, and clears text memory.
    // Other modes are recorded but not modelled: the viewer never asks for one.
    void set_video_mode(uint8_t mode);
    // AX=1003h: bit 0 of BL sets the attribute controller's Mode Control bit 3, as a VGA BIOS
    // does (SeaBIOS takes that bit alone): 0 makes bit 7 a bright background, 1 blinks.
    void set_blink(uint8_t bl);
    // AX=1000h (BL 00h-0Fh a palette register, 11h the overscan), 1002h (16 registers and the
    // overscan), 1007h.
    void set_palette_register(uint8_t reg, uint8_t value);
    void set_all_palette_registers(const uint8_t values[17]);
    uint8_t palette_register(uint8_t reg) const;
    // AX=1010h and 1015h: one DAC entry, 6 bits a colour.
    void set_dac_entry(uint8_t entry, uint8_t red, uint8_t green, uint8_t blue);

    // AX=1100h/1110h: `count` glyphs of `height` bytes from character `first` into font table
    // `table` (BL; bits 0-2). With fit (1110h) the text is fitted to the cell afterwards.
    void load_user_font(uint8_t table, uint16_t first, uint16_t count, uint8_t height,
                        const uint8_t* rows, bool fit);
    enum class RomFont { f8x14, f8x8, f8x16 };
    // AX=1101h/1111h, 1102h/1112h, 1104h/1114h: the whole of a ROM font into table BL.
    void load_rom_font(RomFont font, uint8_t table, bool fit);
    // AX=1103h: BL into the sequencer's character map select.
    void select_character_maps(uint8_t bl);

    // The rows on screen and the cell's height, as the BIOS keeps them (40:84h plus one, 40:85h).
    uint8_t rows() const { return rows_; }
    uint8_t character_height() const { return character_height_; }

    std::optional<uint8_t> last_mode() const { return last_mode_; }
    unsigned mode_sets() const { return mode_sets_; }

    // Most BIOSes (SeaBIOS, Phoenix, AMI) leave 30h in AL after a mode set.
    static constexpr uint8_t AL_AFTER_MODE_SET = 0x30;

private:
    // The cell height into CRTC 09h, the rows the 400 lines hold, and the cursor near the
    // cell's foot (as DOSBox's BIOS leaves them).
    void fit_cell(uint8_t height);

    Vga& vga_;
    std::optional<uint8_t> last_mode_;
    unsigned mode_sets_ = 0;
    uint8_t rows_ = 25;
    uint8_t character_height_ = 16;
};

}  // namespace emu
