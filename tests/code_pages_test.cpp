// SPDX-License-Identifier: MIT
// The DOS code pages' tables and fonts (authoring/code_pages.h), held to glibc's iconv and to a
// FreeType rasterisation of fonts-pc done here, apart from rowscan-fontgen's; which code page a
// text is shown in; what a SAUCE font name asks for; and a Cyrillic sheet's picture.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "authoring/code_pages.h"
#include "authoring/sauce.h"
#include "authoring/sheet_reader.h"
#include "base/cp437.h"
#include "glyph_table.h"
#include "tests/support/png_picture.h"
#include "tests/support/scratch.h"

namespace {

namespace sr = sheet_reader;

// The code point glibc gives a byte of a code page, 0 for none.
char32_t iconv_code_point(unsigned code_page, std::uint8_t byte)
{
    const std::string name = "CP" + std::to_string(code_page);
    iconv_t converter = iconv_open("UTF-32LE", name.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return 0;
    char in_byte = static_cast<char>(byte);
    unsigned char out[4] = {};
    char* in = &in_byte;
    char* out_at = reinterpret_cast<char*>(out);
    std::size_t in_left = 1, out_left = sizeof out;
    const std::size_t done = iconv(converter, &in, &in_left, &out_at, &out_left);
    iconv_close(converter);
    if (done == static_cast<std::size_t>(-1) || out_left != 0) return 0;
    return char32_t{out[0]} | char32_t{out[1]} << 8 | char32_t{out[2]} << 16;
}

// One glyph of a fonts-pc file as the VGA holds it: `height` rows of the cell's first 8 dots,
// the baseline `ascent` rows down, one font unit a dot at `pixels` a em.
std::vector<std::uint8_t> rasterise(const char* path, char32_t code_point, int height, int ascent,
                                    int pixels)
{
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(height), 0);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) return {};
    if (FT_New_Face(library, path, 0, &face) == 0 &&
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) == 0 &&
        FT_Load_Char(face, code_point, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0) {
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        for (unsigned y = 0; y < bitmap.rows; ++y) {
            for (unsigned x = 0; x < bitmap.width; ++x) {
                const unsigned char* line = bitmap.buffer + static_cast<long>(y) * bitmap.pitch;
                if ((line[x / 8] & (0x80 >> (x % 8))) == 0) continue;
                const int row = ascent - face->glyph->bitmap_top + static_cast<int>(y);
                const int column = face->glyph->bitmap_left + static_cast<int>(x);
                if (row >= 0 && row < height && column >= 0 && column < 8)
                    rows[static_cast<std::size_t>(row)] |=
                        static_cast<std::uint8_t>(0x80 >> column);
            }
        }
    }
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return rows;
}

struct FontFile {
    const char* path;
    std::size_t height, dots;
    int ascent, pixels;
};
const FontFile FONTS[] = {
    {ROWSCAN_VGA_FONT, 16, 9, 12, 16},
    {ROWSCAN_VGA8_FONT, 16, 8, 12, 16},
    {ROWSCAN_EGA_FONT, 14, 8, 11, 16},
    {ROWSCAN_CGA_FONT, 8, 8, 7, 8},
};

std::vector<std::uint8_t> glyph_of(unsigned code_page, std::uint8_t byte, const FontFile& font)
{
    const std::vector<std::uint8_t> all = code_pages::glyphs(code_page, font.height, font.dots);
    const auto at = all.begin() + static_cast<long>(byte * font.height);
    return {at, at + static_cast<long>(font.height)};
}

