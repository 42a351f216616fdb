// SPDX-License-Identifier: MIT
// Draws what the VGA puts on screen in mode 03h: 80 columns of text, 400 lines, by default 9x16
// cells in 720x400 pixels; with a font, cell and colours of a program's own, as the character
// generator, the attribute controller and the DAC draw them; rows of any length in memory,
// panned by whole characters and by dots, as the CRTC and the attribute controller show them.
#pragma once

#include <array>
#include <cstdint>

#include "machine/ports.h"

namespace rowscan {

constexpr int SCREEN_WIDTH = 720, SCREEN_HEIGHT = 400;
constexpr int STRETCHED_HEIGHT = 540;  // 720x400 stretched to 4:3, as a monitor shows it

constexpr int TEXT_COLUMNS = 80;
// A picture panned by some dots shows part of an 81st character at its right.
constexpr int PANNED_COLUMNS = TEXT_COLUMNS + 1;
constexpr int CELL_WIDTH = 9;    // dots a character clock (mode 03h's; 8 with SR 01h bit 0)
constexpr int CELL_HEIGHT = 16;  // scanlines a character row (CRTC 09h = 4Fh; any of 1-32)
constexpr int TEXT_MEMORY_BYTES = 32 * 1024;
constexpr int TEXT_MEMORY_CELLS = 16 * 1024;  // the CRTC's display address wraps here
constexpr int FONT_PLANE_BYTES = 64 * 1024;

// What the VGA draws a character's dots with, beside text memory. The defaults are mode 03h's.
struct VgaLook {
    // Plane 2: eight fonts of 256 glyphs, 32 bytes a glyph; null: the VGA's 8x16 font in
    // table 0 (the glyph table), as the mode set loads it.
    const uint8_t* font_plane = nullptr;
    uint8_t character_map = 0x00;        // SR 03h: the tables of attribute bit 3 set and clear
    uint8_t cell_height = CELL_HEIGHT;   // CRTC 09h bits 0-4, plus one
    uint8_t cell_width = CELL_WIDTH;     // 9, or 8 with SR 01h bit 0
    uint8_t mode_control = 0x0C;         // AC 10h: bit 2 line graphics, bit 7 P54S
    uint8_t colour_plane_enable = 0x0F;  // AC 12h
    uint8_t colour_select = 0x00;        // AC 14h
    uint8_t pixel_mask = 0xFF;           // 3C6h
    std::array<uint8_t, 16> palette = {
        MODE_03_PALETTE[0],  MODE_03_PALETTE[1],  MODE_03_PALETTE[2],  MODE_03_PALETTE[3],
        MODE_03_PALETTE[4],  MODE_03_PALETTE[5],  MODE_03_PALETTE[6],  MODE_03_PALETTE[7],
        MODE_03_PALETTE[8],  MODE_03_PALETTE[9],  MODE_03_PALETTE[10], MODE_03_PALETTE[11],
        MODE_03_PALETTE[12], MODE_03_PALETTE[13], MODE_03_PALETTE[14], MODE_03_PALETTE[15]};
    // 256 entries of red, green and blue, 6 bits each; null: the mode set's (the EGA's 64).
    const uint8_t* dac = nullptr;
};

// What the VGA shows in one frame of mode 03h.
struct TextScreen {
    const uint8_t* text_memory;       // 32 KiB at B800:0000; cell i: char at 2i, attribute at 2i+1
    uint16_t start_address = 0;       // CRTC 0Ch/0Dh as latched, in cells (wraps at 16 Ki cells)
    uint8_t preset_row_scan = 0;      // CRTC 08h as latched at frame start; bits 0-4 used
    uint8_t byte_panning = 0;         // CRTC 08h bits 5-6 as latched with the start address: cells
    uint8_t offset = MODE_03_OFFSET;  // CRTC 13h: rows 2 x offset cells apart in memory
    uint8_t pel_panning = MODE_03_PEL_PANNING;  // AC 13h as latched at frame start
    uint8_t cursor_start = 0x0D;                // CRTC 0Ah: bit 5 hides, bits 0-4 first scanline
    uint8_t cursor_end = 0x0E;                  // CRTC 0Bh bits 0-4: last scanline
    uint16_t cursor_location = 0;               // CRTC 0Eh/0Fh, in cells
    uint32_t frame_number = 0;  // for the cursor and attribute blink (machine/ports.h)
    // Attribute Mode Control bit 3: attribute bit 7 blinks the character; off (iCE colours), it
    // is the background's intensity and nothing blinks but the cursor.
    bool blink_enabled = true;
    VgaLook look;
    // The same for every frame of one look, different for any other; 0 for the default look.
    // Drawn scanlines are kept under it.
    uint64_t look_id = 0;
};

// The pixels across a frame's displayed part: 720, or 640 with 8-dot cells; the rest of each
// SCREEN_WIDTH line is black.
int picture_width(const TextScreen& screen);
// The dots the picture is shifted left by, 0-8, from its pel panning and cell width.
int panning_dots(const TextScreen& screen);
// Where text row `row` of a frame begins in text memory, in cells (0 to 16 Ki - 1), and how many
// cells each row shows (80, or 81 when panned by some dots).
unsigned row_first_cell(const TextScreen& screen, int row);
int cells_shown_a_row(const TextScreen& screen);

// Renders one frame into pixels: SCREEN_WIDTH x SCREEN_HEIGHT, rows top first, 0x00RRGGBB.
void render_text_screen(const TextScreen& screen, uint32_t* pixels);

// Everything one scanline's pixels depend on, and nothing else: scanlines with equal keys are
// drawn alike, whichever frame or screen line they come from. Scrolling by scanlines shows the
// same few hundred keys in new places, so a key is what a cache of drawn scanlines looks up.
struct ScanlineKey {
    uint64_t look_id;  // TextScreen::look_id: the font, the cell and the colours
    // The row's characters and attributes as drawn from its first shown cell, bits 4-7 the
    // background: with blink on, a blinking cell in its off phase has its foreground set to its
    // background and bit 7 is cleared everywhere; with blink off, bit 7 stays, the background's
    // intensity. The 81st is shown only when `pan` is not 0, and is zero otherwise.
    uint8_t cells[2 * PANNED_COLUMNS];
    uint8_t scan;           // glyph scanline, 0 to the cell height less one
    uint8_t cursor_column;  // NO_CURSOR unless the cursor covers part of this scanline
    uint8_t cursor_colour;  // 0 without a cursor
    uint8_t pan;            // the dots the scanline is shifted left by, 0-8
    uint8_t unused[2];      // zero, so keys compare as whole words

