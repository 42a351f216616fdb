// SPDX-License-Identifier: MIT
// Draws what the VGA puts on screen in mode 03h: 80x25 text, 9x16 cells, 720x400 pixels.
#pragma once

#include <cstdint>

namespace rowscan {

constexpr int SCREEN_WIDTH = 720, SCREEN_HEIGHT = 400;
constexpr int STRETCHED_HEIGHT = 540;  // 720x400 stretched to 4:3, as a monitor shows it

constexpr int TEXT_COLUMNS = 80;
constexpr int CELL_WIDTH = 9;    // dots a character clock
constexpr int CELL_HEIGHT = 16;  // scanlines a character row (CRTC 09h = 4Fh)
constexpr int TEXT_MEMORY_BYTES = 32 * 1024;
constexpr int TEXT_MEMORY_CELLS = 16 * 1024;  // the CRTC's display address wraps here

// What the VGA shows in one frame of mode 03h.
struct TextScreen {
    const uint8_t* text_memory;    // 32 KiB at B800:0000; cell i: char at 2i, attribute at 2i+1
    uint16_t start_address = 0;    // CRTC 0Ch/0Dh, in cells (wraps within the 16 Ki cells)
    uint8_t preset_row_scan = 0;   // CRTC 08h as latched at frame start; bits 0-4 used
    uint8_t cursor_start = 0x0D;   // CRTC 0Ah: bit 5 hides, bits 0-4 first scanline
    uint8_t cursor_end = 0x0E;     // CRTC 0Bh bits 0-4: last scanline
    uint16_t cursor_location = 0;  // CRTC 0Eh/0Fh, in cells
    uint32_t frame_number = 0;     // for the cursor and attribute blink (machine/ports.h)
    // Attribute Mode Control bit 3: attribute bit 7 blinks the character; off (iCE colours), it
    // is the background's intensity and nothing blinks but the cursor.
    bool blink_enabled = true;
};

// Renders one frame into pixels: SCREEN_WIDTH x SCREEN_HEIGHT, rows top first, 0x00RRGGBB.
void render_text_screen(const TextScreen& screen, uint32_t* pixels);

// Everything one scanline's pixels depend on, and nothing else: scanlines with equal keys are
// drawn alike, whichever frame or screen line they come from. Scrolling by scanlines shows the
// same few hundred keys in new places, so a key is what a cache of drawn scanlines looks up.
struct ScanlineKey {
    // The row's 80 characters and attributes as drawn, bits 4-7 the background: with blink on, a
    // blinking cell in its off phase has its foreground set to its background and bit 7 is
    // cleared everywhere; with blink off, bit 7 stays, the background's intensity.
    uint8_t cells[2 * TEXT_COLUMNS];
    uint8_t scan;           // glyph scanline, 0-15
    uint8_t cursor_column;  // NO_CURSOR unless the cursor covers part of this scanline
    uint8_t cursor_colour;  // 0 without a cursor
    uint8_t unused[5];      // zero, so keys compare as whole words

    static constexpr uint8_t NO_CURSOR = 0xFF;
    bool operator==(const ScanlineKey& other) const;
    uint64_t hash() const;
};

// The key of screen line y (0 to SCREEN_HEIGHT - 1) of a frame.
ScanlineKey scanline_key(const TextScreen& screen, int y);
// The keys of all SCREEN_HEIGHT lines of a frame.
void scanline_keys(const TextScreen& screen, ScanlineKey* keys);
// Draws SCREEN_WIDTH pixels of a scanline, 0x00RRGGBB.
void render_scanline(const ScanlineKey& key, uint32_t* out);

// The default 16-colour palette as the DAC shows it, 0x00RRGGBB (colour is taken mod 16).
uint32_t vga_palette_rgb(int colour);

// The 16 scanlines of a character's first 8 dots; bit 7 is the leftmost.
const uint8_t* glyph_rows(uint8_t character);

}  // namespace rowscan
