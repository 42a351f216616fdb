// SPDX-License-Identifier: MIT
// The art formats' readers (BIN, XBin, ADF, IDF, Tundra, PCBoard, Avatar): which format the
// table of formats tells a file to be, what each reads of small files made from its format's
// definition, and hostile files (cut short, wrong sizes, huge dimensions), which must give
// located messages and a sheet no bigger than the door holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "authoring/sheet_reader.h"
#include "tests/art_files.h"
#include "text/text.h"

namespace {

namespace af = art_files;
namespace sr = sheet_reader;

std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (const int v : values) out += static_cast<char>(v);
    return out;
}

const std::string ESC = "\x1B";
constexpr std::uint8_t PALETTE = 0x01, FONT = 0x02, COMPRESSED = 0x04, NON_BLINK = 0x08,
                       FONT_512 = 0x10;

// ---- Which format a file is --------------------------------------------------------------

struct Detection {
    const char* case_name;
    const char* file_name;  // "" for standard input
    std::string bytes;
    const char* format;
};

const std::vector<Detection>& detections()
{
    static const std::vector<Detection> table = {
        // By magic, whatever the name.
        {"xbin_magic", "art.txt", af::xbin_header(1, 1, 16, 0) + "A\x07", "XBin"},
        {"tundra_magic", "", "\x18TUNDRA24hello", "Tundra"},
        {"idf_magic", "x.ans",
         "\x04"
         "1.4" +
             std::string(8 + 4144, '\0'),
         "IDF"},
        {"idf_1_3", "x",
         "\x04"
         "1.3" +
             std::string(8 + 4144, '\0'),
         "IDF"},
        // By SAUCE type.
        {"bin_by_sauce", "art.txt", "A\x07" + af::sauce(5, 40, 0, 0), "BIN"},
        {"pcboard_by_sauce", "art.txt", "@X1Fhi" + af::sauce(1, 4, 80, 1), "PCBoard"},
        {"avatar_by_sauce", "art.ans", "\x16\x01\x1Fhi" + af::sauce(1, 5, 80, 1), "Avatar"},
        // By name, where no record says otherwise; a BIN's cells may hold ESC [.
        {"bin_by_name", "dir/ART.BIN", "\x1B[\x1B[", "BIN"},
        {"bin_record_of_no_type", "art.bin", "A\x07" + af::sauce(0, 0, 0, 0), "BIN"},
        {"bin_name_but_ansi_record", "art.bin", ESC + "[31mA" + af::sauce(1, 1, 80, 1), "ANSI art"},
        {"hidden_file_without_extension", "dir/.bin", "hello", "plain text"},
        {"adf_by_name", "x.adf", std::string(4289, '\x01'), "ADF"},
        {"pcboard_by_name", "x.PCB", "hello", "PCBoard"},
        {"avatar_by_name", "x.avt", "hello", "Avatar"},
        // PCBoard by its first code, without a record.
        {"pcboard_colour_first", "", "@X1Fhello", "PCBoard"},
        {"pcboard_clear_first", "", "@CLS@hello", "PCBoard"},
        {"at_sign_then_text", "", "@Xenon", "plain text"},
        {"ansi_as_before", "art.txt", ESC + "[1mA", "ANSI art"},
        {"plain_as_before", "", "hello\n", "plain text"},
    };
    return table;
}

class Detect : public ::testing::TestWithParam<Detection> {};

TEST_P(Detect, TellsTheFormat)
{
    const Detection& d = GetParam();
    EXPECT_STREQ(sr::read_sheet(d.bytes, {}, d.file_name).format, d.format);
}

INSTANTIATE_TEST_SUITE_P(Table, Detect, ::testing::ValuesIn(detections()),
                         [](const auto& info) { return std::string(info.param.case_name); });

// ---- What each reads ---------------------------------------------------------------------

struct Cell {
    std::size_t row, column;  // of the sheet, 0-based
    char character;
    std::uint8_t attribute;
};

struct Reading {
    const char* case_name;
    const char* file_name;
    std::string bytes;
    std::size_t rows;     // of the sheet
    std::size_t columns;  // as the file gives them
    std::vector<Cell> cells;
    std::vector<std::string> warnings;  // every one, as format_warning writes it after "f: "
    bool ice = false;
};

std::string tundra_cells()
{
    // Red, a red too dark to be the VGA's (so in the free slot nearest it), white on blue, and
    // white on green by a new background alone.
    return "\x18TUNDRA24"
           "\x06"
           "A" +
           af::tundra_colour(0xAA0000) + af::tundra_colour(0) +
           "\x02"
           "B" +
           af::tundra_colour(0x800000) +
           "\x06"
           "C" +
           af::tundra_colour(0xFFFFFF) + af::tundra_colour(0x0000AA) +
           "\x04"
           "D" +
           af::tundra_colour(0x00AA00);
}