    static constexpr uint8_t NO_CURSOR = 0xFF;
    bool operator==(const ScanlineKey& other) const;
    uint64_t hash() const;
};

// The key of screen line y (0 to SCREEN_HEIGHT - 1) of a frame.
ScanlineKey scanline_key(const TextScreen& screen, int y);
// The keys of all SCREEN_HEIGHT lines of a frame.
void scanline_keys(const TextScreen& screen, ScanlineKey* keys);
// Draws SCREEN_WIDTH pixels of a scanline, 0x00RRGGBB, with the look of the frame it came from
// (the default look without one).
void render_scanline(const ScanlineKey& key, const VgaLook& look, uint32_t* out);
void render_scanline(const ScanlineKey& key, uint32_t* out);

// The default 16-colour palette as the DAC shows it, 0x00RRGGBB (colour is taken mod 16).
uint32_t vga_palette_rgb(int colour);
// The 16 colours of an attribute's 4-bit foreground or background in a look: the colour plane
// enable, the palette register, the colour select, the pixel mask and the DAC.
void look_palette_rgb(const VgaLook& look, uint32_t* colours);
// A 6-bit DAC value as 8 bits: its bits twice over, the top two repeated at the foot, as DOSBox
// and ansilove widen it (0, 21, 42, 63 give 0, 85, 170, 255, as the VGA's colours are written).
constexpr uint32_t dac_to_8bit(uint8_t six_bit)
{
    return static_cast<uint32_t>(six_bit << 2 | six_bit >> 4);
}

// The 16 scanlines of a character's first 8 dots; bit 7 is the leftmost.
const uint8_t* glyph_rows(uint8_t character);
// The EGA's 64 colours, as the mode set loads them into the DAC's first 64 entries, the rest
// black: 256 entries of red, green, blue.
const uint8_t* default_dac();

}  // namespace rowscan
