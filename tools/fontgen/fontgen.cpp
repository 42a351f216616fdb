// SPDX-License-Identifier: MIT
// rowscan-fontgen: turns the VGA's 9x16 text font (as shipped in Debian's fonts-pc,
// Px_IBM_VGA9.ttf) into the glyph table the renderer compiles in, and the VGA BIOS's three ROM
// fonts (8x16 from the same file, 8x14 from Px_IBM_EGA8.ttf, 8x8 from Px_IBM_CGA.ttf) into the
// tables the emulated BIOS loads into font RAM.
//
//   rowscan-fontgen FONT.ttf OUT.cpp      write the table
//   rowscan-fontgen FONT.ttf --show HEX.. print those glyphs as ASCII art (e.g. 41 DB C4)
//   rowscan-fontgen --rom OUT.cpp VGA9.ttf EGA8.ttf CGA.ttf
//                                         write the ROM fonts
//
// The TrueType file is an outline trace of the ROM bitmaps on a 1/16-pixel-per-em grid, so a
// monochrome rasterisation at 16 pixels per em gives back the ROM dots exactly. The cell is
// 16 scanlines with the baseline 12 scanlines down; row 0 of a glyph is the cell's top scanline.

#include <ft2build.h>
#include FT_FREETYPE_H

#include "base/cp437.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int CHARACTER_COUNT = 256;
constexpr int MAX_GLYPH_HEIGHT = 16;

// How one of the fonts-pc files lays its cell on FreeType's grid.
struct Shape {
    int height;      // scanlines a character
    int width;       // dots the font draws; the tables keep the first 8
    int ascent;      // scanlines from the cell top down to the baseline
    int pixel_size;  // the size at which one font unit is one dot
};
constexpr Shape VGA_9X16 = {16, 9, 12, 16};
constexpr Shape EGA_8X14 = {14, 8, 11, 16};
constexpr Shape CGA_8X8 = {8, 8, 7, 8};

using GlyphBits = std::array<uint8_t, MAX_GLYPH_HEIGHT>;

// This font keeps its own glyphs at the Greek code points; the ROM's glyphs for these
// bytes sit at look-alike code points.
struct Remap {
    uint8_t character;
    char32_t code_point;
};
constexpr Remap GREEK_REMAPS[] = {
    {0xE0, 0x0251}, {0xE2, 0x1D26}, {0xE3, 0x1D28}, {0xE4, 0x2211}, {0xE5, 0x01A1}, {0xE7, 0x1D1B},
    {0xE8, 0x0278}, {0xE9, 0x03F4}, {0xEA, 0x2126}, {0xED, 0x2205}, {0xEE, 0x2208},
};

bool is_blank(int character) { return character == 0x00 || character == 0x20 || character == 0xFF; }

// Line graphics, as the attribute controller sees them.
bool repeats_eighth_dot(int character) { return character >= 0xC0 && character <= 0xDF; }

// Each byte's glyph by the program's one table of code page 437 (01h-1Fh and 7Fh their
// pictures), but where this font keeps the ROM's glyph elsewhere.
bool build_code_points(std::array<char32_t, CHARACTER_COUNT>* table, std::string*)
{
    for (int character = 0; character < CHARACTER_COUNT; ++character)
        (*table)[character] = rowscan::unicode_from_cp437(static_cast<uint8_t>(character));
    for (const Remap& remap : GREEK_REMAPS) (*table)[remap.character] = remap.code_point;
    return true;
}

struct Rasteriser {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    Shape shape = VGA_9X16;

