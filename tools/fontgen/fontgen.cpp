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
//   rowscan-fontgen --code-pages OUT.cpp VGA9.ttf VGA8.ttf EGA8.ttf CGA.ttf
//                                         write the DOS code pages' fonts (authoring/code_pages.h)
//
// The TrueType file is an outline trace of the ROM bitmaps on a 1/16-pixel-per-em grid, so a
// monochrome rasterisation at 16 pixels per em gives back the ROM dots exactly. The cell is
// 16 scanlines with the baseline 12 scanlines down; row 0 of a glyph is the cell's top scanline.

#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include "base/cp437.h"

#include <algorithm>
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
constexpr Shape VGA_8X16 = {16, 8, 12, 16};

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

// A NUL, a space and a no-break space draw nothing.
bool is_blank(char32_t code_point)
{
    return code_point == 0 || code_point == 0x20 || code_point == 0xA0;
}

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

// Rasterises each of the 256 code points of `code_points` in the font (0: a blank cell). With
// `missing`, a code point the font lacks is drawn blank and listed there; without, it is an error.
bool rasterise_all(const char* font_path, const Shape& shape,
                   const std::array<char32_t, CHARACTER_COUNT>& code_points, Font* font,
                   std::string* error, std::vector<int>* missing)
{
    Rasteriser rasteriser;
    if (!rasteriser.open(font_path, shape, error)) return false;
    font->height = shape.height;
    const int spare_dots = 9 - shape.width;  // rows are kept 9 dots wide, the 9th last
    for (int character = 0; character < CHARACTER_COUNT; ++character) {
        if (is_blank(code_points[character])) continue;
        if (missing && FT_Get_Char_Index(rasteriser.face, code_points[character]) == 0) {
            missing->push_back(character);
            continue;
        }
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

bool build_font(const char* font_path, const Shape& shape, Font* font, std::string* error)
{
    std::array<char32_t, CHARACTER_COUNT> code_points{};
    if (!build_code_points(&code_points, error)) return false;
    return rasterise_all(font_path, shape, code_points, font, error, nullptr);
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

// The DOS code pages whose fonts are made, by the name glibc's iconv knows each by. Left out,
// as fonts-pc does not draw their letters: 864 (Arabic, 87 of its bytes), 868 (Urdu, 70) and 874
// (Thai, 87); and 856, a Hebrew page with 41 bytes unassigned, where 862 is DOS's Hebrew.
struct CodePageSource {
    unsigned number;
    const char* iconv_name;
};
constexpr CodePageSource CODE_PAGES[] = {
    {437, "CP437"}, {737, "CP737"},   {775, "CP775"}, {850, "CP850"}, {851, "CP851"},
    {852, "CP852"}, {855, "CP855"},   {857, "CP857"}, {858, "CP858"}, {860, "CP860"},
    {861, "CP861"}, {862, "CP862"},   {863, "CP863"}, {865, "CP865"}, {866, "CP866"},
    {869, "CP869"}, {1125, "CP1125"},
};

// The code point glibc gives one byte of a code page, or 0 where the code page leaves it out.
char32_t iconv_code_point(iconv_t converter, uint8_t byte)
{
    char in_byte = static_cast<char>(byte);
    unsigned char out[8] = {};
    char* in = &in_byte;
    char* out_at = reinterpret_cast<char*>(out);
    std::size_t in_left = 1, out_left = sizeof out;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &in, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
        out_left != sizeof out - 4) {
        return 0;
    }
    return char32_t{out[0]} | char32_t{out[1]} << 8 | char32_t{out[2]} << 16 |
           char32_t{out[3]} << 24;
}

// A code page's 256 code points: 00h-7Fh CP437's (01h-1Fh and 7Fh its graphics, as every DOS
// code page font draws them), 80h-FFh glibc's. `drawn` holds those to rasterise: where the VGA
// font keeps CP437's glyph at a look-alike code point, that one.
bool code_page_points(const CodePageSource& page, std::array<char32_t, CHARACTER_COUNT>* meant,
                      std::array<char32_t, CHARACTER_COUNT>* drawn, std::string* error)
{
    iconv_t converter = iconv_open("UTF-32LE", page.iconv_name);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        *error = std::string("glibc's iconv does not know ") + page.iconv_name;
        return false;
    }
    std::array<char32_t, CHARACTER_COUNT> cp437{};
    build_code_points(&cp437, error);
    for (int character = 0; character < CHARACTER_COUNT; ++character) {
        const auto byte = static_cast<uint8_t>(character);
        const char32_t code_point = iconv_code_point(converter, byte);
        if (character >= 0x20 && character < 0x7F && code_point != byte) {
            iconv_close(converter);
            *error = std::string(page.iconv_name) + " is not ASCII at " + Rasteriser::hex(byte);
            return false;
        }
        const char32_t same = rowscan::unicode_from_cp437(byte);
        (*meant)[character] = character < 0x80 ? same : code_point;
        // CP437's own character at the same place is drawn with CP437's glyph.
        (*drawn)[character] = (*meant)[character] == same ? cp437[character] : (*meant)[character];
    }
    iconv_close(converter);
    return true;
}

void append_glyphs(const Font& font, int first, std::string* text)
{
    char line[160];
    for (int character = first; character < first + 128; ++character) {
        std::snprintf(line, sizeof line, "    /* %02X */ {", character);
        *text += line;
        for (int y = 0; y < font.height; ++y) {
            std::snprintf(line, sizeof line, "0x%02X%s", font.bits[character][y],
                          y + 1 < font.height ? ", " : "},\n");
            *text += line;
        }
    }
}

// The code pages' fonts at the VGA's 16 lines (its 9-dot and 8-dot glyphs), the EGA's 14 and
// the CGA's 8; 00h-7Fh once (the same in every code page), 80h-FFh a code page each.
int write_code_page_fonts(int argc, char** argv)
{
    if (argc != 7) return usage();
    const char* out_path = argv[2];
    const struct {
        const char* path;
        Shape shape;
        const char* name;
    } fonts[] = {{argv[3], VGA_9X16, "16_9"},
                 {argv[4], VGA_8X16, "16_8"},
                 {argv[5], EGA_8X14, "14"},
                 {argv[6], CGA_8X8, "8"}};
    constexpr std::size_t PAGES = sizeof CODE_PAGES / sizeof CODE_PAGES[0];
    std::string error;
    std::string text =
        "// Generated by rowscan-fontgen --code-pages from fonts-pc and glibc's iconv. Do not "
        "edit.\n#include \"authoring/code_page_data.h\"\n\nnamespace code_pages::data {\n\n";
    text += "const std::size_t CODE_PAGE_COUNT = " + std::to_string(PAGES) + ";\n";
    text += "const unsigned NUMBERS[] = {";
    for (const CodePageSource& page : CODE_PAGES) text += std::to_string(page.number) + ", ";
    text += "};\n\n";
    std::array<std::array<char32_t, CHARACTER_COUNT>, PAGES> meant{}, drawn{};
    for (std::size_t p = 0; p < PAGES; ++p) {
        if (!code_page_points(CODE_PAGES[p], &meant[p], &drawn[p], &error)) {
            std::fprintf(stderr, "rowscan-fontgen: %s\n", error.c_str());
            return 1;
        }
    }
    // A byte with no character, or whose character a font lacks, is blank in every font.
    std::array<std::vector<int>, PAGES> blank{};
    for (std::size_t p = 0; p < PAGES; ++p) {
        for (const auto& f : fonts) {
            Font font;
            std::vector<int> missing;
            if (!rasterise_all(f.path, f.shape, drawn[p], &font, &error, &missing)) {
                std::fprintf(stderr, "rowscan-fontgen: %s\n", error.c_str());
                return 1;
            }
            for (int character : missing) {
                if (std::find(blank[p].begin(), blank[p].end(), character) == blank[p].end())
                    blank[p].push_back(character);
            }
        }
        for (int character = 0x80; character < CHARACTER_COUNT; ++character) {
            if (meant[p][character] == 0) blank[p].push_back(character);
        }
        std::sort(blank[p].begin(), blank[p].end());
        for (int character : blank[p]) drawn[p][character] = 0;
        if (blank[p].empty()) continue;
        std::fprintf(stderr, "rowscan-fontgen: note: code page %u: %zu byte%s drawn blank:",
                     CODE_PAGES[p].number, blank[p].size(), blank[p].size() == 1 ? "" : "s");
        for (int character : blank[p]) {
            if (meant[p][character] == 0) {
                std::fprintf(stderr, " %02Xh (no character)", character);
            } else {
                std::fprintf(stderr, " %02Xh (U+%s, not in fonts-pc)", character,
                             Rasteriser::hex(meant[p][character]).c_str());
            }
        }
        std::fprintf(stderr, "\n");
    }
    text += "const char32_t HIGH_CODE_POINTS[][128] = {\n";
    for (std::size_t p = 0; p < PAGES; ++p) {
        text += "    {  // " + std::to_string(CODE_PAGES[p].number) + "\n       ";
        for (int character = 0x80; character < CHARACTER_COUNT; ++character) {
            char item[24];
            // A blank byte holds no character: the reader puts none there.
            std::snprintf(
                item, sizeof item, " 0x%04X,",
                drawn[p][character] != 0 ? static_cast<unsigned>(meant[p][character]) : 0u);
            text += item;
            if (character % 8 == 7) text += character == 0xFF ? "\n" : "\n       ";
        }
        text += "    },\n";
    }
    text += "};\n\n";
    for (const auto& f : fonts) {
        Font low;
        if (!rasterise_all(f.path, f.shape, drawn[0], &low, &error, nullptr)) {
            std::fprintf(stderr, "rowscan-fontgen: %s\n", error.c_str());
            return 1;
        }
        text += std::string("const std::uint8_t LOW_") + f.name + "[128][" +
                std::to_string(f.shape.height) + "] = {\n";
        append_glyphs(low, 0, &text);
        text += "};\n";
        text += std::string("const std::uint8_t HIGH_") + f.name + "[][128][" +
                std::to_string(f.shape.height) + "] = {\n";
        for (std::size_t p = 0; p < PAGES; ++p) {
            Font font;
            if (!rasterise_all(f.path, f.shape, drawn[p], &font, &error, nullptr)) {
                std::fprintf(stderr, "rowscan-fontgen: %s\n", error.c_str());
                return 1;
            }
            text += "  {  // " + std::to_string(CODE_PAGES[p].number) + "\n";
            append_glyphs(font, 0x80, &text);
            text += "  },\n";
        }
        text += "};\n\n";
    }
    text += "}  // namespace code_pages::data\n";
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
                 "       rowscan-fontgen --rom OUT.cpp VGA9.ttf EGA8.ttf CGA.ttf\n"
                 "       rowscan-fontgen --code-pages OUT.cpp VGA9.ttf VGA8.ttf EGA8.ttf "
                 "CGA.ttf\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return usage();
    if (std::strcmp(argv[1], "--rom") == 0) return write_rom_fonts(argc, argv);
    if (std::strcmp(argv[1], "--code-pages") == 0) return write_code_page_fonts(argc, argv);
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
