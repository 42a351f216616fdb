// SPDX-License-Identifier: MIT
// Mode 03h as the VGA draws it. The CRTC walks text memory a character row at a time, the
// row scan counter picks a scanline of each glyph in font RAM, and the attribute controller turns
// the 8 font dots plus a derived 9th into colour numbers, which the palette registers and the DAC
// make colours.
#include "render.h"

#include <algorithm>
#include <array>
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

constexpr int DAC_BYTES = 3 * DAC_ENTRIES;
constexpr int MAX_CELL_HEIGHT = 32;

// The mode set programs the DAC with the EGA's 64 colours; colour 6's palette register, 14h,
// makes it brown, not dark yellow.
constexpr std::array<uint8_t, DAC_BYTES> make_default_dac()
{
    std::array<uint8_t, DAC_BYTES> dac{};
    for (int entry = 0; entry < DAC_ENTRIES; ++entry)
        for (int gun = 0; gun < 3; ++gun) dac[3 * entry + gun] = mode_03_dac(entry, gun);
    return dac;
}
constexpr std::array<uint8_t, DAC_BYTES> DEFAULT_DAC = make_default_dac();

// Font RAM as the mode set leaves it: the glyph table in table 0, the rest clear.
const uint8_t* default_font_plane()
{
    static const std::array<uint8_t, FONT_PLANE_BYTES> plane = [] {
        std::array<uint8_t, FONT_PLANE_BYTES> p{};
        for (int character = 0; character < 256; ++character)
            std::memcpy(&p[static_cast<size_t>(character) * FONT_GLYPH_BYTES],
                        GLYPH_BITS[character], sizeof GLYPH_BITS[character]);
        return p;
    }();
    return plane.data();
}

// Four pixels at once. GCC and Clang lower this to SSE2 on x86-64 (NEON on ARM) without
// intrinsics; the frame is 288,000 pixels, so this is where the time goes.
typedef uint32_t Pixels4 __attribute__((vector_size(16)));

struct Tables {
    uint32_t palette[16];  // the default look's
    // Each glyph byte spread into 8 all-ones / all-zeros dot masks, so a scanline is drawn
    // with and/xor only and no branch per dot.
    alignas(16) uint32_t dot_masks[256][8];
};

constexpr Tables make_tables()
{
    Tables tables{};
    for (int colour = 0; colour < 16; ++colour) {
        const uint8_t* dac = &DEFAULT_DAC[3 * MODE_03_PALETTE[colour]];
        tables.palette[colour] =
            dac_to_8bit(dac[0]) << 16 | dac_to_8bit(dac[1]) << 8 | dac_to_8bit(dac[2]);
    }
    for (int bits = 0; bits < 256; ++bits) {
        for (int dot = 0; dot < 8; ++dot) {
            tables.dot_masks[bits][dot] = (bits & (0x80 >> dot)) ? 0xFFFFFFFFu : 0u;
        }
    }
    return tables;
}

alignas(64) constexpr Tables TABLES = make_tables();

// What a look decides once for every cell it draws.
struct Drawing {
    uint32_t colours[16];    // an attribute's 4-bit colour as 0x00RRGGBB
    const uint8_t* font[2];  // the glyphs of attribute bit 3 clear, set
    bool line_graphics;      // C0h-DFh repeat their 8th dot in the 9th
    bool nine_dots;
    int cell_height;
};

Drawing drawing_of(const VgaLook& look)
{
    Drawing drawing{};
    look_palette_rgb(look, drawing.colours);
    const uint8_t* plane = look.font_plane ? look.font_plane : default_font_plane();
    drawing.font[0] = plane + font_table_offset(character_map_b(look.character_map));
    drawing.font[1] = plane + font_table_offset(character_map_a(look.character_map));
    drawing.line_graphics = (look.mode_control & MODE_CONTROL_LINE_GRAPHICS_BIT) != 0;
    drawing.nine_dots = look.cell_width != 8;
    drawing.cell_height = std::clamp<int>(look.cell_height, 1, MAX_CELL_HEIGHT);
    return drawing;
}

// What one cell of a character row needs for each of its scanlines.
struct Cell {
    Pixels4 background;
    Pixels4 difference;  // foreground ^ background; 0 while a blinking cell is off
    const uint8_t* glyph;
    uint32_t ninth_dot_bit;  // 1 for line graphics: the 9th dot copies bit 0 of the row
};

void load_cells(const Drawing& drawing, const uint8_t* row_cells, Cell* cells)
{
    for (int column = 0; column < TEXT_COLUMNS; ++column) {
        const uint8_t character = row_cells[2 * column];
        const uint8_t attribute = row_cells[2 * column + 1];
        const uint32_t background =
            drawing.colours[(attribute >> ATTRIBUTE_BACKGROUND_SHIFT) & ATTRIBUTE_BACKGROUND_MASK];
        const uint32_t foreground = drawing.colours[attribute & ATTRIBUTE_FOREGROUND_MASK];
        Cell& cell = cells[column];
        cell.background = Pixels4{} + background;
        cell.difference = Pixels4{} + (foreground ^ background);
        cell.glyph = drawing.font[(attribute & ATTRIBUTE_FONT_SELECT_BIT) ? 1 : 0] +
                     static_cast<size_t>(character) * FONT_GLYPH_BYTES;
        cell.ninth_dot_bit = (drawing.line_graphics && character >= LINE_GRAPHICS_FIRST &&
                              character <= LINE_GRAPHICS_LAST)
                                 ? 1u
                                 : 0u;
    }
}