    ~Rasteriser()
    {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    bool open(const char* path, const Shape& font_shape, std::string* error)
    {
        shape = font_shape;
        if (FT_Init_FreeType(&library) != 0) {
            *error = "FreeType failed to initialise";
            return false;
        }
        if (FT_New_Face(library, path, 0, &face) != 0) {
            *error = std::string("cannot open font ") + path;
            return false;
        }
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(shape.pixel_size)) != 0) {
            *error = "cannot set pixel size " + std::to_string(shape.pixel_size);
            return false;
        }
        const long ascent_px = face->size->metrics.ascender >> 6;
        if (ascent_px != shape.ascent) {
            *error = std::string(path) + ": font ascent is " + std::to_string(ascent_px) +
                     " pixels at size " + std::to_string(shape.pixel_size) + ", expected " +
                     std::to_string(shape.ascent);
            return false;
        }
        return true;
    }

    // Rasterises one code point into rows of 9 dots (bit 8 = leftmost). Dots the outline puts
    // outside the cell are an error: they would mean the placement is off.
    bool rasterise(char32_t code_point, std::array<uint16_t, MAX_GLYPH_HEIGHT>* rows,
                   std::string* error)
    {
        rows->fill(0);
        const FT_UInt index = FT_Get_Char_Index(face, code_point);
        if (index == 0) {
            *error = "font has no glyph for U+" + hex(code_point);
            return false;
        }
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) !=
            0) {
            *error = "cannot render U+" + hex(code_point);
            return false;
        }
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.rows != 0 && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
            *error = "FreeType did not give a 1-bit bitmap for U+" + hex(code_point);
            return false;
        }
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const unsigned char* line = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
            for (unsigned column = 0; column < bitmap.width; ++column) {
                if (!(line[column >> 3] & (0x80 >> (column & 7)))) continue;
                const int y = shape.ascent - slot->bitmap_top + static_cast<int>(row);
                const int x = slot->bitmap_left + static_cast<int>(column);
                if (y < 0 || y >= shape.height || x < 0 || x >= shape.width) {
                    *error = "U+" + hex(code_point) + " has a dot outside the " +
                             std::to_string(shape.width) + "x" + std::to_string(shape.height) +
                             " cell at x=" + std::to_string(x) + " y=" + std::to_string(y);
                    return false;
                }
                (*rows)[y] |= static_cast<uint16_t>(0x100 >> x);
            }
        }
        return true;
    }

    static std::string hex(char32_t value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
        return text;
    }
};

struct Font {
    int height = 16;
    std::array<GlyphBits, CHARACTER_COUNT> bits{};
    // Characters whose own 9th column disagrees with the attribute controller's rule.
    std::vector<int> ninth_column_mismatches;
};

bool build_font(const char* font_path, const Shape& shape, Font* font, std::string* error)
{
    std::array<char32_t, CHARACTER_COUNT> code_points{};
    if (!build_code_points(&code_points, error)) return false;
    Rasteriser rasteriser;
    if (!rasteriser.open(font_path, shape, error)) return false;
    font->height = shape.height;
    const int spare_dots = 9 - shape.width;  // rows are kept 9 dots wide, the 9th last
    for (int character = 0; character < CHARACTER_COUNT; ++character) {
        if (is_blank(character)) continue;
        std::array<uint16_t, MAX_GLYPH_HEIGHT> rows{};
        if (!rasteriser.rasterise(code_points[character], &rows, error)) return false;
        bool ninth_agrees = true;
        for (int y = 0; y < shape.height; ++y) {
            font->bits[character][y] = static_cast<uint8_t>(rows[y] >> 1);
            if (spare_dots > 0) continue;  // an 8-dot font has no 9th column of its own
            const bool ninth = rows[y] & 1;
            const bool expected = repeats_eighth_dot(character) && (rows[y] & 2);
            if (ninth != expected) ninth_agrees = false;
        }
        if (!ninth_agrees) font->ninth_column_mismatches.push_back(character);
    }
    return true;
}

void show_glyph(const Font& font, int character)
{
    std::printf("%02Xh\n", character);
    for (int y = 0; y < font.height; ++y) {
        const uint8_t row = font.bits[character][y];
        std::printf("  %2d %02X ", y, row);
        for (int x = 0; x < 8; ++x) std::putchar(row & (0x80 >> x) ? '#' : '.');
        const bool ninth = repeats_eighth_dot(character) && (row & 1);
        std::printf("%c\n", ninth ? '#' : '.');
    }
}

int usage();
bool write_whole(const std::string& text, const char* out_path, std::string* error);

bool write_table(const Font& font, const char* font_path, const char* out_path, std::string* error)
{
    std::string text;
    text += "// Generated by rowscan-fontgen from ";
    text += font_path;
    text += ". Do not edit.\n";
    text += "// 16 scanlines a character, top first; bit 7 is the leftmost of the 8 dots.\n";
    text += "#include \"glyph_table.h\"\n\nnamespace rowscan {\n\n";
    text += "const uint8_t GLYPH_BITS[256][16] = {\n";
    char line[160];
    for (int character = 0; character < CHARACTER_COUNT; ++character) {
        std::snprintf(line, sizeof line, "    /* %02X */ {", character);
        text += line;
        for (int y = 0; y < font.height; ++y) {
            std::snprintf(line, sizeof line, "0x%02X%s", font.bits[character][y],
                          y + 1 < font.height ? ", " : "},\n");
            text += line;
        }
    }
    text += "};\n\n}  // namespace rowscan\n";
    return write_whole(text, out_path, error);
}

