// SPDX-License-Identifier: MIT
// Mode 03h as the VGA draws it. The CRTC walks text memory a character row at a time, the
// row scan counter picks a scanline of each glyph, and the attribute controller turns the
// 8 font dots plus a derived 9th into palette colours.
#include "render.h"

#include <algorithm>
#include <cstring>

#include "glyph_table.h"
#include "machine/ports.h"

namespace rowscan {
namespace {

constexpr uint8_t ATTRIBUTE_FOREGROUND_MASK = 0x0F;
// With blink on, bit 7 blinks and the background is 0-7; with blink off (iCE colours) bit 7 is
// the background's intensity, 8-15. A scanline key holds its cells with the blink resolved, bit 7
// cleared, so there the background is always bits 4-7.
constexpr uint8_t ATTRIBUTE_BLINKING_BACKGROUND_MASK = 0x07;
constexpr uint8_t ATTRIBUTE_BACKGROUND_MASK = 0x0F;
constexpr int ATTRIBUTE_BACKGROUND_SHIFT = 4;

constexpr uint8_t SCANLINE_FIELD_MASK = 0x1F;  // CRTC 08h, 0Ah, 0Bh bits 0-4

constexpr int CURSOR_DOTS = 8;  // the 9th dot keeps the background

constexpr uint8_t LINE_GRAPHICS_FIRST = 0xC0;  // these repeat their 8th dot in the 9th
constexpr uint8_t LINE_GRAPHICS_LAST = 0xDF;

struct Dac {
    uint8_t red, green, blue;  // 6 bits a gun
};

// The mode set programs the DAC with the EGA-compatible colours; colour 6 is brown, not
// dark yellow (its green is halved).
constexpr Dac DEFAULT_DAC[16] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

constexpr uint32_t dac_to_8bit(uint8_t six_bit) { return (six_bit * 255u + 31u) / 63u; }

// Four pixels at once. GCC and Clang lower this to SSE2 on x86-64 (NEON on ARM) without
// intrinsics; the frame is 288,000 pixels, so this is where the time goes.
typedef uint32_t Pixels4 __attribute__((vector_size(16)));

struct Tables {
    uint32_t palette[16];
    // Each glyph byte spread into 8 all-ones / all-zeros dot masks, so a scanline is drawn
    // with and/xor only and no branch per dot.
    alignas(16) uint32_t dot_masks[256][8];
};

constexpr Tables make_tables()
{
    Tables tables{};
    for (int colour = 0; colour < 16; ++colour) {
        const Dac& dac = DEFAULT_DAC[colour];
        tables.palette[colour] =
            dac_to_8bit(dac.red) << 16 | dac_to_8bit(dac.green) << 8 | dac_to_8bit(dac.blue);
    }
    for (int bits = 0; bits < 256; ++bits) {
        for (int dot = 0; dot < 8; ++dot) {
            tables.dot_masks[bits][dot] = (bits & (0x80 >> dot)) ? 0xFFFFFFFFu : 0u;
        }
    }
    return tables;
}

alignas(64) constexpr Tables TABLES = make_tables();

// What one cell of a character row needs for each of its scanlines.
struct Cell {
    Pixels4 background;
    Pixels4 difference;  // foreground ^ background; 0 while a blinking cell is off
    const uint8_t* glyph;
    uint32_t ninth_dot_bit;  // 1 for line graphics: the 9th dot copies bit 0 of the row
};

void load_cells(const uint8_t* row_cells, Cell* cells)
{
    for (int column = 0; column < TEXT_COLUMNS; ++column) {
        const uint8_t character = row_cells[2 * column];
        const uint8_t attribute = row_cells[2 * column + 1];
        const uint32_t background =
            TABLES.palette[(attribute >> ATTRIBUTE_BACKGROUND_SHIFT) & ATTRIBUTE_BACKGROUND_MASK];
        const uint32_t foreground = TABLES.palette[attribute & ATTRIBUTE_FOREGROUND_MASK];
        Cell& cell = cells[column];
        cell.background = Pixels4{} + background;
        cell.difference = Pixels4{} + (foreground ^ background);
        cell.glyph = GLYPH_BITS[character];
        cell.ninth_dot_bit =
            (character >= LINE_GRAPHICS_FIRST && character <= LINE_GRAPHICS_LAST) ? 1u : 0u;
    }
}

void draw_scanline(const Cell* cells, int scan, uint32_t* out)
{
    for (int column = 0; column < TEXT_COLUMNS; ++column, out += CELL_WIDTH) {
        const Cell& cell = cells[column];
        const uint8_t bits = cell.glyph[scan];
        Pixels4 left_mask, right_mask;
        std::memcpy(&left_mask, TABLES.dot_masks[bits], sizeof left_mask);
        std::memcpy(&right_mask, TABLES.dot_masks[bits] + 4, sizeof right_mask);
        const Pixels4 left = cell.background ^ (cell.difference & left_mask);
        const Pixels4 right = cell.background ^ (cell.difference & right_mask);
        std::memcpy(out, &left, sizeof left);  // cells are 36 bytes apart: unaligned stores
        std::memcpy(out + 4, &right, sizeof right);
        out[8] = cell.background[0] ^ (cell.difference[0] & (0u - (bits & cell.ninth_dot_bit)));
    }
}

// What a frame decides once for all its scanlines.
struct FrameFacts {
    int preset;
    bool blink_enabled;  // Mode Control bit 3
    bool blink_on;       // the blink phase that shows blinking characters
    int cursor_row;      // -1: no cursor this frame
    int cursor_column, cursor_first, cursor_last;
    uint8_t cursor_colour;
};

FrameFacts frame_facts(const TextScreen& screen)
{
    FrameFacts facts{};
    facts.preset = screen.preset_row_scan & SCANLINE_FIELD_MASK;
    facts.blink_enabled = screen.blink_enabled;
    facts.blink_on = (screen.frame_number / ATTRIBUTE_BLINK_FRAMES) % 2 == 0;
    // The CRTC compares its address counter with the cursor location; find which row and
    // column of this frame that lands on, if any.
    const bool cursor_shown = !(screen.cursor_start & CURSOR_DISABLE_BIT) &&
                              (screen.frame_number / CURSOR_BLINK_FRAMES) % 2 == 0;
    facts.cursor_first = screen.cursor_start & SCANLINE_FIELD_MASK;
    facts.cursor_last = screen.cursor_end & SCANLINE_FIELD_MASK;
    const unsigned cursor_offset =
        (static_cast<unsigned>(screen.cursor_location) - screen.start_address) % TEXT_MEMORY_CELLS;
    facts.cursor_row = cursor_shown ? static_cast<int>(cursor_offset / TEXT_COLUMNS) : -1;
    facts.cursor_column = static_cast<int>(cursor_offset % TEXT_COLUMNS);
    // The cursor takes the foreground of the cell it is on, blinking or not.
    const unsigned address = screen.cursor_location % TEXT_MEMORY_CELLS;
    facts.cursor_colour = screen.text_memory[2 * address + 1] & ATTRIBUTE_FOREGROUND_MASK;
    return facts;
}

// Fills in the cells of text row `row`, as drawn.
void row_cells(const TextScreen& screen, const FrameFacts& facts, int row, uint8_t* cells)
{
    const unsigned first_cell = screen.start_address + static_cast<unsigned>(row) * TEXT_COLUMNS;
    for (int column = 0; column < TEXT_COLUMNS; ++column) {
        const unsigned address = (first_cell + column) % TEXT_MEMORY_CELLS;
        const uint8_t character = screen.text_memory[2 * address];
        uint8_t attribute = screen.text_memory[2 * address + 1];
        if (facts.blink_enabled) {
            if ((attribute & ATTRIBUTE_BLINK_BIT) && !facts.blink_on) {
                const uint8_t background =
                    (attribute >> ATTRIBUTE_BACKGROUND_SHIFT) & ATTRIBUTE_BLINKING_BACKGROUND_MASK;
                attribute = static_cast<uint8_t>((attribute & 0xF0) | background);
            }
            attribute &= static_cast<uint8_t>(~ATTRIBUTE_BLINK_BIT);
        }
        cells[2 * column] = character;
        cells[2 * column + 1] = attribute;
    }
}

// The scanline and the part of the cursor on it, for a key already holding row `row`.
void set_scan(const FrameFacts& facts, int row, int scan, ScanlineKey& key)
{
    key.scan = static_cast<uint8_t>(scan);
    const bool cursor_here =
        row == facts.cursor_row && scan >= facts.cursor_first && scan <= facts.cursor_last;
    key.cursor_column =
        cursor_here ? static_cast<uint8_t>(facts.cursor_column) : ScanlineKey::NO_CURSOR;
    key.cursor_colour = cursor_here ? facts.cursor_colour : 0;
}

void key_of(const TextScreen& screen, const FrameFacts& facts, int y, ScanlineKey& key)
{
    const int row = (facts.preset + y) / CELL_HEIGHT;
    const int scan = (facts.preset + y) % CELL_HEIGHT;
    row_cells(screen, facts, row, key.cells);
    std::memset(key.unused, 0, sizeof key.unused);
    set_scan(facts, row, scan, key);
}

void draw_cursor(const ScanlineKey& key, uint32_t* out)
{
    // The cursor covers the cell's 8 glyph dots in its foreground colour.
    if (key.cursor_column == ScanlineKey::NO_CURSOR) return;
    std::fill_n(out + key.cursor_column * CELL_WIDTH, CURSOR_DOTS,
                TABLES.palette[key.cursor_colour & 15]);
}

}  // namespace

bool ScanlineKey::operator==(const ScanlineKey& other) const
{
    return std::memcmp(this, &other, sizeof *this) == 0;
}

uint64_t ScanlineKey::hash() const
{
    static_assert(sizeof(ScanlineKey) % sizeof(uint64_t) == 0, "keys hash as whole words");
    uint64_t hash = 0x9E3779B97F4A7C15u;
    const auto* bytes = reinterpret_cast<const unsigned char*>(this);
    for (size_t i = 0; i < sizeof *this; i += sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDu;
        hash ^= hash >> 29;
    }
    return hash;
}

ScanlineKey scanline_key(const TextScreen& screen, int y)
{
    ScanlineKey key;
    key_of(screen, frame_facts(screen), y, key);
    return key;
}

void scanline_keys(const TextScreen& screen, ScanlineKey* keys)
{
    const FrameFacts facts = frame_facts(screen);
    int y = 0;
    while (y < SCREEN_HEIGHT) {
        // A character row's cells are read once for all its scanlines.
        const int row = (facts.preset + y) / CELL_HEIGHT;
        const int first_scan = (facts.preset + y) % CELL_HEIGHT;
        const int last_scan = std::min(CELL_HEIGHT, first_scan + (SCREEN_HEIGHT - y));
        key_of(screen, facts, y, keys[y]);
        for (int scan = first_scan + 1; scan < last_scan; ++scan) {
            keys[y + scan - first_scan] = keys[y];
            set_scan(facts, row, scan, keys[y + scan - first_scan]);
        }
        y += last_scan - first_scan;
    }
}

void render_scanline(const ScanlineKey& key, uint32_t* out)
{
    Cell cells[TEXT_COLUMNS];
    load_cells(key.cells, cells);
    draw_scanline(cells, key.scan, out);
    draw_cursor(key, out);
}

void render_text_screen(const TextScreen& screen, uint32_t* pixels)
{
    const FrameFacts facts = frame_facts(screen);
    ScanlineKey key;
    Cell cells[TEXT_COLUMNS];
    int y = 0;
    while (y < SCREEN_HEIGHT) {
        // A character row's cells are loaded once for all its scanlines.
        const int row = (facts.preset + y) / CELL_HEIGHT;
        const int first_scan = (facts.preset + y) % CELL_HEIGHT;
        const int last_scan = std::min(CELL_HEIGHT, first_scan + (SCREEN_HEIGHT - y));
        key_of(screen, facts, y, key);
        load_cells(key.cells, cells);
        for (int scan = first_scan; scan < last_scan; ++scan, ++y) {
            uint32_t* line = pixels + static_cast<long>(y) * SCREEN_WIDTH;
            set_scan(facts, row, scan, key);
            draw_scanline(cells, scan, line);
            draw_cursor(key, line);
        }
    }
}

uint32_t vga_palette_rgb(int colour) { return TABLES.palette[colour & 15]; }

const uint8_t* glyph_rows(uint8_t character) { return GLYPH_BITS[character]; }

}  // namespace rowscan