void draw_8_dot_scanline(const Cell* cells, int scan, uint32_t* out)
{
    for (int column = 0; column < TEXT_COLUMNS; ++column, out += 8) {
        const Cell& cell = cells[column];
        const uint8_t bits = cell.glyph[scan];
        Pixels4 left_mask, right_mask;
        std::memcpy(&left_mask, TABLES.dot_masks[bits], sizeof left_mask);
        std::memcpy(&right_mask, TABLES.dot_masks[bits] + 4, sizeof right_mask);
        const Pixels4 left = cell.background ^ (cell.difference & left_mask);
        const Pixels4 right = cell.background ^ (cell.difference & right_mask);
        std::memcpy(out, &left, sizeof left);
        std::memcpy(out + 4, &right, sizeof right);
    }
    // Past the 640 dots the beam shows nothing.
    std::fill_n(out, SCREEN_WIDTH - 8 * TEXT_COLUMNS, 0u);
}

void draw_scanline(const Drawing& drawing, const Cell* cells, int scan, uint32_t* out)
{
    if (!drawing.nine_dots) {
        draw_8_dot_scanline(cells, scan, out);
        return;
    }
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
    int cell_height;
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
    facts.cell_height = std::clamp<int>(screen.look.cell_height, 1, MAX_CELL_HEIGHT);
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
    const int row = (facts.preset + y) / facts.cell_height;
    const int scan = (facts.preset + y) % facts.cell_height;
    row_cells(screen, facts, row, key.cells);
    key.look_id = screen.look_id;
    std::memset(key.unused, 0, sizeof key.unused);
    set_scan(facts, row, scan, key);
}

void draw_cursor(const Drawing& drawing, const ScanlineKey& key, uint32_t* out)
{
    // The cursor covers the cell's 8 glyph dots in its foreground colour.
    if (key.cursor_column == ScanlineKey::NO_CURSOR) return;
    std::fill_n(out + key.cursor_column * (drawing.nine_dots ? CELL_WIDTH : 8), CURSOR_DOTS,
                drawing.colours[key.cursor_colour & 15]);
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
        const int row = (facts.preset + y) / facts.cell_height;
        const int first_scan = (facts.preset + y) % facts.cell_height;
        const int last_scan = std::min(facts.cell_height, first_scan + (SCREEN_HEIGHT - y));
        key_of(screen, facts, y, keys[y]);
        for (int scan = first_scan + 1; scan < last_scan; ++scan) {
            keys[y + scan - first_scan] = keys[y];
            set_scan(facts, row, scan, keys[y + scan - first_scan]);
        }
        y += last_scan - first_scan;
    }
}

void render_scanline(const ScanlineKey& key, const VgaLook& look, uint32_t* out)
{
    const Drawing drawing = drawing_of(look);
    Cell cells[TEXT_COLUMNS];
    load_cells(drawing, key.cells, cells);
    draw_scanline(drawing, cells, key.scan & (MAX_CELL_HEIGHT - 1), out);
    draw_cursor(drawing, key, out);
}

void render_scanline(const ScanlineKey& key, uint32_t* out)
{
    render_scanline(key, VgaLook{}, out);
}

void render_text_screen(const TextScreen& screen, uint32_t* pixels)
{
    const FrameFacts facts = frame_facts(screen);
    const Drawing drawing = drawing_of(screen.look);
    ScanlineKey key;
    Cell cells[TEXT_COLUMNS];
    int y = 0;
    while (y < SCREEN_HEIGHT) {
        // A character row's cells are loaded once for all its scanlines.
        const int row = (facts.preset + y) / facts.cell_height;
        const int first_scan = (facts.preset + y) % facts.cell_height;
        const int last_scan = std::min(facts.cell_height, first_scan + (SCREEN_HEIGHT - y));
        key_of(screen, facts, y, key);
        load_cells(drawing, key.cells, cells);
        for (int scan = first_scan; scan < last_scan; ++scan, ++y) {
            uint32_t* line = pixels + static_cast<long>(y) * SCREEN_WIDTH;
            set_scan(facts, row, scan, key);
            draw_scanline(drawing, cells, scan, line);
            draw_cursor(drawing, key, line);
        }
    }
}

int picture_width(const TextScreen& screen)
{
    return screen.look.cell_width == 8 ? 8 * TEXT_COLUMNS : SCREEN_WIDTH;
}

void look_palette_rgb(const VgaLook& look, uint32_t* colours)
{
    const uint8_t* dac = look.dac ? look.dac : DEFAULT_DAC.data();
    for (int colour = 0; colour < 16; ++colour) {
        // The colour plane enable masks the colour number; its palette register gives 6 bits
        // of a DAC entry, the colour select the top two (and with P54S bits 4-5 as well).
        const uint8_t value = look.palette[colour & look.colour_plane_enable & 15];
        unsigned entry = value & 0x3Fu;
        if (look.mode_control & MODE_CONTROL_P54S_BIT)
            entry = (value & 0x0Fu) | (look.colour_select & 3u) << 4;
        entry |= (look.colour_select & 0x0Cu) << 4;
        entry &= look.pixel_mask;
        const uint8_t* rgb = dac + 3 * entry;
        colours[colour] = dac_to_8bit(rgb[0] & 63) << 16 | dac_to_8bit(rgb[1] & 63) << 8 |
                          dac_to_8bit(rgb[2] & 63);
    }
}

uint32_t vga_palette_rgb(int colour) { return TABLES.palette[colour & 15]; }

const uint8_t* glyph_rows(uint8_t character) { return GLYPH_BITS[character]; }

const uint8_t* default_dac() { return DEFAULT_DAC.data(); }

}  // namespace rowscan