// A byte of a code page draws the glyph of the character glibc gives it, in each font.
TEST(CodePages, EachByteDrawsTheGlyphOfItsCharacter)
{
    const struct {
        unsigned code_page;
        std::uint8_t byte;
        char32_t drawn;  // the code point whose glyph is drawn; 0: the one iconv gives
    } cases[] = {
        {866, 0x80, 0},       // А
        {866, 0xF0, 0},       // Ё
        {866, 0xB0, 0},       // ░, as in 437
        {850, 0xB7, 0},       // À
        {852, 0xA5, 0},       // ą
        {737, 0x80, 0},       // Α
        {737, 0x98, 0},       // α: the font's own Greek
        {862, 0x80, 0},       // א
        {857, 0x8D, 0},       // ı
        {1125, 0xF4, 0},      // Ґ
        {775, 0xEF, 0},       // ’
        {865, 0xE0, 0x0251},  // 437's α, drawn as the VGA draws it (pc-facts)
        {866, 0x01, 0x263A},  // CP437's graphics below 20h in every code page
        {850, 0x7F, 0x2302}, {852, 0x41, 'A'},
    };
    for (const auto& c : cases) {
        const char32_t meant = c.byte < 0x80 ? rowscan::unicode_from_cp437(c.byte)
                                             : iconv_code_point(c.code_page, c.byte);
        SCOPED_TRACE("code page " + std::to_string(c.code_page) + " byte " +
                     std::to_string(c.byte));
        ASSERT_NE(meant, 0u);
        EXPECT_EQ(code_pages::unicode(c.code_page, c.byte), meant);
        EXPECT_EQ(code_pages::byte_of(c.code_page, meant).value_or(0),
                  c.byte < 0x20 || c.byte == 0x7F ? 0 : c.byte);
        for (const FontFile& font : FONTS) {
            SCOPED_TRACE(font.path);
            const std::vector<std::uint8_t> expected =
                rasterise(font.path, c.drawn != 0 ? c.drawn : meant, static_cast<int>(font.height),
                          font.ascent, font.pixels);
            EXPECT_NE(expected, std::vector<std::uint8_t>(font.height, 0));
            EXPECT_EQ(glyph_of(c.code_page, c.byte, font), expected);
        }
    }
}

// A byte glibc leaves unassigned holds no character and draws blank.
TEST(CodePages, UnassignedBytesAreBlank)
{
    for (const auto& [code_page, byte] : {std::pair{857u, 0xD5}, {857u, 0xE7}, {869u, 0x80}}) {
        const auto b = static_cast<std::uint8_t>(byte);
        EXPECT_EQ(iconv_code_point(code_page, b), 0u);
        EXPECT_EQ(code_pages::unicode(code_page, b), 0u);
        for (const FontFile& font : FONTS)
            EXPECT_EQ(glyph_of(code_page, b, font), std::vector<std::uint8_t>(font.height, 0));
    }
}

// Every code page's high half is glibc's, both ways; 437's is the program's one table.
TEST(CodePages, HighHalvesAreGlibcsBothWays)
{
    ASSERT_GE(code_pages::numbers().size(), 17u);
    EXPECT_EQ(code_pages::numbers().front(), 437u);
    for (const unsigned code_page : code_pages::numbers()) {
        SCOPED_TRACE(code_page);
        for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
            const auto b = static_cast<std::uint8_t>(byte);
            const char32_t meant = code_pages::unicode(code_page, b);
            EXPECT_EQ(meant, iconv_code_point(code_page, b)) << byte;
            if (meant != 0) {
                EXPECT_EQ(code_pages::byte_of(code_page, meant), b) << byte;
            }
        }
    }
    for (char32_t c = 0; c < 0x3000; ++c)
        EXPECT_EQ(code_pages::byte_of(437, c), rowscan::cp437_from_unicode(c)) << c;
}

// Code page 437 at 16 lines is the renderer's font, the one the VGA shows without a font loaded.
TEST(CodePages, Code437At16LinesIsTheRenderersFont)
{
    const std::vector<std::uint8_t> glyphs = code_pages::glyphs(437, 16, 9);
    ASSERT_EQ(glyphs.size(), 256u * 16);
    EXPECT_EQ(std::memcmp(glyphs.data(), rowscan::GLYPH_BITS, glyphs.size()), 0);
    EXPECT_TRUE(code_pages::glyphs(437, 19, 9).empty());
    EXPECT_TRUE(code_pages::glyphs(864, 16, 9).empty());
}

// The code page a text in Unicode is shown in.
TEST(CodePages, TextIsShownInTheCodePageThatHoldsIt)
{
    const struct {
        const char* text;
        unsigned code_page;
    } cases[] = {
        {"plain ASCII", 437},
        {"café ╔═╗ ░▒▓", 437},
        {"€5, “quoted”", 437},                   // no DOS page has them: 437 stays
        {"À la CRÈME", 850},                     // accented capitals 437 lacks
        {"© 1998", 850},                         //
        {"Привет, ёж", 866},                     //
        {"Καλημέρα", 737},                       //
        {"Zażółć gęślą jaźń", 852},              //
        {"Türkçe ğüşı", 857},                    // only a national page holds it all
        {"שלום", 862},                           //
        {"Привіт, ґанок", 1125},                 // Ukrainian і and ґ, which 866 lacks
        {"Привет שלום €", 866},                  // none holds all: the most of the five
        {"Ünïcödé, “curly” and ‘single’", 437},  // 775 holds the quotes, and is no main page
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(code_pages::tally(c.text, sr::decode_utf8).best(), c.code_page);
    }
}

