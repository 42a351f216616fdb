// SPDX-License-Identifier: MIT
// A hand-made .COM that changes the VGA's look as DOS programs do, each way once: a glyph for
// 'A' through INT 10h AX=1100h, one for 'B' written into plane 2 by hand, DAC entry 01h through
// AX=1010h, entry 3Eh at 3C8h/3C9h, palette register 4 at 3C0h; then 'A', 'B' and 'C' in colours
// 1, 14 and 4, the cursor off, and it waits for Esc at port 60h before it ends. The x86 runner's
// test and the DOSBox test run the same bytes (and those of the second program below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace rowscan::testing {

// The glyphs and colours it loads, for the tests to look for.
constexpr uint8_t FONT_PROGRAM_GLYPH_A[16] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55,
                                              0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xFF, 0x81};
constexpr uint8_t FONT_PROGRAM_GLYPH_B[16] = {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F,
                                              0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F};
constexpr uint8_t FONT_PROGRAM_DAC_01[3] = {63, 32, 0};   // orange: colour 1
constexpr uint8_t FONT_PROGRAM_DAC_3E[3] = {10, 20, 63};  // colour 14, and 4 through its register

inline std::vector<uint8_t> font_and_palette_program()
{
    std::vector<uint8_t> code = {
        0xB8, 0x03, 0x00, 0xCD, 0x10,              // mov ax, 3; int 10h: mode 03h
        0xBA, 0xD4, 0x03, 0xB8, 0x0A, 0x20, 0xEF,  // CRTC 0Ah = 20h: no cursor to blink
        // AX=1100h: CX=1 glyph of BH=16 bytes at ES:BP for DX=41h, into table BL=0
        0xB8, 0x00, 0x11,  // mov ax, 1100h
        0xBD, 0x00, 0x00,  // mov bp, glyph A (patched below)
        0xB9, 0x01, 0x00,  // mov cx, 1
        0xBA, 0x41, 0x00,  // mov dx, 41h
        0xBB, 0x00, 0x10,  // mov bx, 1000h
        0xCD, 0x10,        // int 10h
        // Plane 2 at A000:0000: SR 02h = 04h, SR 04h = 07h, GC 04h = 02h, 05h = 00h, 06h = 04h
        0xBA, 0xC4, 0x03, 0xB8, 0x02, 0x04, 0xEF, 0xB8, 0x04, 0x07, 0xEF,  // 3C4h
        0xBA, 0xCE, 0x03, 0xB8, 0x04, 0x02, 0xEF, 0xB8, 0x05, 0x00, 0xEF,  // 3CEh
        0xB8, 0x06, 0x04, 0xEF,                                            //
        0xB8, 0x00, 0xA0, 0x8E, 0xC0,  // mov ax, A000h; mov es, ax
        0xBE, 0x00, 0x00,              // mov si, glyph B (patched below)
        0xBF, 0x40, 0x08,              // mov di, 42h * 32
        0xB9, 0x10, 0x00,              // mov cx, 16
        0xF3, 0xA4,                    // rep movsb
        // ... and text mode's values back
        0xBA, 0xC4, 0x03, 0xB8, 0x02, 0x03, 0xEF, 0xB8, 0x04, 0x03, 0xEF,  // 3C4h
        0xBA, 0xCE, 0x03, 0xB8, 0x04, 0x00, 0xEF, 0xB8, 0x05, 0x10, 0xEF,  // 3CEh
        0xB8, 0x06, 0x0E, 0xEF,                                            //
        // AX=1010h: DAC entry BX=1 to DH, CH, CL
        0xB8, 0x10, 0x10, 0xBB, 0x01, 0x00,  // mov ax, 1010h; mov bx, 1
        0xB6, FONT_PROGRAM_DAC_01[0], 0xB5, FONT_PROGRAM_DAC_01[1], 0xB1, FONT_PROGRAM_DAC_01[2],
        0xCD, 0x10,  // int 10h
        // DAC entry 3Eh at the ports
        0xBA, 0xC8, 0x03, 0xB0, 0x3E, 0xEE,  // mov dx, 3C8h; mov al, 3Eh; out dx, al
        0x42,                                // inc dx: 3C9h
        0xB0, FONT_PROGRAM_DAC_3E[0], 0xEE, 0xB0, FONT_PROGRAM_DAC_3E[1], 0xEE,  //
        0xB0, FONT_PROGRAM_DAC_3E[2], 0xEE,                                      //
        // Palette register 4 to 3Eh: 3DAh resets the flip-flop, index 04h, data, then 20h
        0xBA, 0xDA, 0x03, 0xEC,              // mov dx, 3DAh; in al, dx
        0xBA, 0xC0, 0x03,                    // mov dx, 3C0h
        0xB0, 0x04, 0xEE, 0xB0, 0x3E, 0xEE,  // index 4, 3Eh
        0xB0, 0x20, 0xEE,                    // the palette back on screen
        // 'A', 'B', 'C' at row 0, columns 1-3
        0xB8, 0x00, 0xB8, 0x8E, 0xC0,              // mov ax, B800h; mov es, ax
        0x26, 0xC7, 0x06, 0x02, 0x00, 0x41, 0x01,  // mov word es:[2], 0141h
        0x26, 0xC7, 0x06, 0x04, 0x00, 0x42, 0x0E,  // mov word es:[4], 0E42h
        0x26, 0xC7, 0x06, 0x06, 0x00, 0x43, 0x04,  // mov word es:[6], 0443h
        0xE4, 0x60, 0x3C, 0x01, 0x75, 0xFA,        // wait: in al, 60h; cmp al, 1; jne wait
        0xB8, 0x00, 0x4C, 0xCD, 0x21,              // mov ax, 4C00h; int 21h
    };
    constexpr uint16_t LOAD_OFFSET = 0x100;
    // The immediate of the mov at `at`, which must be that instruction.
    const auto patch = [&code](size_t at, uint8_t opcode, size_t target) {
        if (code[at - 1] != opcode) throw std::logic_error("the program's code has moved");
        const size_t address = LOAD_OFFSET + target;
        code[at] = static_cast<uint8_t>(address);
        code[at + 1] = static_cast<uint8_t>(address >> 8);
    };
    const size_t glyph_a = code.size();
    code.insert(code.end(), FONT_PROGRAM_GLYPH_A, FONT_PROGRAM_GLYPH_A + 16);
    const size_t glyph_b = code.size();
    code.insert(code.end(), FONT_PROGRAM_GLYPH_B, FONT_PROGRAM_GLYPH_B + 16);
    patch(16, 0xBD, glyph_a);  // mov bp
    patch(61, 0xBE, glyph_b);  // mov si
    return code;
}