std::string tundra_many_colours()
{
    std::string art = "\x18TUNDRA24";
    for (std::uint32_t i = 0; i < 20; ++i)
        art +=
            "\x02"
            "x" +
            af::tundra_colour(i * 0x0C0C0C);
    return art;
}

const std::vector<Reading>& readings()
{
    static const std::string vga_palette =
        bytes({0,  0,  0,  0,  0,  42, 0,  42, 0,  0,  42, 42, 42, 0,  0,  42,
               0,  42, 42, 21, 0,  42, 42, 42, 21, 21, 21, 21, 21, 63, 21, 63,
               21, 21, 63, 63, 63, 21, 21, 63, 21, 63, 63, 63, 21, 63, 63, 63});
    static const std::vector<Reading> table = {
        // BIN: 2 columns by SAUCE (file type 1), rows by the bytes; a NUL drawn as the blank.
        {"bin_narrow",
         "a.bin",
         "A\x1F"
         "B\x2E"
         "C\x3D" +
             bytes({0, 0x4C}) + af::sauce(5, 1, 0, 0),
         2,
         2,
         {{0, 0, 'A', 0x1F},
          {0, 1, 'B', 0x2E},
          {1, 0, 'C', 0x3D},
          {1, 1, ' ', 0x4C},
          {1, 2, ' ', 0x07}},
         {}},
        {"bin_160_wraps",
         "a.bin",
         std::string(159 * 2, ' ') + "Z\x4E",
         2,
         160,
         {{1, 79, 'Z', 0x4E}},
         {"width 160: each row wrapped at 80 columns, into 2 rows of the sheet"}},
        {"bin_odd_byte",
         "a.bin",
         "A\x1F"
         "B",
         2,
         160,
         {{0, 0, 'A', 0x1F}},
         {"byte 2: a character without its attribute at the end of the data; left out",
          "width 160: each row wrapped at 80 columns, into 2 rows of the sheet"}},
        {"bin_ice_by_sauce",
         "a.bin",
         "A\x9F" + af::sauce(5, 40, 0, 0, 0x01),
         1,
         80,
         {{0, 0, 'A', 0x9F}},
         {},
         true},
        // XBin's four kinds of run: raw, one character, one attribute, both.
        {"xbin_runs",
         "",
         af::xbin_header(9, 1, 16, COMPRESSED) + bytes({0x01, 'A', 0x1F, 'B', 0x2E, 0x42, 'C', 1, 2,
                                                        3, 0x81, 0x4E, 'x', 'y', 0xC1, 'Z', 0x70}),
         1,
         9,
         {{0, 0, 'A', 0x1F},
          {0, 1, 'B', 0x2E},
          {0, 2, 'C', 1},
          {0, 4, 'C', 3},
          {0, 5, 'x', 0x4E},
          {0, 6, 'y', 0x4E},
          {0, 7, 'Z', 0x70},
          {0, 8, 'Z', 0x70},
          {0, 9, ' ', 0x07}},
         {}},
        // The VGA's own palette is shown as asked; its non-blink flag is iCE.
        {"xbin_vga_palette",
         "",
         af::xbin_header(1, 1, 16, PALETTE | NON_BLINK) + vga_palette + "A\x9F",
         1,
         1,
         {{0, 0, 'A', 0x9F}},
         {},
         true},
        {"xbin_own_palette_and_font",
         "",
         af::xbin_header(1, 1, 8, PALETTE | FONT) + af::palette() + af::font(8) + "A\x1F",
         1,
         1,
         {{0, 0, 'A', 0x1F}},
         {}},
        {"xbin_palette_over_63",
         "",
         af::xbin_header(1, 1, 16, PALETTE) + std::string(5, '\0') + "\x7F" +
             std::string(42, '\0') + "A\x07",
         1,
         1,
         {{0, 0, 'A', 0x07}},
         {"byte 16: the palette's value 127 is over 63; its low 6 bits taken, as the DAC "
          "does"}},
        // Its font draws character 0 as a block: the space the sheet holds for it is told.
        {"xbin_nul_cells_of_a_font_that_draws_them",
         "",
         af::xbin_header(3, 1, 16, FONT) + std::string(16, '\xFF') + af::font(16).substr(16) +
             std::string("\0\x07"
                         "A\x07\0\x07",
                         6),
         1,
         3,
         {{0, 0, ' ', 0x07}, {0, 1, 'A', 0x07}, {0, 2, ' ', 0x07}},
         {"2 cells of character 0 shown as spaces, which its font draws otherwise"}},
        {"xbin_512_font",
         "",
         af::xbin_header(1, 1, 1, FONT | FONT_512) + af::font(1, 512) + "A\x0F",
         1,
         1,
         {{0, 0, 'A', 0x0F}},
         {"byte 11: its own font (512 characters of 1 line) is shorter than the viewer's rows "
          "of 8 to 32 lines; drawn in the VGA's, attribute bit 3 as bright"}},
        {"xbin_512_flag_256_font",
         "",
         af::xbin_header(2, 1, 16, FONT | FONT_512) + af::font(16) +
             "A\x0F"
             "B\x0F",
         1,
         2,
         {{0, 1, 'B', 0x0F}},
         {"byte 10: the flags say 512 characters, but the file holds a font of 256 and "
          "then its cells; read as 256"}},
        {"xbin_vga_font_of_8_lines",
         "",
         af::xbin_header(1, 1, 8, FONT_512) + "A\x07",
         1,
         1,
         {{0, 0, 'A', 0x07}},
         {"byte 10: the flags say 512 characters, but the file has no font; ignored",
          "byte 9: asks for the VGA's font of 8 lines; drawn in its 16-line one"}},
        {"xbin_cut_short",
         "",
         af::xbin_header(2, 3, 16, 0) + "A\x07"
                                        "B\x07"
                                        "C",
         1,
         2,
         {{0, 1, 'B', 0x07}},
         {"byte 15: a character without its attribute at the end of the data; left out",
          "byte 16: the cells end after 2 of 6 (2 x 3); shown to there"}},
        {"xbin_past_its_height",
         "",
         af::xbin_header(1, 1, 16, 0) + "A\x07"
                                        "B\x07",
         1,
         1,
         {{0, 0, 'A', 0x07}},
         {"byte 13: 2 bytes past its last row; left out"}},
        {"xbin_run_cut_short",
         "",
         af::xbin_header(4, 1, 16, COMPRESSED) + bytes({0x03, 'A', 0x07, 'B'}),
         1,
         4,
         {{0, 0, 'A', 0x07}, {0, 1, ' ', 0x07}},
         {"byte 11: a run of 4 cells is cut short by the file's end; read to what is "
          "there",
          "byte 15: the cells end after 1 of 4 (4 x 1); shown to there"}},
        // ADF: the EGA palette's entries 0-5, 20, 7, 56-63 are the 16 colours; iCE.
        {"adf",
         "x.adf",
         af::adf("A\x9F"
                 "B\x2E"),
         1,
         80,
         {{0, 0, 'A', 0x9F}, {0, 1, 'B', 0x2E}},
         {},
         true},
        {"adf_version_2",
         "x.adf",
         "\x02" + af::adf("A\x1F").substr(1),
         1,
         80,
         {{0, 0, 'A', 0x1F}},
         {"byte 0: version 2 (ArtWorx writes 1); read as 1"},
         true},
        // IDF: a run of 3, 4 columns wide.
        {"idf",
         "",
         std::string("\x04"
                     "1.4") +
             af::word(0) + af::word(0) + af::word(3) + af::word(1) + "A\x1F" +
             bytes({1, 0, 3, 0, 'R', 0x4E}) +
             "B\x2E"
             "C\x3D"
             "D\x4C" +
             af::font(16) + af::palette(),
         2,
         4,
         {{0, 0, 'A', 0x1F}, {0, 3, 'R', 0x4E}, {1, 0, 'B', 0x2E}, {1, 2, 'D', 0x4C}},
         {},
         true},
        // Tundra: colours to the nearest VGA slot where free; the palette holds them exactly.
        {"tundra",
         "",
         tundra_cells(),
         1,
         80,
         {{0, 0, 'A', 0x04}, {0, 1, 'B', 0x06}, {0, 2, 'C', 0x1F}, {0, 3, 'D', 0x2F}},
         {},
         true},
        {"tundra_many_colours",
         "",
         tundra_many_colours(),
         1,
         80,
         {{0, 0, 'x', 0x00}, {0, 19, 'x', 0x0F}},
         {"its 20 24-bit colours are more than the VGA's 16: drawn as the nearest of "
          "them"},
         true},
        {"tundra_moves",
         "",
         "\x18TUNDRA24"
         "\x01" +
             af::big_endian(2) + af::big_endian(300) +
             "A"
             "\x01" +
             af::big_endian(0) + af::big_endian(79) + "BC",
         3,
         80,
         {{2, 79, 'A', 0x07}, {0, 79, 'B', 0x07}, {1, 0, 'C', 0x07}},
         {"byte 9: a move to column 301, past the 80th; to the 80th"},
         true},
        // PCBoard: @X's background then foreground, in either case; @CLS@ starts again.
        {"pcboard",
         "x.pcb",
         "gone@CLS@@X1Fa@x4eb\r\n@ @Xzz@USER@c\x1A@X07ignored",
         2,
         80,
         {{0, 0, 'a', 0x1F},
          {0, 1, 'b', 0x4E},
          {1, 0, '@', 0x4E},
          {1, 2, '@', 0x4E},
          {1, 3, 'X', 0x4E},
          {1, 6, 'c', 0x4E}},
         {"2:7: the PCBoard code @USER@ stands for what the BBS fills in or does; "
          "skipped"}},
        // Avatar: ^L clears to cyan, ^Y repeats, ^V^A sets, ^V^B blinks, ^V^H moves, ^V^G clears.
        {"avatar",
         "x.avt",
         "gone\x0C"
         "a\x19-\x03\x16\x01\x9F"
         "b\x16\x02"
         "c\x16\x08\x02\x05"
         "d\x16\x07\r\n"
         "\x16\x0A\x01\x02\x03\x04\x05"
         "e",
         3,
         80,
         {{0, 0, 'a', 0x03},
          {0, 3, '-', 0x03},
          {0, 4, 'b', 0x1F},
          {0, 5, 'c', 0x9F},
          {1, 4, 'd', 0x9F},
          {1, 5, ' ', 0x9F},
          {1, 79, ' ', 0x9F},
          {2, 0, 'e', 0x9F}},
         {"2:1: the command ^V 0Ah is not one of AVT/0's; skipped with its 5 "
          "parameter bytes"}},
        // AVT/0+'s pattern run, skipped whole: what follows it is drawn where the pattern was.
        {"avatar_plus_pattern",
         "x.avt",
         "a\x16\x19\x03xyz\x05"
         "b",
         1,
         80,
         {{0, 0, 'a', 0x07}, {0, 1, 'b', 0x07}, {0, 2, ' ', 0x07}},
         {"1:2: the command ^V 19h is not one of AVT/0's; skipped with its 5 parameter bytes"}},
    };
    return table;
}

