// SPDX-License-Identifier: MIT
// The renderer against facts about the VGA: ROM glyph rows, the 9th dot, attributes and the
// palette, the preset row scan, the display start wrap and the cursor.
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "png_writer.h"
#include "render.h"

namespace rowscan {
namespace {

constexpr uint32_t BLACK = 0x000000, BLUE = 0x0000AA, GREEN = 0x00AA00, RED = 0xAA0000;
constexpr uint32_t BROWN = 0xAA5500, LIGHT_GREY = 0xAAAAAA, DARK_GREY = 0x555555;
constexpr uint32_t YELLOW = 0xFFFF55, WHITE = 0xFFFFFF;
constexpr uint32_t LIGHT_BLUE = 0x5555FF, LIGHT_RED = 0xFF5555;

// ---------------------------------------------------------------------------------------------
// Glyph table: rows of the IBM VGA ROM font. A wrong baseline shifts every row; a wrong code
// point mapping gives another character or a blank.

struct PinnedGlyph {
    uint8_t character;
    uint8_t rows[16];
};

const PinnedGlyph PINNED_GLYPHS[] = {
    {'A', {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0, 0, 0, 0}},
    {'-', {0, 0, 0, 0, 0, 0, 0, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0}},
    {0x01, {0x00, 0x00, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xBD, 0x99, 0x81, 0x81, 0x7E, 0, 0, 0, 0}},
    {0x7F, {0x00, 0x00, 0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xC6, 0xFE, 0, 0, 0, 0, 0}},
    {0xB0,
     {0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11,
      0x44}},
    {0xC4, {0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
    {0xDB,
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF}},
    {0xDC, {0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    // Greek bytes whose ROM glyphs the font keeps at look-alike code points.
    {0xE0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x76, 0xDC, 0xD8, 0xD8, 0xD8, 0xDC, 0x76, 0, 0, 0, 0}},
    {0xE2, {0x00, 0x00, 0xFE, 0xC6, 0xC6, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0}},
    {0xE3, {0x00, 0x00, 0x00, 0x00, 0xFE, 0x6C, 0x6C, 0x6C, 0x6C, 0x6C, 0x6C, 0x6C, 0, 0, 0, 0}},
    {0xEA, {0x00, 0x00, 0x38, 0x6C, 0xC6, 0xC6, 0xC6, 0x6C, 0x6C, 0x6C, 0x6C, 0xEE, 0, 0, 0, 0}},
    {0x00, {}},
    {0x20, {}},
    {0xFF, {}},
};

TEST(GlyphTable, MatchesVgaRomRows)
{
    for (const PinnedGlyph& pinned : PINNED_GLYPHS) {
        const uint8_t* rows = glyph_rows(pinned.character);
        for (int scan = 0; scan < 16; ++scan) {
            EXPECT_EQ(rows[scan], pinned.rows[scan])
                << "character " << std::hex << int(pinned.character) << std::dec << " scanline "
                << scan;
        }
    }
}

TEST(GlyphTable, EveryPrintingCharacterHasDots)
{
    // 00h, 20h and FFh are the only blanks; any other empty glyph is a lost mapping.
    for (int character = 0; character < 256; ++character) {
        if (character == 0x00 || character == 0x20 || character == 0xFF) continue;
        const uint8_t* rows = glyph_rows(static_cast<uint8_t>(character));
        int dots = 0;
        for (int scan = 0; scan < 16; ++scan) dots += rows[scan] != 0;
        EXPECT_GT(dots, 0) << "character " << std::hex << character;
    }
}

// ---------------------------------------------------------------------------------------------
// Rendering fixture: text memory cleared to what the mode set leaves (0720h), a frame buffer.

class RenderTest : public ::testing::Test {
protected:
    RenderTest() : memory_(TEXT_MEMORY_BYTES), frame_(SCREEN_WIDTH * SCREEN_HEIGHT, 0xDEADBEEF)
    {
        for (int cell = 0; cell < TEXT_MEMORY_CELLS; ++cell) put(cell, ' ', 0x07);
        screen_.text_memory = memory_.data();
    }

    void put(int cell, uint8_t character, uint8_t attribute)
    {
        memory_[2 * cell] = character;
        memory_[2 * cell + 1] = attribute;
    }
    void fill_row(int row, uint8_t character, uint8_t attribute)
    {
        for (int column = 0; column < TEXT_COLUMNS; ++column) {
            put(row * TEXT_COLUMNS + column, character, attribute);
        }
    }
    void render() { render_text_screen(screen_, frame_.data()); }
    uint32_t pixel(int x, int y) const { return frame_[y * SCREEN_WIDTH + x]; }

    // The 9 dots of one cell on one screen line as a 9-bit pattern (bit 8 = leftmost), with
    // 1 where the pixel is `lit`; fails the test on any pixel that is neither colour.
    uint16_t cell_dots(int column, int y, uint32_t lit, uint32_t unlit) const
    {
        uint16_t dots = 0;
        for (int dot = 0; dot < CELL_WIDTH; ++dot) {
            const uint32_t colour = pixel(column * CELL_WIDTH + dot, y);
            EXPECT_TRUE(colour == lit || colour == unlit)
                << "x " << column * CELL_WIDTH + dot << " y " << y << " colour " << std::hex
                << colour;
            if (colour == lit && lit != unlit) dots = static_cast<uint16_t>(dots | 0x100 >> dot);
        }
        return dots;
    }

    std::vector<uint8_t> memory_;
    std::vector<uint32_t> frame_;
    TextScreen screen_{};
};

TEST_F(RenderTest, FillsEveryPixel)
{
    screen_.cursor_start = 0x20;
    render();
    for (size_t i = 0; i < frame_.size(); ++i) ASSERT_EQ(frame_[i], BLACK) << "pixel " << i;
}

// The 9th dot: line graphics C0h-DFh repeat the 8th, everything else shows background there.
struct NinthDotCase {
    uint8_t character;
    int scan;
    uint16_t dots;  // all 9, bit 8 leftmost, as the VGA shows them
};

const NinthDotCase NINTH_DOT_CASES[] = {
    {0xC4, 7, 0x1FF},  // ─ joins its neighbour
    {'-', 7, 0x1FC},   // hyphen: 8th dot clear, 9th background
    {0xB0, 0, 0x022},  // ░ 11h: 8th dot set but B0h is outside C0h-DFh
    {0xB2, 0, 0x1BA},  // ▓ DDh: likewise
    {0xC0, 7, 0x03F},  // └ first line-graphics byte
    {0xDF, 0, 0x1FF},  // ▀ last line-graphics byte
    {0xDF, 8, 0x000}, {0xDB, 15, 0x1FF}, {0xE0, 5, 0x0EC},  // α 76h: not line graphics
};

TEST_F(RenderTest, NinthDotFollowsLineGraphicsRange)
{
    screen_.cursor_start = 0x20;
    for (const NinthDotCase& c : NINTH_DOT_CASES) {
        // Right edge of the screen and a cell with a differently coloured neighbour.
        put(79, c.character, 0x1E);
        put(40, c.character, 0x1E);
        put(41, 0xDB, 0x04);
        render();
        EXPECT_EQ(cell_dots(79, c.scan, YELLOW, BLUE), c.dots)
            << "character " << std::hex << int(c.character) << " scan " << std::dec << c.scan;
        EXPECT_EQ(cell_dots(40, c.scan, YELLOW, BLUE), c.dots)
            << "character " << std::hex << int(c.character) << " scan " << std::dec << c.scan;
        EXPECT_EQ(cell_dots(41, c.scan, RED, BLACK), 0x1FF);
    }
}

TEST(Palette, DefaultDacColours)
{
    const uint32_t expected[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    for (int colour = 0; colour < 16; ++colour) {
        EXPECT_EQ(vga_palette_rgb(colour), expected[colour]) << "colour " << colour;
    }
}

// Attribute byte -> colours, including blink (bit 7) through its 32-frame cycle, and with blink
// off (iCE colours) bit 7 as the background's intensity.
struct AttributeCase {
    uint8_t attribute;
    uint32_t frame_number;
    uint32_t foreground, background;
    bool blink_enabled = true;
};

const AttributeCase ATTRIBUTE_CASES[] = {
    {0x02, 0, GREEN, BLACK},
    {0x1E, 0, YELLOW, BLUE},
    {0x4F, 0, WHITE, RED},
    {0x70, 0, BLACK, LIGHT_GREY},
    {0x6E, 0, YELLOW, BROWN},
    {0x08, 0, DARK_GREY, BLACK},
    {0x9E, 0, YELLOW, BLUE},
    {0x9E, 15, YELLOW, BLUE},  // blink on: 16 frames
    {0x9E, 16, BLUE, BLUE},
    {0x9E, 31, BLUE, BLUE},  // then off: 16 frames
    {0x9E, 32, YELLOW, BLUE},
    {0xF8, 0, DARK_GREY, LIGHT_GREY},  // bit 7 is no intensity
    {0x1E, 16, YELLOW, BLUE},          // no blink bit, no blinking
    {0x9E, 0, YELLOW, LIGHT_BLUE, false},
    {0x9E, 16, YELLOW, LIGHT_BLUE, false},  // never off
    {0xF8, 0, DARK_GREY, WHITE, false},
    {0xC1, 20, BLUE, LIGHT_RED, false},
    {0x1E, 16, YELLOW, BLUE, false},
    {0x70, 0, BLACK, LIGHT_GREY, false},  // bit 7 clear
};

TEST_F(RenderTest, AttributeColours)
{
    screen_.cursor_start = 0x20;
    for (const AttributeCase& c : ATTRIBUTE_CASES) {
        put(5, 'A', c.attribute);
        screen_.frame_number = c.frame_number;
        screen_.blink_enabled = c.blink_enabled;
        render();
        // 'A' scanline 7 is FEh: 7 foreground dots, then the 8th and the 9th in background.
        for (int dot = 0; dot < CELL_WIDTH; ++dot) {
            EXPECT_EQ(pixel(5 * CELL_WIDTH + dot, 7), dot < 7 ? c.foreground : c.background)
                << "attribute " << std::hex << int(c.attribute) << " frame " << std::dec
                << c.frame_number << " blink " << c.blink_enabled << " dot " << dot;
        }
    }
}

// Preset row scan p: line y shows scanline (p + y) % 16 of row (p + y) / 16.
TEST_F(RenderTest, PresetRowScanShiftsRowsUp)
{
    screen_.cursor_start = 0x20;
    fill_row(0, 'A', 0x0F);
    fill_row(1, 0xDB, 0x01);
    fill_row(25, 'A', 0x0E);  // the 26th row, only seen while scrolled
    const uint8_t* a_rows = PINNED_GLYPHS[0].rows;
    const uint8_t presets[] = {0, 1, 5, 15, 0x25 /* bits 5-6 are byte panning, not scanlines */};
    for (uint8_t preset : presets) {
        screen_.preset_row_scan = preset;
        render();
        const int p = preset & 0x1F;
        for (int y = 0; y < 16 - p; ++y) {
            EXPECT_EQ(cell_dots(3, y, WHITE, BLACK), a_rows[p + y] << 1) << "p " << p << " y " << y;
        }
        for (int y = 16 - p; y < 32 - p; ++y) {
            EXPECT_EQ(pixel(0, y), BLUE) << "p " << p << " y " << y;
        }
        EXPECT_EQ(pixel(0, 32 - p), BLACK) << "p " << p;
        // Row 24 ends p lines above the bottom; row 25 shows its first p scanlines below it.
        for (int y = SCREEN_HEIGHT - p; y < SCREEN_HEIGHT; ++y) {
            const int scan = y - (SCREEN_HEIGHT - p);
            EXPECT_EQ(cell_dots(79, y, YELLOW, BLACK), a_rows[scan] << 1)
                << "p " << p << " y " << y;
        }
        if (p == 0) {
            for (int y = SCREEN_HEIGHT - 16; y < SCREEN_HEIGHT; ++y) {
                EXPECT_EQ(cell_dots(79, y, YELLOW, BLACK), 0) << "row 25 must stay hidden, y " << y;
            }
        }
    }
}

TEST_F(RenderTest, StartAddressWrapsWithinTextMemory)
{
    screen_.cursor_start = 0x20;
    screen_.start_address = TEXT_MEMORY_CELLS - 40;
    put(TEXT_MEMORY_CELLS - 1, 'A', 0x0E);
    put(0, 0xDB, 0x04);
    render();
    EXPECT_EQ(cell_dots(39, 7, YELLOW, BLACK), 0x1FC);
    EXPECT_EQ(cell_dots(40, 7, RED, BLACK), 0x1FF);
    EXPECT_EQ(cell_dots(38, 7, YELLOW, BLACK), 0);
}

// The cursor: scanlines cursor_start..cursor_end of its cell in the cell's foreground,
// its 8 glyph dots (the 9th stays background), on for 8 frames and off for 8, never when 0Ah
// bit 5 is set.
struct CursorCase {
    const char* name;
    uint8_t cursor_start, cursor_end;
    uint32_t frame_number;
    uint16_t start_address;
    uint8_t preset_row_scan;
    int first_lit, last_lit;  // screen lines; first_lit > last_lit: no cursor at all
};

const CursorCase CURSOR_CASES[] = {
    {"mode 03h default", 0x0D, 0x0E, 0, 0, 0, 2 * 16 + 13, 2 * 16 + 14},
    {"hidden by bit 5", 0x2D, 0x0E, 0, 0, 0, 1, 0},
    {"hidden, full block", 0x20, 0x0F, 0, 0, 0, 1, 0},
    {"last frame of on half", 0x0D, 0x0E, 7, 0, 0, 2 * 16 + 13, 2 * 16 + 14},
    {"off half", 0x0D, 0x0E, 8, 0, 0, 1, 0},
    {"off half ends", 0x0D, 0x0E, 16, 0, 0, 2 * 16 + 13, 2 * 16 + 14},
    {"full block", 0x00, 0x0F, 0, 0, 0, 2 * 16, 2 * 16 + 15},
    {"start after end", 0x0E, 0x0D, 0, 0, 0, 1, 0},
    {"follows start address", 0x0D, 0x0E, 0, 80, 0, 1 * 16 + 13, 1 * 16 + 14},
    {"follows preset row scan", 0x00, 0x03, 0, 0, 6, 2 * 16 - 6, 2 * 16 - 6 + 3},
};

TEST_F(RenderTest, Cursor)
{
    constexpr int CURSOR_COLUMN = 10;
    for (int row = 0; row < 27; ++row) put(row * TEXT_COLUMNS + CURSOR_COLUMN, ' ', 0x1E);
    screen_.cursor_location = 2 * TEXT_COLUMNS + CURSOR_COLUMN;
    for (const CursorCase& c : CURSOR_CASES) {
        screen_.cursor_start = c.cursor_start;
        screen_.cursor_end = c.cursor_end;
        screen_.frame_number = c.frame_number;
        screen_.start_address = c.start_address;
        screen_.preset_row_scan = c.preset_row_scan;
        render();
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            const bool lit = y >= c.first_lit && y <= c.last_lit;
            ASSERT_EQ(cell_dots(CURSOR_COLUMN, y, YELLOW, BLUE) == 0x1FE, lit)
                << c.name << ", line " << y;
            // Nothing bleeds into the neighbours.
            ASSERT_EQ(pixel(CURSOR_COLUMN * CELL_WIDTH - 1, y), BLACK) << c.name << ", line " << y;
            ASSERT_EQ(pixel((CURSOR_COLUMN + 1) * CELL_WIDTH, y), BLACK)
                << c.name << ", line " << y;
        }
    }
}

// A cache of drawn scanlines is right only if a key holds everything its pixels depend on.
TEST_F(RenderTest, ScanlinesDrawnFromTheirKeysMatchTheFrameAndEqualKeysDrawEqualPixels)
{
    uint32_t seed = 99;
    for (int cell = 0; cell < TEXT_MEMORY_CELLS; ++cell) {
        seed = seed * 1103515245u + 12345u;
        const uint8_t pick = static_cast<uint8_t>(seed >> 16);
        // Few characters and attributes, many of them blinking, so keys repeat across rows.
        put(cell, static_cast<uint8_t>("A \xDB\xC4"[pick % 4]),
            static_cast<uint8_t>(pick & 0x80 ? 0x9A : 0x1E));
    }
    struct Frame {
        uint32_t frame_number;  // cursor and attribute blink phases
        uint16_t start_address;
        uint8_t preset_row_scan, cursor_start;
        bool blink_enabled = true;  // off: the blinking cells' bit 7 is a bright background
    };
    const Frame frames[] = {
        {0, 0, 0, 0x0D},        {8, 0, 0, 0x0D},         {16, 0, 0, 0x0D},     {24, 0, 0, 0x00},
        {3, 80, 5, 0x0D},       {19, 80, 5, 0x0D},       {0, 16383, 15, 0x0D}, {40, 160, 9, 0x2D},
        {0, 0, 0, 0x0D, false}, {16, 0, 0, 0x0D, false},  // the same cells, drawn as iCE
    };
    screen_.cursor_location = 3 * TEXT_COLUMNS + 7;
    screen_.cursor_end = 0x0F;
    std::map<std::vector<uint8_t>, std::vector<uint32_t>> drawn;  // key bytes -> pixels
    std::vector<uint32_t> line(SCREEN_WIDTH);
    for (const Frame& f : frames) {
        screen_.frame_number = f.frame_number;
        screen_.start_address = f.start_address;
        screen_.preset_row_scan = f.preset_row_scan;
        screen_.cursor_start = f.cursor_start;
        screen_.blink_enabled = f.blink_enabled;
        render();
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            const ScanlineKey key = scanline_key(screen_, y);
            render_scanline(key, line.data());
            ASSERT_TRUE(std::equal(line.begin(), line.end(), frame_.begin() + y * SCREEN_WIDTH))
                << "frame " << f.frame_number << ", line " << y;
            const auto* bytes = reinterpret_cast<const uint8_t*>(&key);
            const auto [it, inserted] =
                drawn.emplace(std::vector<uint8_t>(bytes, bytes + sizeof key), line);
            if (!inserted) {
                ASSERT_EQ(it->second, line) << "frame " << f.frame_number << ", line " << y;
            }
        }
    }
    // Blinking cells, the cursor's phases and the scroll made many distinct scanlines, and
    // many were seen again: the comparison above had something to compare.
    EXPECT_GT(drawn.size(), 200u);
    EXPECT_LT(drawn.size(), static_cast<size_t>(SCREEN_HEIGHT) * std::size(frames) / 2);
}

// ---------------------------------------------------------------------------------------------
// PNG: what is written reads back the same.

// Reads any PNG as 0x00RRGGBB pixels; empty on failure (with the reason in *error).
std::vector<uint32_t> read_png(const std::string& path, int* width, int* height, std::string* error)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        *error = path + ": " + image.message;
        return {};
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        *error = path + ": " + image.message;
        return {};
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    std::vector<uint32_t> pixels(rgb.size() / 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
    }
    return pixels;
}

std::string temp_png_path(const char* name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/rowscan_render_test_" + name + ".png";
}

// A picture of `colours` colours (each 0x00RRGGBB, the first colour also the last pixel), in
// runs and scattered, so the palette's order and the packing of odd widths both show.
std::vector<uint32_t> picture_of(int width, int height, int colours)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t i = 0; i < pixels.size(); ++i) {
        const auto k = static_cast<uint32_t>((i * 7 + i / 3) % static_cast<size_t>(colours));
        pixels[i] = (k * 0x9E3779B1u) >> 8;
    }
    pixels.back() = pixels.front();
    return pixels;
}