// A second program, of two fonts: AX=1112h (the ROM's 8x8 in table 0, fitted: 8-line cells and
// 50 rows), AX=1100h (glyph B of the first program for 'H' in table 1, the cell kept), AX=1103h
// BL=04h (attribute bit 3 set picks table 1); then 'H' in colour 7 and 'H' in 15 at row 0, a full
// block at row 1, 'Z' in 6 at the foot of row 49, column 79; the cursor off, and it waits for
// Esc. (Table 1 is reached through AX=1100h, not AX=1104h BL=1: DOSBox 0.74 loads its ROM fonts
// into table 0 whatever BL says.)
inline std::vector<uint8_t> two_fonts_program()
{
    std::vector<uint8_t> code = {
        0xB8, 0x03, 0x00, 0xCD, 0x10,              // mov ax, 3; int 10h: mode 03h
        0xB8, 0x12, 0x11, 0xB3, 0x00, 0xCD, 0x10,  // mov ax, 1112h; mov bl, 0; int 10h
        0xB8, 0x00, 0x11,                          // mov ax, 1100h
        0xBD, 0x00, 0x00,                          // mov bp, the glyph (patched below)
        0xB9, 0x01, 0x00, 0xBA, 0x48, 0x00,        // mov cx, 1; mov dx, 'H'
        0xBB, 0x01, 0x10, 0xCD, 0x10,              // mov bx, 1001h; int 10h
        0xB8, 0x03, 0x11, 0xB3, 0x04, 0xCD, 0x10,  // mov ax, 1103h; mov bl, 4; int 10h
        0xBA, 0xD4, 0x03, 0xB8, 0x0A, 0x20, 0xEF,  // CRTC 0Ah = 20h: no cursor (1112h set one)
        0xB8, 0x00, 0xB8, 0x8E, 0xC0,              // mov ax, B800h; mov es, ax
        0x26, 0xC7, 0x06, 0x00, 0x00, 0x48, 0x07,  // mov word es:[0], 0748h
        0x26, 0xC7, 0x06, 0x02, 0x00, 0x48, 0x0F,  // mov word es:[2], 0F48h
        0x26, 0xC7, 0x06, 0xA0, 0x00, 0xDB, 0x07,  // mov word es:[160], 07DBh
        0x26, 0xC7, 0x06, 0x3E, 0x1F, 0x5A, 0x06,  // mov word es:[1F3Eh], 065Ah
        0xE4, 0x60, 0x3C, 0x01, 0x75, 0xFA,        // wait: in al, 60h; cmp al, 1; jne wait
        0xB8, 0x00, 0x4C, 0xCD, 0x21,              // mov ax, 4C00h; int 21h
    };
    const size_t glyph = code.size();
    code.insert(code.end(), FONT_PROGRAM_GLYPH_B, FONT_PROGRAM_GLYPH_B + 16);
    if (code[15] != 0xBD) throw std::logic_error("the program's code has moved");
    code[16] = static_cast<uint8_t>(0x100 + glyph);
    code[17] = static_cast<uint8_t>((0x100 + glyph) >> 8);
    return code;
}

}  // namespace rowscan::testing