// Each warning where it is: "LINE:COLUMN: message" for the text formats, and for the binary ones
// (whose messages start "byte N: ") the message alone.
std::vector<std::string> placed(const sr::Sheet& sheet)
{
    std::vector<std::string> out;
    for (const sr::SheetMessage& w : sheet.warnings) {
        out.push_back((w.line ? std::to_string(w.line) + ":" + std::to_string(w.column) + ": "
                              : std::string()) +
                      w.message);
    }
    return out;
}

class Read : public ::testing::TestWithParam<Reading> {};

TEST_P(Read, CellsAndWarnings)
{
    const Reading& r = GetParam();
    const sr::Sheet sheet = sr::read_sheet(r.bytes, {}, r.file_name);
    ASSERT_TRUE(sheet.ok()) << sr::format_messages("f", sheet);
    EXPECT_TRUE(sheet.colour());
    EXPECT_EQ(sheet.rows, r.rows);
    EXPECT_EQ(sheet.rows_shown, r.rows);
    EXPECT_EQ(sheet.columns, r.columns);
    EXPECT_EQ(sheet.ice, r.ice);
    ASSERT_EQ(sheet.text.size(), r.rows * 80);
    ASSERT_EQ(sheet.attributes.size(), sheet.text.size());
    for (const Cell& cell : r.cells) {
        const std::size_t at = cell.row * 80 + cell.column;
        EXPECT_EQ(static_cast<char>(sheet.text[at]), cell.character)
            << "row " << cell.row << " column " << cell.column;
        EXPECT_EQ(sheet.attributes[at], cell.attribute)
            << "row " << cell.row << " column " << cell.column;
    }
    EXPECT_EQ(placed(sheet), r.warnings);
}

