// SPDX-License-Identifier: MIT
// A sheet with a look of its own (an XBin with its own font and palette, iCE colours) is shown
// through the VGA's registers once the colour program has loaded them: every dot of the first
// screen is the file's glyph in the file's colours, and the DOS program under the x86 runner
// shows the very same pixels as the host's run, before and after a scroll.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "authoring/art_reader.h"
#include "authoring/sheet_look.h"
#include "authoring/sheet_reader.h"
#include "emu/clock.h"
#include "emu/pc.h"
#include "emu/x86/com_program.h"
#include "emu/x86/com_runner.h"
#include "host/harness/key_script.h"
#include "host/harness/scripted_run.h"
#include "host/render/render.h"
#include "host/render/vga_screen.h"
#include "host/run/viewer_sheet.h"
#include "tests/dos_run.h"
#include "viewer/view_state.h"

namespace {

using rowscan::testing::load_program;
using rowscan::testing::parse_script;

struct NoReports final : rowscan::CycleSink {};

using Pixels = std::vector<uint32_t>;

// The frame after the script's last cycle, as rowscan-shot takes it.
Pixels picture_of(emu::Pc& pc, emu::VirtualClock& clock)
{
    clock.wait_until(pc.vga.next_retrace_start_after(clock.now_ns()));
    Pixels pixels(static_cast<size_t>(rowscan::SCREEN_WIDTH) * rowscan::SCREEN_HEIGHT);
    rowscan::render_text_screen(rowscan::text_screen_of(pc.vga), pixels.data());
    return pixels;
}

Pixels native_picture(const rowscan::ViewerSheet& sheet, const std::string& script_text)
{
    const rowscan::KeyScript script = parse_script(script_text);
    emu::VirtualClock clock;
    emu::Pc pc(clock);
    NoReports reports;
    {
        rowscan::ScriptedRun run(
            pc, script, [] { return VIEW_STATE; }, reports);
        sheet.run(pc);
    }
    return picture_of(pc, clock);
}

Pixels dos_picture(const std::string& com_path, const std::string& script_text)
{
    const rowscan::KeyScript script = parse_script(script_text);
    const emu::x86::ComProgram program = load_program(com_path);
    emu::VirtualClock clock;
    emu::Pc pc(clock);
    NoReports reports;
    emu::x86::ComRunner runner(pc, program);
    {
        rowscan::ScriptedRun run(
            pc, script, [&runner] { return runner.view_state(); }, reports);
        const emu::x86::ComRunner::Result result = runner.run();
        EXPECT_EQ(result.error, "");
    }
    return picture_of(pc, clock);
}

// A DAC entry widened to 8 bits a channel as DOSBox and ansilove widen it.
uint32_t rgb_of_dac(const uint8_t* rgb)
{
    const auto eight = [](uint8_t six) { return static_cast<uint32_t>(six << 2 | six >> 4); };
    return eight(rgb[0]) << 16 | eight(rgb[1]) << 8 | eight(rgb[2]);
}

// An XBin made from the format's definition (tests/fixtures/art), and the colour program the
// build links for it.
struct LookCase {
    const char* name;
    const char* sheet;
    const char* com;
    int font_lines;
};

const LookCase LOOK_CASES[] = {
    {"font_of_16_lines", XBIN_LOOK_SHEET, XBIN_LOOK_COM, 16},
    {"font_of_8_lines", XBIN_LOOK_8_SHEET, XBIN_LOOK_8_COM, 8},
};

class SheetLook : public ::testing::TestWithParam<LookCase> {};

TEST_P(SheetLook, FirstScreenIsTheFilesGlyphsInTheFilesColours)
{
    const LookCase& c = GetParam();
    const sheet_reader::Sheet sheet = sheet_reader::read_sheet_file(c.sheet);
    ASSERT_TRUE(sheet.clean()) << sheet_reader::format_messages(c.sheet, sheet);
    ASSERT_TRUE(sheet.font && sheet.palette && sheet.ice);
    const rowscan::ViewerSheet shown(sheet);
    ASSERT_NE(shown.colour(), nullptr);
    const Pixels pixels = native_picture(shown, "00*3");

    // Each dot from the file's own bytes: glyph row bits, 9th dot by the line graphics rule,
    // foreground and background through the file's palette (bit 7 a bright background).
    const std::string file = [&c] {
        std::string bytes;
        std::FILE* in = std::fopen(c.sheet, "rb");
        for (int c; in && (c = std::fgetc(in)) != EOF;) bytes += static_cast<char>(c);
        if (in) std::fclose(in);
        return bytes;
    }();
    const int lines = c.font_lines;
    constexpr size_t HEADER = 11, PALETTE = 48;
    const size_t FONT = 256 * static_cast<size_t>(lines);
    const auto byte = [&file](size_t at) { return static_cast<uint8_t>(file.at(at)); };
    int wrong = 0;
    std::string report;
    for (int row = 0; row < 400 / lines; ++row) {
        for (int column = 0; column < 80; ++column) {
            const size_t cell =
                HEADER + PALETTE + FONT + 2 * (static_cast<size_t>(row) * 80 + column);
            // A NUL cell is held as a space (the sheet's text ends at its NUL): this font
            // draws the two alike.
            const uint8_t character = byte(cell) == 0 ? 0x20 : byte(cell),
                          attribute = byte(cell + 1);
            uint8_t fg_rgb[3], bg_rgb[3];
            for (int k = 0; k < 3; ++k) {
                fg_rgb[k] = byte(HEADER + 3 * (attribute & 15) + k);
                bg_rgb[k] = byte(HEADER + 3 * (attribute >> 4) + k);
            }
            const uint32_t fg = rgb_of_dac(fg_rgb), bg = rgb_of_dac(bg_rgb);
            for (int line = 0; line < lines; ++line) {
                const uint8_t bits =
                    byte(HEADER + PALETTE + static_cast<size_t>(character * lines + line));
                for (int dot = 0; dot < 9; ++dot) {
                    const bool lit = dot < 8 ? (bits >> (7 - dot)) & 1
                                             : character >= 0xC0 && character <= 0xDF && (bits & 1);
                    const uint32_t want = lit ? fg : bg;
                    const uint32_t got =
                        pixels[static_cast<size_t>(row * lines + line) * rowscan::SCREEN_WIDTH +
                               static_cast<size_t>(column * 9 + dot)] &
                        0xFFFFFF;
                    if (got != want && ++wrong <= 5) {
                        report += "row " + std::to_string(row) + " column " +
                                  std::to_string(column) + " line " + std::to_string(line) +
                                  " dot " + std::to_string(dot) + "\n";
                    }
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0) << report;
}

// The colour program packed with the same sheet loads the same look: the same pixels on the
// first screen, after a scroll of some scanlines and rows, and at the forward stop.
TEST_P(SheetLook, TheDosProgramShowsWhatTheHostShows)
{
    const LookCase& c = GetParam();
    const sheet_reader::Sheet sheet = sheet_reader::read_sheet_file(c.sheet);
    const rowscan::ViewerSheet shown(sheet);
    ASSERT_EQ(shown.colour()->cell_lines, c.font_lines);
    for (const char* script : {"00*3", "50*9 00*40", "D1*200"}) {
        SCOPED_TRACE(script);
        const Pixels native = native_picture(shown, script);
        const Pixels dos = dos_picture(c.com, script);
        ASSERT_EQ(native.size(), dos.size());
        size_t differing = 0;
        for (size_t i = 0; i < native.size(); ++i) differing += native[i] != dos[i];
        EXPECT_EQ(differing, 0u);
    }
}

// The font's load fits the cell, which puts the cursor at the cell's foot and shows it, as a VGA
// BIOS does; the viewer hides it again, as its mode set does, on the host and under DOS alike.
TEST_P(SheetLook, TheCursorStaysHidden)
{
    const LookCase& c = GetParam();
    const sheet_reader::Sheet sheet = sheet_reader::read_sheet_file(c.sheet);
    const rowscan::ViewerSheet shown(sheet);
    const rowscan::KeyScript script = parse_script("00*3");
    NoReports reports;
    {
        emu::VirtualClock clock;
        emu::Pc pc(clock);
        {
            rowscan::ScriptedRun run(
                pc, script, [] { return VIEW_STATE; }, reports);
            shown.run(pc);
        }
        EXPECT_EQ(pc.vga.crtc(CRTC_MAX_SCAN_LINE) & MAX_SCAN_LINE_MASK, c.font_lines - 1);
        EXPECT_NE(pc.vga.crtc(CRTC_CURSOR_START) & CURSOR_DISABLE_BIT, 0) << "on the host";
    }
    const emu::x86::ComProgram program = load_program(c.com);
    emu::VirtualClock clock;
    emu::Pc pc(clock);
    emu::x86::ComRunner runner(pc, program);
    {
        rowscan::ScriptedRun run(
            pc, script, [&runner] { return runner.view_state(); }, reports);
        EXPECT_EQ(runner.run().error, "");
    }
    EXPECT_NE(pc.vga.crtc(CRTC_CURSOR_START) & CURSOR_DISABLE_BIT, 0) << "under DOS";
}

// What the look is made of, from the sheet: its own font, its palette, and nothing when it has
// the VGA's (then the program loads nothing and every picture takes the mode set's path).
INSTANTIATE_TEST_SUITE_P(Xbin, SheetLook, ::testing::ValuesIn(LOOK_CASES),
                         [](const ::testing::TestParamInfo<LookCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SheetLookOf, OnlyWhatDiffersFromTheVgasIsLoaded)
{
    sheet_reader::Sheet sheet = sheet_reader::read_sheet_file(XBIN_LOOK_SHEET);
    sheet_reader::SheetLook look = sheet_reader::sheet_look(sheet);
    EXPECT_EQ(look.font_tables, 1);
    EXPECT_EQ(look.font.size(), 256u * 16);
    ASSERT_TRUE(look.palette.has_value());
    EXPECT_EQ((*look.palette)[3], sheet.palette->at(1).red);

    sheet.palette = art_reader::vga_palette();
    sheet.font->height = 7;  // a cell shorter than the viewer's rows: not loaded
    sheet.font->glyphs.resize(256 * 7);
    look = sheet_reader::sheet_look(sheet);
    EXPECT_FALSE(look.any());
}

}  // namespace