void append_rows(const Font& font, const char* name, std::string* text)
{
    char line[160];
    std::snprintf(line, sizeof line, "const uint8_t %s[256][%d] = {\n", name, font.height);
    *text += line;
    for (int character = 0; character < CHARACTER_COUNT; ++character) {
        std::snprintf(line, sizeof line, "    /* %02X */ {", character);
        *text += line;
        for (int y = 0; y < font.height; ++y) {
            std::snprintf(line, sizeof line, "0x%02X%s", font.bits[character][y],
                          y + 1 < font.height ? ", " : "},\n");
            *text += line;
        }
    }
    *text += "};\n\n";
}

// The VGA BIOS's fonts: its 8x16 (the VGA font's first 8 dots), the EGA's 8x14 and the CGA's 8x8.
int write_rom_fonts(int argc, char** argv)
{
    if (argc != 6) return usage();
    const char* out_path = argv[2];
    const struct {
        const char* path;
        Shape shape;
        const char* name;
    } fonts[] = {{argv[3], VGA_9X16, "ROM_FONT_8X16"},
                 {argv[4], EGA_8X14, "ROM_FONT_8X14"},
                 {argv[5], CGA_8X8, "ROM_FONT_8X8"}};
    std::string text = "// Generated by rowscan-fontgen --rom from fonts-pc. Do not edit.\n";
    text += "#include \"emu/rom_fonts.h\"\n\nnamespace emu {\n\n";
    std::string error;
    for (const auto& f : fonts) {
        Font font;
        if (!build_font(f.path, f.shape, &font, &error)) {
            std::fprintf(stderr, "rowscan-fontgen: %s\n", error.c_str());
            return 1;
        }
        append_rows(font, f.name, &text);
    }
    text += "}  // namespace emu\n";
    if (!write_whole(text, out_path, &error)) {
        std::fprintf(stderr, "rowscan-fontgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

bool write_whole(const std::string& text, const char* out_path, std::string* error)
{
    // Write beside and rename, so an interrupted build never leaves half a table behind.
    const std::string temp_path = std::string(out_path) + ".tmp";
    {
        std::ofstream out(temp_path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) {
            *error = "cannot write " + temp_path;
            return false;
        }
    }
    if (std::rename(temp_path.c_str(), out_path) != 0) {
        *error = "cannot rename " + temp_path + " to " + out_path;
        return false;
    }
    return true;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: rowscan-fontgen FONT.ttf OUT.cpp\n"
                 "       rowscan-fontgen FONT.ttf --show HEX...\n"
                 "       rowscan-fontgen --rom OUT.cpp VGA9.ttf EGA8.ttf CGA.ttf\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return usage();
    if (std::strcmp(argv[1], "--rom") == 0) return write_rom_fonts(argc, argv);
    const char* font_path = argv[1];
    Font font;
    std::string error;
    if (!build_font(font_path, VGA_9X16, &font, &error)) {
        std::fprintf(stderr, "rowscan-fontgen: %s\n", error.c_str());
        return 1;
    }
    if (!font.ninth_column_mismatches.empty()) {
        // The font draws the 9th column itself; where it disagrees with the C0h-DFh rule the
        // renderer follows the rule (that is what the attribute controller does), so say so.
        std::fprintf(stderr,
                     "rowscan-fontgen: note: the font's own 9th column differs from the "
                     "line-graphics rule for");
        for (int character : font.ninth_column_mismatches) std::fprintf(stderr, " %02X", character);
        std::fprintf(stderr, "\n");
    }
    if (std::strcmp(argv[2], "--show") == 0) {
        for (int i = 3; i < argc; ++i) {
            char* end = nullptr;
            const long character = std::strtol(argv[i], &end, 16);
            if (*end != '\0' || character < 0 || character >= CHARACTER_COUNT) return usage();
            show_glyph(font, static_cast<int>(character));
        }
        return 0;
    }
    if (argc != 3) return usage();
    if (!write_table(font, font_path, argv[2], &error)) {
        std::fprintf(stderr, "rowscan-fontgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