INSTANTIATE_TEST_SUITE_P(Table, Read, ::testing::ValuesIn(readings()),
                         [](const auto& info) { return std::string(info.param.case_name); });

// ---- Rows kept whole, for a viewer that pans ------------------------------------------------

struct Kept {
    const char* case_name;
    const char* file_name;
    std::string bytes;
    std::size_t row_cells;  // the sheet's stride
    std::size_t rows;
    std::vector<Cell> cells;            // at (row, column) of the art: where the stride puts them
    std::vector<std::string> warnings;  // every one
};

// A 205-column XBin of two rows: the last column and the first of the second row, each in its
// own attribute, so that a stride of 80 or 205 puts them elsewhere.
std::string xbin_205()
{
    std::string data = af::cells(205, 2);
    data[2 * 204] = 'Q', data[2 * 204 + 1] = 0x1E;
    data[2 * 205] = 'R', data[2 * 205 + 1] = 0x2D;
    return af::xbin_header(205, 2, 16, 0) + data;
}

const std::vector<Kept>& kept_rows()
{
    static const std::vector<Kept> table = {
        // The odd width gets a blank cell at each row's end, for the offset register's pairs.
        {"xbin_205_in_rows_of_206",
         "",
         xbin_205(),
         206,
         2,
         {{0, 204, 'Q', 0x1E}, {0, 205, ' ', 0x07}, {1, 0, 'R', 0x2D}},
         {}},
        // BIN's SAUCE gives half the width as its file type.
        {"bin_204_by_sauce",
         "a.bin",
         std::string(203 * 2, ' ') + "Z\x4E" + "Y\x3B" + af::sauce(5, 102, 0, 0),
         204,
         2,
         {{0, 203, 'Z', 0x4E}, {1, 0, 'Y', 0x3B}},
         {}},
        {"xbin_81_in_rows_of_82",
         "",
         af::xbin_header(81, 1, 16, 0) + std::string(80 * 2, ' ') + "E\x5A",
         82,
         1,
         {{0, 80, 'E', 0x5A}, {0, 81, ' ', 0x07}},
         {}},
        {"xbin_80_stays_80",
         "",
         af::xbin_header(80, 2, 16, 0) + af::cells(80, 2),
         80,
         2,
         {{1, 0, '\xDF', 17}},
         {}},
        // ANSI art's SAUCE width (TInfo1): lines wrap at it, in rows of it.
        {"ansi_120_by_sauce",
         "a.ans",
         ESC + "[31m" + std::string(119, 'a') + "ZB" + af::sauce(1, 1, 120, 2),
         120,
         2,
         {{0, 119, 'Z', 0x04}, {1, 0, 'B', 0x04}, {1, 1, ' ', 0x07}},
         {}},
        {"ansi_81_by_sauce_in_rows_of_82",
         "a.ans",
         ESC + "[32m" + std::string(80, 'a') + "XY" + af::sauce(1, 1, 81, 2),
         82,
         2,
         {{0, 80, 'X', 0x02}, {0, 81, ' ', 0x07}, {1, 0, 'Y', 0x02}},
         {}},
        // Past what the copy takes (27 rows of 16 lines, 510 cells at most) the rows wrap.
        {"xbin_512_wraps",
         "",
         af::xbin_header(512, 1, 16, 0) + std::string(511 * 2, ' ') + "W\x1C",
         80,
         7,
         {{6, 31, 'W', 0x1C}},
         {"width 512: each row wrapped at 80 columns, into 7 rows of the sheet (wider than the "
          "510 columns a panned row of 16-line cells can take)"}},
        // 8-line cells: 52 rows a copy, 314 cells each within text memory's 16,384.
        {"xbin_314_of_8_lines",
         "",
         af::xbin_header(314, 1, 8, FONT) + af::font(8) + std::string(313 * 2, ' ') + "V\x2B",
         314,
         1,
         {{0, 313, 'V', 0x2B}},
         {}},
        {"xbin_316_of_8_lines_wraps",
         "",
         af::xbin_header(316, 1, 8, FONT) + af::font(8) + std::string(315 * 2, ' ') + "V\x2B",
         80,
         4,
         {{3, 75, 'V', 0x2B}},
         {"width 316: each row wrapped at 80 columns, into 4 rows of the sheet (wider than the "
          "314 columns a panned row of 8-line cells can take)"}},
    };
    return table;
}

