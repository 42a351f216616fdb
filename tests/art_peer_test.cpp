// SPDX-License-Identifier: MIT
// The art formats' readers against ansilove, which reads BIN, XBin, ADF, IDF, Tundra and
// PCBoard on its own: each file, made from its format's definition, is read by rowscan's one
// reading and drawn by ansilove (8-dot cells), and every cell of the art must hold the colours
// the sheet says: its attribute's through the file's own palette (or the VGA's), each where the
// glyph of the file's own font (or the VGA's) has dots and where it has none. Then rowscan-shot
// draws the first screen, which must be the same cells as the VGA shows them once the program
// has loaded the file's palette and font, in rows as high as the font's cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "authoring/sheet_reader.h"
#include "tests/art_files.h"
#include "tests/support/png_picture.h"
#include "tests/support/scratch.h"

namespace {

namespace af = art_files;
namespace sr = sheet_reader;
using rowscan::test_support::quoted;
using rowscan::test_support::run_shell;
using rowscan::test_support::ScratchDir;
using rowscan::test_support::spit;

using rowscan::test_support::Picture;
using rowscan::test_support::read_png;

std::set<std::uint32_t> colours_in(const Picture& picture, int x0, int y0, int w, int h)
{
    std::set<std::uint32_t> present;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x)
            present.insert(picture.pixels[static_cast<std::size_t>(y) *
                                              static_cast<std::size_t>(picture.width) +
                                          static_cast<std::size_t>(x)]);
    }
    return present;
}

// A DAC colour as 8 bits a channel, as both draw it.
std::uint32_t rgb_of(const sr::Rgb6& c)
{
    const auto eight = [](std::uint8_t six) {
        return static_cast<std::uint32_t>(six << 2 | six >> 4);
    };
    return eight(c.red) << 16 | eight(c.green) << 8 | eight(c.blue);
}

const sr::Palette VGA = {{{0, 0, 0},
                          {0, 0, 42},
                          {0, 42, 0},
                          {0, 42, 42},
                          {42, 0, 0},
                          {42, 0, 42},
                          {42, 21, 0},
                          {42, 42, 42},
                          {21, 21, 21},
                          {21, 21, 63},
                          {21, 63, 21},
                          {21, 63, 63},
                          {63, 21, 21},
                          {63, 21, 63},
                          {63, 63, 21},
                          {63, 63, 63}}};

// Whether a glyph has dots (of the foreground) and gaps (of the background), by the sheet's own
// font or, without one, by the VGA's.
std::pair<bool, bool> dots_and_gaps(const sr::Sheet& sheet, std::uint8_t character)
{
    if (!sheet.font) {
        const af::Fill fill = af::fill_of(character);
        return {fill != af::Fill::blank, fill != af::Fill::full};
    }
    bool dots = false, gaps = false;
    for (std::size_t line = 0; line < sheet.font->height; ++line) {
        const std::uint8_t bits = sheet.font->glyphs[character * sheet.font->height + line];
        dots = dots || bits != 0;
        gaps = gaps || bits != 0xFF;
    }
    return {dots, gaps};
}

// The colours a cell of the sheet shows through a palette.
std::set<std::uint32_t> expected_colours(const sr::Sheet& sheet, std::size_t cell,
                                         const sr::Palette& palette)
{
    const std::uint8_t attribute = sheet.attributes[cell];
    const auto [dots, gaps] = dots_and_gaps(sheet, sheet.text[cell]);
    std::set<std::uint32_t> present;
    if (dots) present.insert(rgb_of(palette[attribute & 15]));
    if (gaps) present.insert(rgb_of(palette[sheet.ice ? attribute >> 4 : attribute >> 4 & 7]));
    return present;
}

std::string names(const std::set<std::uint32_t>& colours)
{
    std::string out;
    char hex[8];
    for (const std::uint32_t c : colours) {
        std::snprintf(hex, sizeof hex, "%06X", c);
        out += (out.empty() ? "" : "+") + std::string(hex);
    }
    return out.empty() ? "nothing" : out;
}

