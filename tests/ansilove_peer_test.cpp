// SPDX-License-Identifier: MIT
// rowscan against a peer that reads ANSI art on its own: the first screen rowscan-shot draws of
// an ANSI file beside ansilove's picture of it (80x25 font, 9-dot cells), cell by cell.
//
// The two fonts differ in some glyphs, so no glyph's pixels are compared: each 9x16 cell is the
// set of the 16 colours present in it, which is what the reading decides (the character's
// colours, the background, bold, blink and iCE). The set is also blind to the 9th dot, which only
// repeats the 8th for the line-drawing characters. A glyph that is blank in one font and not in
// the other would differ, as a fill would; the table's files have none.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/png_picture.h"
#include "tests/support/scratch.h"

namespace {

using rowscan::test_support::quoted;
using rowscan::test_support::run_shell;
using rowscan::test_support::ScratchDir;

constexpr int COLUMNS = 80, ROWS = 25;
constexpr int CELL_W = 9, CELL_H = 16;

// The 16 colours of the mode set's DAC, which both draw with.
constexpr std::array<uint32_t, 16> VGA = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

using rowscan::test_support::Picture;
using rowscan::test_support::read_png;

// The colours present in one cell, a bit each (bit c: VGA colour c); bit 16 for a pixel that is
// none of the 16.
uint32_t cell_colours(const Picture& picture, int row, int column)
{
    uint32_t present = 0;
    for (int y = row * CELL_H; y < (row + 1) * CELL_H; ++y) {
        for (int x = column * CELL_W; x < (column + 1) * CELL_W; ++x) {
            const uint32_t pixel = picture.pixels[static_cast<size_t>(y) * picture.width + x];
            uint32_t bit = 1u << 16;
            for (size_t c = 0; c < VGA.size(); ++c) {
                if (VGA[c] == pixel) bit = 1u << c;
            }
            present |= bit;
        }
    }
    return present;
}

std::string colour_names(uint32_t present)
{
    static constexpr const char* NAMES[17] = {"black",
                                              "blue",
                                              "green",
                                              "cyan",
                                              "red",
                                              "magenta",
                                              "brown",
                                              "light-grey",
                                              "dark-grey",
                                              "light-blue",
                                              "light-green",
                                              "light-cyan",
                                              "light-red",
                                              "light-magenta",
                                              "yellow",
                                              "white",
                                              "not-a-VGA-colour"};
    std::string out;
    for (int c = 0; c < 17; ++c) {
        if (present & (1u << c)) out += (out.empty() ? "" : "+") + std::string(NAMES[c]);
    }
    return out.empty() ? "nothing" : out;
}

// Cells of one row where ansilove is known to draw the file wrongly: they must differ, and only
// they may.
struct Known {
    int row, first_column, last_column;  // 1-based, as the report names them
};

struct Case {
    const char* name;
    const char* file;  // under tests/fixtures/
    bool ice;          // ansilove is told -i; rowscan takes it from the SAUCE record or --ice
    const char* shot_options = "";
    std::vector<Known> known = {};
};

// ansilove's own examples and ANSI files from Debian packages (tests/fixtures/real/README.md has
// their licences). Not here: presentty-ansi.ans, which is UTF-8: ansilove reads its bytes as CP437,
// three cells for each block character, so the rows it draws are not the file's; and
// tests/fixtures/ansi/ice_rows.ans, made to hold SGR 25 (blink off), which ansilove does not know:
// its backgrounds stay bright after it.
const Case CASES[] = {
    {"alove", "real/ansilove-bs-alove.ans", false},       // 59 rows: the first screen of it
    {"ansilove", "real/ansilove-bs-ansilove.ans", true},  // SAUCE's iCE flag
    {"al02", "real/ansilove-cl-al02.ans", false},         // no SAUCE record
    {"al05", "real/ansilove-cl-al05.ans", false},
    {"silove", "real/ansilove-n-silove.ans", false},       // 34 rows
    {"francine_swirl", "real/francine-swirl.ans", false},  // cursor moves, CRLF
    {"fp_ide_logo", "real/fp-ide-fp.ans", false},          // LF only
    {"fp_docs_idewin", "real/fp-docs-idewin.ans", false},  // SGR 21, control-range glyphs
    // An SGR 1 while bold is on: ansilove adds the intensity to the foreground a second time and
    // draws colour 16, black; ANSI.SYS keeps it bold (dark grey here).
    {"fp_docs_idedlg", "real/fp-docs-idedlg.ans", false, "", {{3, 5, 5}, {3, 14, 17}}},
    // SGR 5 on every background and no SAUCE record: blinking foregrounds, or with --ice (and
    // ansilove's -i) bright backgrounds.
    {"blinking", "ansi/blink_or_bright.ans", false},
    {"bright_backgrounds_by_option", "ansi/blink_or_bright.ans", true, "--ice"},
    // Box drawing without an escape: a plain sheet, given ansilove's light grey.
    {"fp_docs_double", "real/fp-docs-double.ans", false, "--attribute light-grey"},
};

bool is_known(const Case& c, int row, int column)
{
    for (const Known& k : c.known) {
        if (k.row == row && column >= k.first_column && column <= k.last_column) return true;
    }
    return false;
}

class AnsilovePeer : public ScratchDir, public ::testing::WithParamInterface<Case> {};

TEST_P(AnsilovePeer, FirstScreenHasItsColours)
{
    if (std::string(ANSILOVE).empty()) GTEST_SKIP() << "ansilove is not installed";
    const Case& c = GetParam();
    const std::string file = std::string(FIXTURES) + "/" + c.file;
    const std::string ours = in_dir("rowscan.png"), theirs = in_dir("ansilove.png");
    const auto shot = run_shell(std::string(ROWSCAN_SHOT) + " " + c.shot_options + " --sheet " +
                                    quoted(file) + " " + quoted(ours) + " < /dev/null",
                                in_dir("shot.out"), in_dir("shot.err"));
    ASSERT_EQ(shot.exit_code, 0) << shot.err;
    const auto peer = run_shell(std::string(ANSILOVE) + " -q -f 80x25 -b 9" + (c.ice ? " -i" : "") +
                                    " -o " + quoted(theirs) + " " + quoted(file),
                                in_dir("peer.out"), in_dir("peer.err"));
    ASSERT_EQ(peer.exit_code, 0) << peer.err;

    Picture screen, peer_picture;
    ASSERT_TRUE(read_png(ours, &screen));
    ASSERT_TRUE(read_png(theirs, &peer_picture));
    ASSERT_EQ(screen.width, COLUMNS * CELL_W);
    ASSERT_EQ(screen.height, ROWS * CELL_H);
    ASSERT_EQ(peer_picture.width, COLUMNS * CELL_W);
    ASSERT_EQ(peer_picture.height % CELL_H, 0);
    // ansilove draws the whole file, as tall as it is; a file of fewer than 25 rows leaves the
    // rest of rowscan's screen, which must be black.
    const int peer_rows = std::min(ROWS, peer_picture.height / CELL_H);

    int compared = 0, differing = 0, unexpected = 0;
    std::string report;
    for (int row = 0; row < ROWS; ++row) {
        for (int column = 0; column < COLUMNS; ++column) {
            const uint32_t ours_present = cell_colours(screen, row, column);
            const uint32_t theirs_present = row < peer_rows
                                                ? cell_colours(peer_picture, row, column)
                                                : 1u;  // black, nothing drawn
            ++compared;
            const bool differs = ours_present != theirs_present;
            differing += differs ? 1 : 0;
            if (differs == is_known(c, row + 1, column + 1)) continue;
            if (++unexpected <= 20) {
                report += "  row " + std::to_string(row + 1) + " column " +
                          std::to_string(column + 1) + ": rowscan " + colour_names(ours_present) +
                          ", ansilove " + colour_names(theirs_present) +
                          (differs ? "" : " (ansilove's known fault is not there)") + "\n";
            }
        }
    }
    std::printf("%s: %d cells compared, %d differ\n", c.file, compared, differing);
    EXPECT_EQ(unexpected, 0) << c.file << ": " << unexpected << " of " << compared
                             << " cells are not as expected (the first 20 follow)\n"
                             << report;
}

INSTANTIATE_TEST_SUITE_P(Files, AnsilovePeer, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