class KeepWidth : public ::testing::TestWithParam<Kept> {};

TEST_P(KeepWidth, RowsOfTheArtsWidth)
{
    const Kept& k = GetParam();
    sr::ReadOptions options;
    options.keep_width = true;
    const sr::Sheet sheet = sr::read_sheet(k.bytes, options, k.file_name);
    ASSERT_TRUE(sheet.ok()) << sr::format_messages("f", sheet);
    EXPECT_EQ(sheet.row_cells, k.row_cells);
    EXPECT_EQ(sheet.rows, k.rows);
    ASSERT_EQ(sheet.text.size(), k.rows * k.row_cells);
    ASSERT_EQ(sheet.attributes.size(), sheet.text.size());
    for (const Cell& cell : k.cells) {
        const std::size_t at = cell.row * k.row_cells + cell.column;
        EXPECT_EQ(static_cast<char>(sheet.text[at]), cell.character)
            << "row " << cell.row << " column " << cell.column;
        EXPECT_EQ(sheet.attributes[at], cell.attribute)
            << "row " << cell.row << " column " << cell.column;
    }
    // The font is part of the file, not a warning; the rest is said exactly.
    std::vector<std::string> warnings = placed(sheet);
    warnings.erase(std::remove_if(warnings.begin(), warnings.end(),
                                  [](const std::string& w) { return w.find("font") != w.npos; }),
                   warnings.end());
    EXPECT_EQ(warnings, k.warnings);
}

