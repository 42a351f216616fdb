// SPDX-License-Identifier: MIT
// Mode 03h as the VGA draws it. The CRTC walks text memory a character row at a time, the
// row scan counter picks a scanline of each glyph in font RAM, and the attribute controller turns
// the 8 font dots plus a derived 9th into colour numbers, which the palette registers and the DAC
// make colours. Each row starts its Offset register's length after the one above, byte panning's
// cells further on, and the attribute controller drops the pel panning's first dots of each
// scanline, so a panned scanline ends in part of an 81st character.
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

constexpr uint8_t SCANLINE_FIELD_MASK = 0x1F;  // CRTC 0Ah, 0Bh bits 0-4
constexpr int MAX_PAN_DOTS = CELL_WIDTH - 1;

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

void load_cells(const Drawing& drawing, const uint8_t* row_cells, int count, Cell* cells)
{
    for (int column = 0; column < count; ++column) {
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

template <int COLUMNS>
void draw_8_dot_cells(const Cell* cells, int scan, uint32_t* out)
{
    for (int column = 0; column < COLUMNS; ++column, out += 8) {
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
}

template <int COLUMNS>
void draw_9_dot_cells(const Cell* cells, int scan, uint32_t* out)
{
    for (int column = 0; column < COLUMNS; ++column, out += CELL_WIDTH) {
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

void draw_cursor(const Drawing& drawing, const ScanlineKey& key, uint32_t* out)
{
    // The cursor covers the cell's 8 glyph dots in its foreground colour.
    if (key.cursor_column == ScanlineKey::NO_CURSOR) return;
    std::fill_n(out + key.cursor_column * (drawing.nine_dots ? CELL_WIDTH : 8), CURSOR_DOTS,
                drawing.colours[key.cursor_colour & 15]);
}

// A scanline panned by some dots: the 81 characters side by side, the first `pan` dots then
// dropped. Apart, so the unpanned path keeps its line buffer off the stack.
__attribute__((noinline)) void draw_panned_scanline(const Drawing& drawing, const Cell* cells,
                                                    const ScanlineKey& key, int scan, int width,
                                                    uint32_t* out)
{
    uint32_t line[PANNED_COLUMNS * CELL_WIDTH];
    if (drawing.nine_dots) {
        draw_9_dot_cells<PANNED_COLUMNS>(cells, scan, line);
    } else {
        draw_8_dot_cells<PANNED_COLUMNS>(cells, scan, line);
    }
    draw_cursor(drawing, key, line);
    std::memcpy(out, line + std::min<int>(key.pan, MAX_PAN_DOTS),
                static_cast<size_t>(width) * sizeof *out);
}

// A scanline of cells loaded from `key`, its cursor, and its panning.
void draw_scanline(const Drawing& drawing, const Cell* cells, const ScanlineKey& key, uint32_t* out)
{
    const int scan = key.scan & (MAX_CELL_HEIGHT - 1);
    if (drawing.nine_dots && key.pan == 0) {
        draw_9_dot_cells<TEXT_COLUMNS>(cells, scan, out);
        draw_cursor(drawing, key, out);
        return;
    }
    const int width = drawing.nine_dots ? SCREEN_WIDTH : 8 * TEXT_COLUMNS;
    if (key.pan == 0) {
        draw_8_dot_cells<TEXT_COLUMNS>(cells, scan, out);
        draw_cursor(drawing, key, out);
    } else {
        draw_panned_scanline(drawing, cells, key, scan, width, out);
    }
    // Past the 640 dots of 8-dot cells the beam shows nothing.
    std::fill(out + width, out + SCREEN_WIDTH, 0u);
}

// What a frame decides once for all its scanlines.
struct FrameFacts {
    int preset;
    int cell_height;
    unsigned first_cell;  // the start address and the byte panning
    unsigned stride;      // cells from one row's start to the next's
    int pan;              // dots
    int cells_shown;      // 80, or 81 when panned
    bool blink_enabled;   // Mode Control bit 3
    bool blink_on;        // the blink phase that shows blinking characters
    bool cursor_shown;
    int cursor_first, cursor_last;
    uint8_t cursor_colour;
};

FrameFacts frame_facts(const TextScreen& screen)
{
    FrameFacts facts{};
    facts.preset = screen.preset_row_scan & PRESET_ROW_SCAN_MASK;
    facts.cell_height = std::clamp<int>(screen.look.cell_height, 1, MAX_CELL_HEIGHT);
    facts.first_cell = (screen.start_address + (screen.byte_panning & BYTE_PANNING_MASK)) %
                       static_cast<unsigned>(TEXT_MEMORY_CELLS);
    facts.stride = OFFSET_UNIT_CELLS * screen.offset;
    facts.pan = panning_dots(screen);
    facts.cells_shown = facts.pan ? PANNED_COLUMNS : TEXT_COLUMNS;
    facts.blink_enabled = screen.blink_enabled;
    facts.blink_on = (screen.frame_number / ATTRIBUTE_BLINK_FRAMES) % 2 == 0;
    facts.cursor_shown = !(screen.cursor_start & CURSOR_DISABLE_BIT) &&
                         (screen.frame_number / CURSOR_BLINK_FRAMES) % 2 == 0;
    facts.cursor_first = screen.cursor_start & SCANLINE_FIELD_MASK;
    facts.cursor_last = screen.cursor_end & SCANLINE_FIELD_MASK;
    // The cursor takes the foreground of the cell it is on, blinking or not.
    const unsigned address = screen.cursor_location % TEXT_MEMORY_CELLS;
    facts.cursor_colour = screen.text_memory[2 * address + 1] & ATTRIBUTE_FOREGROUND_MASK;
    return facts;
}

unsigned first_cell_of_row(const FrameFacts& facts, int row)
{
    return (facts.first_cell + static_cast<unsigned>(row) * facts.stride) % TEXT_MEMORY_CELLS;
}

// The CRTC compares its address counter with the cursor location as it walks the row: the column
// of row `row` the cursor is in, or NO_CURSOR. (Rows closer than 80 cells may show it twice.)
uint8_t cursor_column_of_row(const TextScreen& screen, const FrameFacts& facts, int row)
{
    if (!facts.cursor_shown) return ScanlineKey::NO_CURSOR;
    const unsigned column = (static_cast<unsigned>(screen.cursor_location) + TEXT_MEMORY_CELLS -
                             first_cell_of_row(facts, row)) %
                            TEXT_MEMORY_CELLS;
    return column < static_cast<unsigned>(facts.cells_shown) ? static_cast<uint8_t>(column)
                                                             : ScanlineKey::NO_CURSOR;
}

// Fills in the cells of text row `row`, as drawn.
void row_cells(const TextScreen& screen, const FrameFacts& facts, int row, uint8_t* cells)
{
    const unsigned first_cell = first_cell_of_row(facts, row);
    for (int column = 0; column < facts.cells_shown; ++column) {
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
    if (facts.cells_shown == TEXT_COLUMNS)
        cells[2 * TEXT_COLUMNS] = cells[2 * TEXT_COLUMNS + 1] = 0;
}

// The scanline and the part of the cursor on it, for a key already holding its row, whose
// cursor is in `cursor_column`.
void set_scan(const FrameFacts& facts, uint8_t cursor_column, int scan, ScanlineKey& key)
{
    key.scan = static_cast<uint8_t>(scan);
    const bool cursor_here = cursor_column != ScanlineKey::NO_CURSOR &&
                             scan >= facts.cursor_first && scan <= facts.cursor_last;
    key.cursor_column = cursor_here ? cursor_column : ScanlineKey::NO_CURSOR;
    key.cursor_colour = cursor_here ? facts.cursor_colour : 0;
}

// The key of the first scanline of row `row` drawn, `scan`; returns the row's cursor column.
uint8_t key_of_row(const TextScreen& screen, const FrameFacts& facts, int row, int scan,
                   ScanlineKey& key)
{
    key.look_id = screen.look_id;
    row_cells(screen, facts, row, key.cells);
    key.pan = static_cast<uint8_t>(facts.pan);
    std::memset(key.unused, 0, sizeof key.unused);
    const uint8_t cursor_column = cursor_column_of_row(screen, facts, row);
    set_scan(facts, cursor_column, scan, key);
    return cursor_column;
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
    const FrameFacts facts = frame_facts(screen);
    ScanlineKey key;
    key_of_row(screen, facts, (facts.preset + y) / facts.cell_height,
               (facts.preset + y) % facts.cell_height, key);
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
        const uint8_t cursor_column = key_of_row(screen, facts, row, first_scan, keys[y]);
        for (int scan = first_scan + 1; scan < last_scan; ++scan) {
            keys[y + scan - first_scan] = keys[y];
            set_scan(facts, cursor_column, scan, keys[y + scan - first_scan]);
        }
        y += last_scan - first_scan;
    }
}

void render_scanline(const ScanlineKey& key, const VgaLook& look, uint32_t* out)
{
    const Drawing drawing = drawing_of(look);
    Cell cells[PANNED_COLUMNS];
    load_cells(drawing, key.cells, key.pan ? PANNED_COLUMNS : TEXT_COLUMNS, cells);
    draw_scanline(drawing, cells, key, out);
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
    Cell cells[PANNED_COLUMNS];
    int y = 0;
    while (y < SCREEN_HEIGHT) {
        // A character row's cells are loaded once for all its scanlines.
        const int row = (facts.preset + y) / facts.cell_height;
        const int first_scan = (facts.preset + y) % facts.cell_height;
        const int last_scan = std::min(facts.cell_height, first_scan + (SCREEN_HEIGHT - y));
        const uint8_t cursor_column = key_of_row(screen, facts, row, first_scan, key);
        load_cells(drawing, key.cells, facts.cells_shown, cells);
        for (int scan = first_scan; scan < last_scan; ++scan, ++y) {
            uint32_t* line = pixels + static_cast<long>(y) * SCREEN_WIDTH;
            set_scan(facts, cursor_column, scan, key);
            draw_scanline(drawing, cells, key, line);
        }
    }
}

int picture_width(const TextScreen& screen)
{
    return screen.look.cell_width == 8 ? 8 * TEXT_COLUMNS : SCREEN_WIDTH;
}

int panning_dots(const TextScreen& screen)
{
    return pel_panning_dots(screen.pel_panning, screen.look.cell_width != 8);
}

unsigned row_first_cell(const TextScreen& screen, int row)
{
    return first_cell_of_row(frame_facts(screen), row);
}

int cells_shown_a_row(const TextScreen& screen)
{
    return panning_dots(screen) ? PANNED_COLUMNS : TEXT_COLUMNS;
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