struct Case {
    const char* name;
    const char* file;  // its name tells ansilove the format
    std::string bytes;
    const char* ansilove_options;
    const char* format;  // as the table of formats names it
    // ansilove sizes a Tundra picture by the row it ends on, counted from 1 until a move and
    // from 0 after one: a row short of the art after a move.
    std::size_t peer_rows_short = 0;
};

std::string tundra()
{
    // Colours of 6 bits a channel exactly (the DAC's), a VGA one and three that are not.
    std::string art = "\x18TUNDRA24";
    const std::uint32_t colours[] = {0xAA0000, 0x410082, 0xC3C341, 0x00AAAA};
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 80; ++c) {
            const char character = "AB\xDB \xDCz"[(r + c) % 6];
            if (c % 7 == 0) {
                art += '\x06';
                art += character;
                art += af::tundra_colour(colours[(r + c) % 4]);
                art += af::tundra_colour(colours[(r + c + 1) % 4]);
            } else if (c % 11 == 5) {
                art += c % 2 ? '\x04' : '\x02';
                art += character;
                art += af::tundra_colour(colours[(r + c + 2) % 4]);
            } else {
                art += character;
            }
        }
    }
    // A move back to the 3rd row, 11th column, and a letter there; then to a 7th row.
    art += '\x01' + af::big_endian(2) + af::big_endian(10) + "Q";
    art += '\x01' + af::big_endian(6) + af::big_endian(0) + "E";
    return art;
}

std::string pcboard()
{
    std::string art = "@CLS@";
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 80; c += 4) {
            const char* hex = "0123456789ABCDEF";
            art += std::string("@X") + hex[(r + c) % 8] + hex[(r * 3 + c / 4) % 16];
            art += "\xDB\xDC A";
        }
        art += "\r\n";
    }
    return art;
}

// ANSI art that its SAUCE record puts in "IBM VGA50", the VGA's 8x8 font (80x50), 60 rows.
std::string ansi_vga50()
{
    std::string art;
    for (int r = 0; r < 60; ++r) {
        for (int c = 0; c < 76; c += 4) {
            art += "\x1b[0;3" + std::to_string((r + c) % 8) + ";4" +
                   std::to_string((r * 3 + c / 4) % 8) + "m\xDB\xDC A";
        }
        art += "\r\n";
    }
    return art + af::sauce(1, 1, 80, 60, 0, "IBM VGA50");
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> table = {
        // 160 columns without a record: each row wrapped into two of the sheet. Blinking, so no
        // bit 7: ansilove shows background 8 as dark grey where the VGA blinks on black.
        {"bin_160", "art.bin", af::cells(160, 6, 0x7F), "", "BIN"},
        // 80 columns from SAUCE (BinaryText's file type is half the width), iCE by its flag;
        // ansilove is told both.
        {"bin_sauce_80", "art.bin", af::cells(80, 12) + af::sauce(5, 40, 0, 0, 0x01), "-i -c 80",
         "BIN"},
        {"xbin_raw", "art.xb",
         af::xbin_header(80, 10, 16, 0x01 | 0x02 | 0x08) + af::palette() + af::font(16) +
             af::cells(80, 10),
         "", "XBin"},
        {"xbin_compressed", "art.xb",
         af::xbin_header(80, 10, 16, 0x01 | 0x02 | 0x04 | 0x08) + af::palette() + af::font(16) +
             af::xbin_compress(af::cells(80, 5) + std::string(80 * 5 * 2, '\x00')),
         "", "XBin"},
        // 80x50's font of 8 lines, and 120 columns.
        {"xbin_font8_wide", "art.xb",
         af::xbin_header(120, 8, 8, 0x02 | 0x08) + af::font(8) + af::cells(120, 8), "", "XBin"},
        {"adf", "art.adf", af::adf(af::cells(80, 9)), "", "ADF"},
        {"idf", "art.idf", af::idf(80, af::cells(80, 4) + std::string(3 * 160, '\x11')), "", "IDF"},
        {"tundra", "art.tnd", tundra(), "", "Tundra", 1},
        {"pcboard", "art.pcb", pcboard(), "", "PCBoard"},
        // 80x50: the VGA's 8x8 font by SAUCE's name, ansilove's by its option.
        {"ansi_vga50", "art.ans", ansi_vga50(), "-f 80x50", "ANSI art"},
    };
    return table;
}