INSTANTIATE_TEST_SUITE_P(Table, KeepWidth, ::testing::ValuesIn(kept_rows()),
                         [](const auto& info) { return std::string(info.param.case_name); });

// The reader's bound is the viewer's copy: page_rows(h) rows of it fill text memory at most.
TEST(ArtReader, WidestKeptRowFitsTheCopy)
{
    for (std::size_t lines = 8; lines <= 32; ++lines) {
        SCOPED_TRACE("cells of " + std::to_string(lines) + " lines");
        const std::size_t widest = sr::max_row_cells(lines);
        const std::size_t page_rows = ::page_rows(static_cast<std::uint8_t>(lines));
        EXPECT_EQ(widest % 2, 0u);
        EXPECT_LE(page_rows * widest, sr::TEXT_MEMORY_CELLS);
        EXPECT_TRUE(widest == sr::MAX_OFFSET_CELLS ||
                    page_rows * (widest + 2) > sr::TEXT_MEMORY_CELLS);
    }
    EXPECT_EQ(sr::max_row_cells(16), 510u);
    EXPECT_EQ(sr::max_row_cells(8), 314u);
}

// A file's own palette and font are kept for the VGA, as the file gives them.
TEST(ArtReader, KeepsPaletteAndFontAsData)
{
    const std::string glyphs = af::font(8);
    const sr::Sheet xbin =
        sr::read_sheet(af::xbin_header(1, 1, 8, PALETTE | FONT) + af::palette() + glyphs + "A\x07");
    ASSERT_TRUE(xbin.palette && xbin.font);
    EXPECT_EQ((*xbin.palette)[1], (sr::Rgb6{5, 60, 12}));
    EXPECT_EQ(xbin.font->height, 8u);
    EXPECT_EQ(xbin.font->characters, 256u);
    EXPECT_EQ(std::string(xbin.font->glyphs.begin(), xbin.font->glyphs.end()), glyphs);

    // ADF's brown is the EGA palette's entry 20, its bright colours 56-63.
    std::string adf = af::adf("A\x07");
    adf[1 + 20 * 3] = 11;
    adf[1 + 63 * 3 + 2] = 33;
    const sr::Sheet artworx = sr::read_sheet(adf, {}, "x.adf");
    ASSERT_TRUE(artworx.palette);
    EXPECT_EQ((*artworx.palette)[6].red, 11);
    EXPECT_EQ((*artworx.palette)[15].blue, 33);

    // Tundra's colours, each in the slot its attribute names.
    const sr::Sheet tundra = sr::read_sheet(tundra_cells());
    ASSERT_TRUE(tundra.palette);
    EXPECT_EQ((*tundra.palette)[4], (sr::Rgb6{42, 0, 0}));
    // 800000h, red's slot taken, in the free one nearest it: brown's.
    EXPECT_EQ((*tundra.palette)[6], (sr::Rgb6{32, 0, 0}));
    EXPECT_EQ((*tundra.palette)[15], (sr::Rgb6{63, 63, 63}));
    EXPECT_FALSE(sr::read_sheet(tundra_many_colours()).palette);

    // Plain and ANSI sheets carry neither.
    for (const std::string& text : {std::string("hello\n"), ESC + "[31mA"}) {
        const sr::Sheet sheet = sr::read_sheet(text);
        EXPECT_FALSE(sheet.palette || sheet.font);
        EXPECT_EQ(sheet.columns, 80u);
    }
}

// ---- Hostile files -----------------------------------------------------------------------

struct Hostile {
    const char* case_name;
    const char* file_name;
    std::string bytes;
    std::string error;    // the one error, or "" where it is read
    std::string warning;  // a warning it must give, where it is read
};

std::string huge_xbin(std::uint8_t flags, const std::string& data)
{
    return af::xbin_header(65535, 65535, 16, flags) + data;
}