// What a SAUCE font name asks for, and what the sheet is shown in.
TEST(CodePages, SauceFontNamesGiveTheCodePageAndCell)
{
    const struct {
        const char* name;
        std::uint8_t spacing;  // TFlags bits 1-2
        bool ibm, available;
        unsigned code_page;
        std::size_t height, dots;
        const char* font_name;
        const char* note;  // a part of the reading's note, "" for none
    } cases[] = {
        {"IBM VGA", 0, true, true, 437, 16, 9, "the VGA's, 9x16", ""},
        // 8-dot cells asked for are shown 9 dots wide, said in a note.
        {"IBM VGA", 1, true, true, 437, 16, 8, "the VGA's, 9x16",
         "drawn for 8-dot cells; shown in the VGA's 9-dot ones"},
        {"IBM VGA 437", 2, true, true, 437, 16, 9, "the VGA's, 9x16", ""},
        {"IBM VGA50", 0, true, true, 437, 8, 9, "code page 437, 9x8",
         "shown in its SAUCE font \"IBM VGA50\": code page 437, 9x8"},
        {"IBM EGA", 1, true, true, 437, 14, 8, "code page 437, 9x14", "code page 437, 9x14"},
        {"IBM EGA43", 0, true, true, 437, 8, 9, "code page 437, 9x8", ""},
        {"IBM VGA 866", 0, true, true, 866, 16, 9, "code page 866, 9x16",
         "code page 866, Cyrillic, 9x16"},
        {"IBM EGA 850", 0, true, true, 850, 14, 9, "code page 850, 9x14", ""},
        {"IBM VGA50 852", 1, true, true, 852, 8, 8, "code page 852, 9x8", ""},
        {"IBM VGA25G", 0, true, false, 437, 16, 9, "the VGA's, 9x16",
         "is not available: there is no font of 19 lines; shown at 16"},
        {"IBM VGA25G 866", 0, true, false, 866, 16, 9, "code page 866, 9x16", "19 lines"},
        {"IBM VGA 720", 0, true, false, 437, 16, 9, "the VGA's, 9x16",
         "no font of code page 720; shown in code page 437"},
        {"IBM VGA MIK", 0, false, false, 437, 16, 9, "the VGA's, 9x16", "is not available"},
        {"Amiga Topaz 2+", 0, false, false, 437, 16, 9, "the VGA's, 9x16",
         "its SAUCE font \"Amiga Topaz 2+\" is not available; shown in the VGA's"},
        {"C64 PETSCII unshifted", 2, false, false, 437, 16, 9, "the VGA's, 9x16", "not available"},
        {"IBM VGA50X", 0, false, false, 437, 16, 9, "the VGA's, 9x16", "not available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // ANSI art of one 80h, with its record.
        std::string record = "SAUCE00" + std::string(83, ' ') + std::string(4, '\0');
        record += std::string("\x01\x01\x50\0\x01\0\0\0\0\0\0", 11);
        record += static_cast<char>(c.spacing << 1);
        record += c.name;
        record.resize(128, '\0');
        const sauce::Found found = sauce::find("x\x1A" + record);
        ASSERT_TRUE(found.record);
        const sauce::FontRequest request = sauce::font_request(*found.record);
        EXPECT_EQ(request.ibm, c.ibm);
        EXPECT_EQ(request.available, c.available);
        EXPECT_EQ(request.code_page, c.code_page);
        EXPECT_EQ(request.height, c.height);

        const sr::Sheet sheet = sr::read_sheet("\x1B[31m\x80\r\n\x1A" + record);
        ASSERT_TRUE(sheet.ok());
        EXPECT_EQ(sheet.code_page, c.code_page);
        EXPECT_EQ(sheet.cell_dots, c.dots);
        EXPECT_EQ(sheet.font_name, c.font_name);
        EXPECT_EQ(sheet.text.at(0), 0x80);  // the byte, whatever the code page
        const bool own_rom = c.code_page == 437 && c.height == 16;
        ASSERT_EQ(sheet.font.has_value(), !own_rom);
        if (!own_rom) {
            EXPECT_EQ(sheet.font->height, c.height);
            EXPECT_EQ(sheet.font->glyphs, code_pages::glyphs(c.code_page, c.height, c.dots));
        }
        std::string notes;
        for (const sr::SheetMessage& note : sheet.notes) notes += note.message + "\n";
        if (*c.note) {
            EXPECT_NE(notes.find(c.note), std::string::npos) << notes;
        } else if (own_rom) {
            EXPECT_EQ(notes, "");
        }
    }
}

// The art formats' cells: 8 dots for XBin, ADF and IDF, as their fonts are drawn; 9 for BIN, the
// VGA's text mode; a file's own font is named as its own.
TEST(CodePages, ArtFormatsGiveTheirCellAndFont)
{
    const std::string cells = std::string("A\x07", 2) + std::string("B\x07", 2);
    const auto xbin = [&](std::uint8_t flags, std::size_t characters) {
        std::string file = "XBIN\x1A";
        file += std::string("\x02\x00\x01\x00\x10", 5) + static_cast<char>(flags);
        file += std::string(characters * 16, '\x18');
        return file + cells;
    };
    const struct {
        const char* name;
        std::string file;
        const char* file_name;
        const char* format;
        std::size_t dots;
        const char* font_name;
    } cases[] = {
        {"BIN", cells + std::string(156, '\0'), "art.bin", "BIN", 9, "the VGA's, 9x16"},
        {"XBin without a font", xbin(0x00, 0), "art.xb", "XBin", 8, "the VGA's, 9x16"},
        {"XBin with its font", xbin(0x02, 256), "art.xb", "XBin", 8, "the file's own, 9x16"},
        {"XBin with 512 characters", xbin(0x12, 512), "art.xb", "XBin", 8,
         "the file's own, 9x16, 512 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sr::Sheet sheet = sr::read_sheet(c.file, {}, c.file_name);
        ASSERT_TRUE(sheet.ok()) << sr::format_messages(c.file_name, sheet);
        EXPECT_STREQ(sheet.format, c.format);
        EXPECT_EQ(sheet.cell_dots, c.dots);
        EXPECT_EQ(sheet.font_name, c.font_name);
        EXPECT_EQ(sheet.code_page, 437u);
    }
}

}  // namespace

namespace {

class CodePagePicture : public rowscan::test_support::ScratchDir {};

// The code points of a line of UTF-8 (the fixture's is well formed).
std::u32string code_points_of(const std::string& line)
{
    std::u32string out;
    for (std::size_t i = 0; i < line.size();) {
        const auto b = static_cast<unsigned char>(line[i]);
        const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            c = c << 6 | (static_cast<unsigned char>(line[i + k]) & 0x3F);
        out += c;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// A Cyrillic sheet in UTF-8, shown by rowscan-shot: every cell of its lines is drawn dot for dot
// in fonts-pc's glyph of the letter the file holds (through code page 866's font, which the
// program loads), in the plain sheet's green on black.
TEST_F(CodePagePicture, CyrillicTextIsDrawnInFontsPcsGlyphs)
{
    const std::string png = in_dir("shot.png");
    const auto shot = rowscan::test_support::run_shell(
        std::string(ROWSCAN_SHOT) + " --sheet " + CYRILLIC_SHEET + " " + png + " < /dev/null",
        in_dir("out"), in_dir("err"));
    ASSERT_EQ(shot.exit_code, 0) << shot.err;
    rowscan::test_support::Picture picture;
    ASSERT_TRUE(rowscan::test_support::read_png(png, &picture));
    ASSERT_EQ(picture.width, 720);

    std::FILE* in = std::fopen(CYRILLIC_SHEET, "rb");
    ASSERT_NE(in, nullptr);
    std::string text;
    for (int ch; (ch = std::fgetc(in)) != EOF;) text += static_cast<char>(ch);
    std::fclose(in);
    int cells = 0, wrong = 0;
    std::string report;
    std::size_t row = 0;
    for (std::size_t start = 0; start < text.size(); ++row) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::u32string line = code_points_of(text.substr(start, end - start));
        start = end + 1;
        for (std::size_t column = 0; column < line.size(); ++column) {
            const std::vector<std::uint8_t> want =
                rasterise(ROWSCAN_VGA_FONT, line[column], 16, 12, 16);
            ++cells;
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 8; ++x) {
                    const std::uint32_t dot =
                        picture.pixels[(row * 16 + static_cast<std::size_t>(y)) * 720 + column * 9 +
                                       static_cast<std::size_t>(x)];
                    const bool lit = want[static_cast<std::size_t>(y)] & (0x80 >> x);
                    if (dot != (lit ? 0x00AA00u : 0u) && ++wrong <= 5)
                        report += "row " + std::to_string(row) + " column " +
                                  std::to_string(column) + "\n";
                }
            }
        }
    }
    EXPECT_GT(cells, 100);
    EXPECT_EQ(wrong, 0) << report;
}

}  // namespace