class ArtPeer : public ScratchDir, public ::testing::WithParamInterface<Case> {};

TEST_P(ArtPeer, EveryCellHasItsColours)
{
    if (std::string(ANSILOVE).empty()) GTEST_SKIP() << "ansilove is not installed";
    const Case& c = GetParam();
    const std::string file = in_dir(c.file), theirs = in_dir("ansilove.png");
    spit(file, c.bytes);
    const sr::Sheet sheet = sr::read_sheet_file(file);
    ASSERT_TRUE(sheet.ok()) << sr::format_messages(file, sheet);
    ASSERT_STREQ(sheet.format, c.format);
    const auto peer = run_shell(std::string(ANSILOVE) + " -q -b 8 " + c.ansilove_options + " -o " +
                                    quoted(theirs) + " " + quoted(file),
                                in_dir("peer.out"), in_dir("peer.err"));
    ASSERT_EQ(peer.exit_code, 0) << peer.err;
    Picture picture;
    ASSERT_TRUE(read_png(theirs, &picture));

    const int cell_h = sheet.font ? static_cast<int>(sheet.font->height) : 16;
    const std::size_t columns = sheet.columns;
    const std::size_t per_row = (columns + 79) / 80;
    ASSERT_EQ(picture.width, static_cast<int>(columns) * 8);
    const std::size_t art_rows = sheet.rows / per_row;
    ASSERT_EQ(picture.height, static_cast<int>(art_rows - c.peer_rows_short) * cell_h)
        << "rows differ";
    const sr::Palette& palette = sheet.palette ? *sheet.palette : VGA;
    int compared = 0, unexpected = 0;
    std::string report;
    for (std::size_t r = 0; r < art_rows - c.peer_rows_short; ++r) {
        for (std::size_t x = 0; x < columns; ++x) {
            const std::size_t cell = (r * per_row + x / 80) * 80 + x % 80;
            const std::set<std::uint32_t> want = expected_colours(sheet, cell, palette);
            const std::set<std::uint32_t> got = colours_in(picture, static_cast<int>(x) * 8,
                                                           static_cast<int>(r) * cell_h, 8, cell_h);
            ++compared;
            if (want == got) continue;
            if (++unexpected <= 20) {
                report += "  row " + std::to_string(r + 1) + " column " + std::to_string(x + 1) +
                          ": rowscan " + names(want) + ", ansilove " + names(got) + "\n";
            }
        }
    }
    std::printf("%s: %d cells compared\n", c.name, compared);
    EXPECT_GT(compared, 0);
    EXPECT_EQ(unexpected, 0) << unexpected << " of " << compared << " cells differ:\n" << report;
}