const std::vector<Hostile>& hostiles()
{
    static const std::vector<Hostile> table = {
        {"xbin_header_cut", "", "XBIN\x1A\x01",
         "the XBin header (11 bytes) is cut short: the file has 6 bytes", ""},
        {"xbin_width_0", "", af::xbin_header(0, 5, 16, 0) + "A\x07", "byte 5: a width of 0 columns",
         ""},
        {"xbin_palette_cut", "", af::xbin_header(1, 1, 16, PALETTE) + std::string(10, '\0'),
         "byte 11: the palette (48 bytes) runs past the file's end, 10 bytes on", ""},
        {"xbin_font_height_0", "", af::xbin_header(1, 1, 0, FONT) + "A\x07",
         "byte 9: a font of 0 lines (a VGA font has 1-32)", ""},
        {"xbin_font_height_33", "", af::xbin_header(1, 1, 33, FONT) + af::font(33) + "A\x07",
         "byte 9: a font of 33 lines (a VGA font has 1-32)", ""},
        {"xbin_font_cut", "", af::xbin_header(1, 1, 16, FONT) + std::string(100, '\0'),
         "byte 11: the font (256 characters of 16 lines, 4,096 bytes) runs past the file's end, "
         "100 bytes on",
         ""},
        {"xbin_512_font_cut", "", af::xbin_header(1, 1, 16, FONT | FONT_512) + af::font(16) + "A",
         "byte 11: the font (512 characters of 16 lines, 8,192 bytes) runs past the file's end, "
         "4,097 bytes on",
         ""},
        {"xbin_font_after_palette_cut", "",
         af::xbin_header(1, 1, 8, PALETTE | FONT) + af::palette() + af::font(8).substr(0, 9),
         "byte 59: the font (256 characters of 8 lines, 2,048 bytes) runs past the file's end, "
         "9 bytes on",
         ""},
        // 65,535 x 65,535: a sheet of what the door holds, the rest counted.
        {"xbin_huge_raw", "", huge_xbin(0, af::cells(80, 4)), "",
         "the cells end after 320 of 4,294,836,225 (65535 x 65535); shown to there"},
        {"xbin_huge_runs", "",
         huge_xbin(COMPRESSED,
                   [] {
                       std::string runs;
                       for (int i = 0; i < 300'000; ++i)
                           runs +=
                               "\xFF"
                               "A\x07";
                       return runs;
                   }()),
         "", "shows rows 1-817 of 240,260: the viewer holds at most 817 rows"},
        {"xbin_runs_past_height", "",
         af::xbin_header(2, 1, 16, COMPRESSED) + bytes({0xFF, 'A', 7, 0, 'B', 7}), "",
         "byte 14: 3 bytes past its last row; left out"},
        {"adf_cut", "x.adf", "\x01" + std::string(100, '\0'),
         "an ADF file starts with its version, palette and font (4,289 bytes); this one has 101",
         ""},
        {"idf_cut", "",
         "\x04"
         "1.4" +
             std::string(100, '\0'),
         "an IDF file has a header (12 bytes) and ends in a font and palette (4,144 bytes); this "
         "one has 104 bytes",
         ""},
        {"idf_run_cut_by_font", "",
         "\x04"
         "1.4" +
             std::string(8, '\0') + bytes({1, 0, 9}) + "x" + af::font(16) + af::palette(),
         "", "byte 12: a run is cut short by the font at the file's end; left out"},
        {"idf_huge_runs", "",
         "\x04"
         "1.4" +
             af::word(0) + af::word(0) + af::word(79) + af::word(0) +
             [] {
                 std::string runs;
                 for (int i = 0; i < 100'000; ++i) runs += bytes({1, 0, 255, 0, 'A', 7});
                 return runs;
             }() +
             af::font(16) + af::palette(),
         "", "shows rows 1-817 of 318,750: the viewer holds at most 817 rows"},
        {"tundra_command_cut", "",
         "\x18TUNDRA24"
         "A\x06"
         "B" +
             bytes({0, 1}),
         "", "byte 10: a command cut short by the file's end; left out"},
        {"tundra_far_row", "",
         "\x18TUNDRA24"
         "\x01" +
             af::big_endian(0xFFFFFFFF) + af::big_endian(0) + "A",
         "", "byte 18: shows rows 1-817 of 1,000,001: the viewer holds at most 817 rows"},
        {"bin_huge", "a.bin", std::string(2 * 160 * 5000, 'A'), "",
         "byte 130,720: shows rows 1-817 of 10,000: the viewer holds at most 817 rows"},
        {"pcboard_many_clears", "x.pcb",
         [] {
             std::string clears;
             for (int i = 0; i < 200'000; ++i) clears += "@CLS@x\n\n";
             return clears;
         }(),
         "", ""},
        {"pcboard_many_lines", "x.pcb", std::string(500'000, '\n') + "x", "",
         "500001:1: shows rows 1-817 of 500,001: the viewer holds at most 817 rows"},
        {"avatar_cut_repeat", "x.avt", "ab\x19-", "",
         "1:3: a command cut short by the text's end; left out"},
        {"avatar_cut_move", "x.avt", "\x16\x08\x05", "",
         "1:1: a command cut short by the text's end; left out"},
        {"avatar_far_moves", "x.avt",
         [] {
             std::string moves;
             for (int i = 0; i < 20'000; ++i) moves += "\x19x\xFF\x16\x04\x16\x04";
             return moves;
         }(),
         "", "shows rows 1-817 of"},
    };
    return table;
}

class HostileFile : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileFile, LocatedAndBounded)
{
    const Hostile& h = GetParam();
    const auto start = std::chrono::steady_clock::now();
    const sr::Sheet sheet = sr::read_sheet(h.bytes, {}, h.file_name);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 2.0) << "a file of " << h.bytes.size() << " bytes";
    const std::string messages = sr::format_messages(h.file_name[0] ? h.file_name : "f", sheet);
    if (!h.error.empty()) {
        ASSERT_EQ(sheet.errors.size(), 1u) << messages;
        EXPECT_EQ(sheet.errors[0].message, h.error);
        EXPECT_TRUE(sheet.text.empty());
        return;
    }
    ASSERT_TRUE(sheet.ok()) << messages;
    EXPECT_LE(sheet.text.size(), sr::MAX_SHEET_BYTES);
    EXPECT_EQ(sheet.attributes.size(), sheet.text.size());
    EXPECT_EQ(sheet.text.size(), sheet.rows_shown * 80);
    EXPECT_LE(sheet.warnings.size(), sr::MAX_REPORTED_WARNINGS);
    for (const sr::SheetMessage& w : sheet.warnings) EXPECT_LT(w.message.size(), 200u);
    if (h.warning.empty()) return;
    bool found = false;
    for (const std::string& w : placed(sheet))
        found = found || w.find(h.warning) != std::string::npos;
    EXPECT_TRUE(found) << h.warning << "\nnot among:\n" << messages;
}

INSTANTIATE_TEST_SUITE_P(Table, HostileFile, ::testing::ValuesIn(hostiles()),
                         [](const auto& info) { return std::string(info.param.case_name); });

// Past the cap the warnings are counted by kind; the rows left out, true of the sheet as a
// whole, are told first whatever came before.
TEST(ArtReader, WarningsPastTheCapAreCountedByKind)
{
    std::string codes;
    for (int i = 0; i < 30; ++i) codes += "@USER@\n";
    for (int i = 0; i < 900; ++i) codes += "x\n";
    const sr::Sheet sheet = sr::read_sheet(codes, {}, "x.pcb");
    ASSERT_EQ(sheet.warnings.size(), sr::MAX_REPORTED_WARNINGS + 1);
    const std::string messages = sr::format_messages("x.pcb", sheet);
    EXPECT_EQ(messages.rfind("x.pcb:818:1: warning: shows rows 1-817 of 930: the viewer holds at "
                             "most 817 rows\n",
                             0),
              0u)
        << messages;
    EXPECT_NE(messages.find("\nx.pcb: and 10 more warnings: 10 codes skipped\n"), std::string::npos)
        << messages;
}

// A door with less room cuts the art where it does a plain sheet, and says its reason.
TEST(ArtReader, DoorsLimitHoldsForArt)
{
    sr::ReadOptions options;
    options.max_sheet_bytes = 3 * 80;
    options.too_long = "the test holds 3 rows";
    // 400 cells at BIN's 160 columns: 3 rows of the art, the last short, 6 of the sheet.
    const sr::Sheet sheet = sr::read_sheet(af::cells(80, 5), options, "a.bin");
    EXPECT_EQ(sheet.rows, 6u);
    EXPECT_EQ(sheet.rows_shown, 3u);
    EXPECT_EQ(sheet.text.size(), 3u * 80);
    ASSERT_FALSE(sheet.warnings.empty());
    EXPECT_EQ(sheet.warnings.back().message,
              "byte 480: shows rows 1-3 of 6: the test holds 3 rows");
}

}  // namespace
