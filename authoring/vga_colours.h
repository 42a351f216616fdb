// SPDX-License-Identifier: MIT
// The VGA's 16 text colours, and the nearest of them to any other colour as the eye sees it:
// what ANSI art's 256-colour and 24-bit sequences are shown in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vga_colours {

struct Rgb {
    int red, green, blue;
};

// The 16 colours as the mode set's DAC shows them, in the VGA's order (blue is 1).
constexpr std::array<Rgb, 16> VGA_RGB = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

struct Lab {
    double lightness, a, b;
};

// An sRGB colour in CIELAB (D65).
Lab lab_of(Rgb rgb);
// CIEDE2000, the colour difference the eye sees.
double delta_e_2000(const Lab& one, const Lab& other);

// The nearest by CIEDE2000 of the first `count` VGA colours (8: a background while bit 7
// blinks; 16: otherwise). A tie goes to the lower colour.
std::uint8_t nearest_vga(Rgb rgb, std::size_t count);

// xterm's 256 colours: the 16 of ANSI (as the VGA shows them), a 6x6x6 cube, then 24 greys.
Rgb xterm_256(std::size_t index);

}  // namespace vga_colours