// The bit depth and colour type of a PNG file's header.
std::pair<int, int> png_kind(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    unsigned char header[26] = {};
    const size_t read = file ? std::fread(header, 1, sizeof header, file) : 0;
    if (file) std::fclose(file);
    if (read != sizeof header) return {-1, -1};
    return {header[24], header[25]};
}

struct PngCase {
    const char* name;
    int width, height, colours;
    int bits, colour_type;  // 3 indexed, 2 RGB
};

// clang-format off
const PngCase PNG_CASES[] = {
    {"one_colour", 1, 1, 1, 4, 3},
    {"vga_sixteen_odd_width", 721, 3, 16, 4, 3},  // the last nibble of a row padded
    {"seventeen", 64, 8, 17, 8, 3},
    {"full_palette", 33, 17, 256, 8, 3},
    {"past_a_palette", 40, 20, 257, 8, 2},        // RGB, filtered
    {"many_colours", 300, 7, 2100, 8, 2},
};
// clang-format on

class WritePngCase : public ::testing::TestWithParam<PngCase> {};

// Read back as RGB by libpng, every pixel is the one written, in the smallest kind of PNG.
TEST_P(WritePngCase, RoundTripsPixels)
{
    const PngCase& c = GetParam();
    const std::vector<uint32_t> pixels = picture_of(c.width, c.height, c.colours);
    const std::string path = temp_png_path(c.name);
    std::string error;
    ASSERT_TRUE(write_png(path.c_str(), pixels.data(), c.width, c.height, &error)) << error;
    int width = 0, height = 0;
    const std::vector<uint32_t> read = read_png(path, &width, &height, &error);
    const std::pair<int, int> kind = png_kind(path);
    std::remove(path.c_str());
    ASSERT_FALSE(read.empty()) << error;
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(kind, std::make_pair(c.bits, c.colour_type));
    ASSERT_EQ(read.size(), pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(read[i], pixels[i]) << "pixel " << i;
}

INSTANTIATE_TEST_SUITE_P(Table, WritePngCase, ::testing::ValuesIn(PNG_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The bytes encode_png gives are the file write_png writes.
TEST(WritePng, EncodedIsWritten)
{
    const std::vector<uint32_t> pixels = picture_of(50, 9, 5);
    const std::string path = temp_png_path("encoded");
    std::string error;
    ASSERT_TRUE(write_png(path.c_str(), pixels.data(), 50, 9, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    const std::optional<std::string> encoded = encode_png(pixels.data(), 50, 9, &error);
    ASSERT_TRUE(encoded) << error;
    EXPECT_EQ(*encoded, written);
}

TEST(WritePng, ReportsUnwritablePath)
{
    const uint32_t pixel = 0;
    std::string error;
    EXPECT_FALSE(write_png("/nonexistent-dir/rowscan.png", &pixel, 1, 1, &error));
    EXPECT_NE(error.find("/nonexistent-dir/rowscan.png"), std::string::npos) << error;
}

// ---------------------------------------------------------------------------------------------
// Against DOSBox 0.74 (machine=vgaonly, 720x400): a test pattern that fills cells 0..2079 with
// character i % 256 and attribute 07h + 11h * (i / 256), cursor hidden, preset row scan 0 or 5.
// All 256 glyphs, the 9th dot and eight attributes in one frame. DOSBox drew these through a
// 16-bit surface (255 -> 248, 85 -> 80 or 84, 170 -> 168), hence the tolerance; a wrong colour
// is at least 80 levels off.

struct DosboxCapture {
    const char* file;
    uint8_t preset_row_scan;
};

const DosboxCapture DOSBOX_CAPTURES[] = {
    {"dosbox_charset_p0.png", 0},
    {"dosbox_charset_p5.png", 5},
};

TEST(DosboxCaptures, MatchPixelForPixel)
{
    constexpr int PATTERN_CELLS = 2080;
    constexpr int TOLERANCE = 8;
    std::vector<uint8_t> memory(TEXT_MEMORY_BYTES);
    for (int cell = 0; cell < TEXT_MEMORY_CELLS; ++cell) {
        memory[2 * cell] = cell < PATTERN_CELLS ? static_cast<uint8_t>(cell) : ' ';
        memory[2 * cell + 1] =
            cell < PATTERN_CELLS ? static_cast<uint8_t>(0x07 + 0x11 * (cell >> 8)) : 0x07;
    }
    for (const DosboxCapture& capture : DOSBOX_CAPTURES) {
        int width = 0, height = 0;
        std::string error;
        const std::vector<uint32_t> expected = read_png(
            std::string(ROWSCAN_RENDER_FIXTURES) + "/" + capture.file, &width, &height, &error);
        ASSERT_FALSE(expected.empty()) << error;
        ASSERT_EQ(width, SCREEN_WIDTH);
        ASSERT_EQ(height, SCREEN_HEIGHT);

        TextScreen screen{};
        screen.text_memory = memory.data();
        screen.cursor_start = 0x20;
        screen.preset_row_scan = capture.preset_row_scan;
        std::vector<uint32_t> frame(SCREEN_WIDTH * SCREEN_HEIGHT);
        render_text_screen(screen, frame.data());

        int mismatches = 0;
        for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i) {
            for (int shift : {16, 8, 0}) {
                const int ours = static_cast<int>(frame[i] >> shift & 0xFF),
                          theirs = static_cast<int>(expected[i] >> shift & 0xFF);
                if (std::abs(ours - theirs) > TOLERANCE) {
                    if (++mismatches <= 5) {
                        ADD_FAILURE() << capture.file << ": x " << i % SCREEN_WIDTH << " y "
                                      << i / SCREEN_WIDTH << " ours " << std::hex << frame[i]
                                      << " DOSBox " << expected[i];
                    }
                    break;
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << capture.file;
    }
}

}  // namespace
}  // namespace rowscan
