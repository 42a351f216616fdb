// SPDX-License-Identifier: MIT
// Wide rows on the VGA, as the tests expect them: a hand-made .COM that lays text memory out in
// 160-column rows (CRTC 13h = 50h), starts the picture mid-row (0Ch/0Dh), pans it a cell (CRTC
// 08h bits 5-6) and by the dots its AC 13h value gives, waits for two retraces so the frame on
// screen has taken them all, then waits for Esc at port 60h and sets mode 03h again, as a program
// gives the screen back, before it ends. The x86 runner's test and the DOSBox
// test run the same bytes. (DOSBox 0.74 draws no pel panning as a VGA does: at 9 dots it shifts
// the glyphs' 8 dots within cells that stay in place, at 8 dots it ignores it; so the DOSBox test
// runs the program with 08h, no dots, and the x86 runner's test with each.)
//
// And the picture a VGA shows for a text memory and those registers, drawn here dot by dot from
// the ROM font's bits and the mode set's 16 colours, never by the renderer: the reference the
// renderer's pictures are held to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "emu/rom_fonts.h"
#include "emu/vga.h"
#include "host/render/render.h"
#include "host/render/vga_screen.h"

namespace rowscan::testing {

// What the program sets.
constexpr uint8_t PANNING_PROGRAM_OFFSET = 0x50;         // 160 cells a row
constexpr uint16_t PANNING_PROGRAM_START = 2 * 160 + 5;  // row 2, column 5
constexpr uint8_t PANNING_PROGRAM_PRESET = 0x23;         // byte panning 1, preset row scan 3

// The cells it fills all 16 Ki of text memory with: cell i holds character i mod 256 in
// attribute (i mod 256 + i / 256) mod 128 (no blink bit, so the picture holds still).
inline uint8_t panning_program_character(unsigned cell) { return static_cast<uint8_t>(cell); }
inline uint8_t panning_program_attribute(unsigned cell)
{
    return static_cast<uint8_t>(((cell & 0xFF) + (cell >> 8)) & 0x7F);
}

inline std::vector<uint8_t> panning_program(uint8_t pel_panning)
{
    return {
        0xB8, 0x03, 0x00, 0xCD, 0x10,                    // mov ax, 3; int 10h: mode 03h
        0xBA, 0xD4, 0x03,                                // mov dx, 3D4h
        0xB8, 0x0A, 0x20, 0xEF,                          // CRTC 0Ah = 20h: no cursor
        0xB8, 0x13, PANNING_PROGRAM_OFFSET, 0xEF,        // CRTC 13h: the offset
        0xB8, 0x0C, PANNING_PROGRAM_START >> 8, 0xEF,    // CRTC 0Ch: start address high
        0xB8, 0x0D, PANNING_PROGRAM_START & 0xFF, 0xEF,  // CRTC 0Dh: start address low
        0xB8, 0x08, PANNING_PROGRAM_PRESET, 0xEF,        // CRTC 08h
        // text memory: cell BX gets character BL in attribute (BL + BH) & 7Fh
        0xB8, 0x00, 0xB8, 0x8E, 0xC0,  // mov ax, B800h; mov es, ax
        0x31, 0xFF,                    // xor di, di
        0x31, 0xDB,                    // xor bx, bx
        0xB9, 0x00, 0x40,              // mov cx, 4000h
        0x88, 0xD8,                    // fill: mov al, bl
        0x88, 0xDC,                    // mov ah, bl
        0x00, 0xFC,                    // add ah, bh
        0x80, 0xE4, 0x7F,              // and ah, 7Fh
        0xAB,                          // stosw
        0x43,                          // inc bx
        0xE2, 0xF3,                    // loop fill
        // AC 13h: a read of 3DAh puts the flip-flop to index; index 13h with bit 5 kept set
        0xBA, 0xDA, 0x03, 0xEC,              // mov dx, 3DAh; in al, dx
        0xBA, 0xC0, 0x03,                    // mov dx, 3C0h
        0xB0, 0x33, 0xEE,                    // mov al, 33h; out dx, al
        0xB0, pel_panning, 0xEE,             // mov al, pel panning; out dx, al
        0xBA, 0xDA, 0x03,                    // mov dx, 3DAh
        0xB1, 0x02,                          // mov cl, 2: two retraces
        0xEC, 0xA8, 0x08, 0x75, 0xFB,        // out: in al, dx; test al, 8; jnz out
        0xEC, 0xA8, 0x08, 0x74, 0xFB,        // in: in al, dx; test al, 8; jz in
        0xFE, 0xC9, 0x75, 0xF2,              // dec cl; jnz out
        0xE4, 0x60, 0x3C, 0x01, 0x75, 0xFA,  // wait: in al, 60h; cmp al, 1; jne
        0xB8, 0x03, 0x00, 0xCD, 0x10,        // mov ax, 3; int 10h: 80 columns
        0xB8, 0x00, 0x4C, 0xCD, 0x21,        // mov ax, 4C00h; int 21h
    };
}

// What the CRTC and the attribute controller were set to, for the expected picture.
struct PanningPicture {
    const uint8_t* text_memory = nullptr;  // 32 KiB, cell i at 2i and 2i + 1
    unsigned first_cell = 0;               // the start address plus the byte panning
    unsigned stride = 80;                  // cells from a row to the next in memory
    int preset = 0;                        // scanlines of the first row scrolled off
    int pan_dots = 0;                      // the picture shifted left by
    bool nine_dots = true;                 // 720 dots across, else 640 and black beyond
    long cursor_cell = -1;                 // -1: none; else on scanlines 13 and 14 of it
};

// The mode set's 16 colours through its palette registers and DAC.
constexpr uint32_t MODE_03_COLOURS[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The 720x400 picture, dot by dot: which cell of memory each dot of the screen is, and which dot
// of its glyph; the 9th dot copies the 8th for C0h-DFh.
inline std::vector<uint32_t> expected_picture(const PanningPicture& p)
{
    constexpr int WIDTH = 720, HEIGHT = 400, ROW_LINES = 16, CELLS = 16 * 1024;
    const int cell_dots = p.nine_dots ? 9 : 8;
    std::vector<uint32_t> pixels(static_cast<size_t>(WIDTH) * HEIGHT, 0);
    for (int y = 0; y < HEIGHT; ++y) {
        const int row = (p.preset + y) / ROW_LINES, scan = (p.preset + y) % ROW_LINES;
        for (int x = 0; x < (p.nine_dots ? WIDTH : 640); ++x) {
            const int along = x + p.pan_dots;
            const unsigned cell = (p.first_cell + static_cast<unsigned>(row) * p.stride +
                                   static_cast<unsigned>(along / cell_dots)) %
                                  CELLS;
            const int dot = along % cell_dots;
            const uint8_t character = p.text_memory[2 * cell];
            const uint8_t attribute = p.text_memory[2 * cell + 1];
            const uint8_t bits = emu::ROM_FONT_8X16[character][scan];
            bool lit = dot < 8 ? (bits >> (7 - dot) & 1) != 0
                               : character >= 0xC0 && character <= 0xDF && (bits & 1) != 0;
            if (static_cast<long>(cell) == p.cursor_cell && dot < 8 && (scan == 13 || scan == 14))
                lit = true;
            pixels[static_cast<size_t>(y) * WIDTH + static_cast<size_t>(x)] =
                MODE_03_COLOURS[lit ? attribute & 0x0F : attribute >> 4 & 0x07];
        }
    }
    return pixels;
}

// The picture the program leaves, as a VGA shows it, its pel panning `pan_dots` dots.
inline std::vector<uint32_t> panning_program_picture(int pan_dots)
{
    static std::vector<uint8_t> memory = [] {
        std::vector<uint8_t> m(32 * 1024);
        for (unsigned cell = 0; cell < 16 * 1024; ++cell) {
            m[2 * cell] = panning_program_character(cell);
            m[2 * cell + 1] = panning_program_attribute(cell);
        }
        return m;
    }();
    PanningPicture p;
    p.text_memory = memory.data();
    p.first_cell = PANNING_PROGRAM_START + (PANNING_PROGRAM_PRESET >> 5 & 3);
    p.stride = 160;
    p.preset = PANNING_PROGRAM_PRESET & 0x1F;
    p.pan_dots = pan_dots;
    return expected_picture(p);
}

// The frame each retrace start completes, drawn by the renderer: after the program's run, the
// picture it waited for Esc on, before its mode set gave the screen back.
class LastFramePicture : public emu::RetraceListener {
public:
    void on_retrace_start(emu::Vga& vga) override
    {
        render_text_screen(text_screen_of(vga), pixels.data());
        ++frames;
    }
    std::vector<uint32_t> pixels =
        std::vector<uint32_t>(static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
    int frames = 0;
};

}  // namespace rowscan::testing