// What the window and the DOS program show: the same cells through the file's palette and font,
// the first screen of them.
TEST_P(ArtPeer, FirstScreenIsTheSheetInItsOwnLook)
{
    const Case& c = GetParam();
    const std::string file = in_dir(c.file), ours = in_dir("rowscan.png");
    spit(file, c.bytes);
    // As every door reads it: a wide sheet's rows kept whole, its first 80 columns on screen.
    sr::ReadOptions whole;
    whole.keep_width = true;
    const sr::Sheet sheet = sr::read_sheet_file(file, whole);
    ASSERT_TRUE(sheet.ok());
    const auto shot = run_shell(std::string(ROWSCAN_SHOT) + " --sheet " + quoted(file) + " " +
                                    quoted(ours) + " < /dev/null",
                                in_dir("shot.out"), in_dir("shot.err"));
    ASSERT_EQ(shot.exit_code, 0) << shot.err;
    Picture screen;
    ASSERT_TRUE(read_png(ours, &screen));
    ASSERT_EQ(screen.width, 720);
    ASSERT_EQ(screen.height, 400);
    const sr::Palette& palette = sheet.palette ? *sheet.palette : VGA;
    const int cell_h = sheet.font ? static_cast<int>(sheet.font->height) : 16;
    int unexpected = 0;
    std::string report;
    for (std::size_t r = 0;
         r < std::min<std::size_t>(static_cast<std::size_t>(400 / cell_h), sheet.rows_shown); ++r) {
        for (std::size_t x = 0; x < 80; ++x) {
            const std::set<std::uint32_t> want =
                expected_colours(sheet, r * sheet.row_cells + x, palette);
            const std::set<std::uint32_t> got = colours_in(screen, static_cast<int>(x) * 9,
                                                           static_cast<int>(r) * cell_h, 9, cell_h);
            if (want == got) continue;
            if (++unexpected <= 20) {
                report += "  row " + std::to_string(r + 1) + " column " + std::to_string(x + 1) +
                          ": sheet " + names(want) + ", screen " + names(got) + "\n";
            }
        }
    }
    EXPECT_EQ(unexpected, 0) << report;
}

// A 205-column XBin panned to its right edge (End held): the screen shows what ansilove draws in
// the art's last 80 columns, cell for cell, on every row of the first screen.
class WidePeer : public ScratchDir {};

TEST_F(WidePeer, TheRightEdgeShowsTheArtsLastEightyColumns)
{
    if (std::string(ANSILOVE).empty()) GTEST_SKIP() << "ansilove is not installed";
    constexpr std::size_t COLUMNS = 205, ROWS = 30;
    const std::string file = in_dir("wide.xb"), theirs = in_dir("ansilove.png"),
                      ours = in_dir("rowscan.png"), script = in_dir("keys");
    spit(file, af::xbin_header(COLUMNS, ROWS, 16, 0x08) + af::cells(COLUMNS, ROWS));
    // End from rest reaches 16 dots a frame by the 33rd frame: 1,125 dots in well under 300.
    spit(script, "4F*300\n");
    const auto peer =
        run_shell(std::string(ANSILOVE) + " -q -b 8 -o " + quoted(theirs) + " " + quoted(file),
                  in_dir("peer.out"), in_dir("peer.err"));
    ASSERT_EQ(peer.exit_code, 0) << peer.err;
    const auto shot = run_shell(std::string(ROWSCAN_SHOT) + " --sheet " + quoted(file) + " " +
                                    quoted(ours) + " < " + quoted(script),
                                in_dir("shot.out"), in_dir("shot.err"));
    ASSERT_EQ(shot.exit_code, 0) << shot.err;
    Picture picture, screen;
    ASSERT_TRUE(read_png(theirs, &picture));
    ASSERT_TRUE(read_png(ours, &screen));
    ASSERT_EQ(picture.width, static_cast<int>(COLUMNS) * 8);
    ASSERT_EQ(screen.width, 720);
    int unexpected = 0, compared = 0;
    std::string report;
    for (std::size_t r = 0; r < 25; ++r) {
        for (std::size_t x = 0; x < 80; ++x) {
            const std::size_t column = COLUMNS - 80 + x;
            const std::set<std::uint32_t> peer_cell =
                colours_in(picture, static_cast<int>(column) * 8, static_cast<int>(r) * 16, 8, 16);
            const std::set<std::uint32_t> screen_cell =
                colours_in(screen, static_cast<int>(x) * 9, static_cast<int>(r) * 16, 9, 16);
            ++compared;
            if (peer_cell == screen_cell) continue;
            if (++unexpected <= 20) {
                report += "  row " + std::to_string(r + 1) + " column " +
                          std::to_string(column + 1) + ": ansilove " + names(peer_cell) +
                          ", screen " + names(screen_cell) + "\n";
            }
        }
    }
    EXPECT_EQ(compared, 2000);
    EXPECT_EQ(unexpected, 0) << unexpected << " of " << compared << " cells differ:\n" << report;
}

INSTANTIATE_TEST_SUITE_P(Formats, ArtPeer, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
