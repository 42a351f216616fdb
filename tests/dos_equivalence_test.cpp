// SPDX-License-Identifier: MIT
// The native viewer and ROWSCAN.COM are one program: the same key scripts give the same trace,
// line for line (every frame's key, preset row scan write, VIEW_STATE, copy count and a hash of
// the text memory, then the exit with its mask, mode and return code). The DOS side is the real
// .COM file the build made, run by libx86emu on the same emulated devices.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "authoring/ansi_reader.h"
#include "authoring/sheet_look.h"
#include "authoring/sheet_reader.h"
#include "tests/dos_run.h"
#include "tests/equivalence_scripts.h"
#include "text/text.h"

using namespace rowscan::testing;
using rowscan::KeyScript;

namespace emu {
void PrintTo(Timing timing, std::ostream* out)
{
    *out << (timing == Timing::exact ? "exact" : "fast");
}
}  // namespace emu

namespace {

// A program of the build and the sheet buffer it must hold.
struct Program {
    const char* name;
    const char* com_path;
    const char* sheet_path;                    // nullptr: the built-in sheet of this build
    bool ansi = false;                         // a colour sheet: the sheet file is ANSI art
    uint8_t attribute = BUILT_TEXT_ATTRIBUTE;  // a plain program's TEXT_ATTRIBUTE
    // A colour program's rows: CELL_LINES written into the program as rowscan-pack writes a
    // sheet font's height, and the host's run given the same.
    uint8_t cell_lines = DEFAULT_CELL_LINES;
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

const Program PROGRAMS[] = {
    {"builtin", ROWSCAN_COM, nullptr},
    {"short", SHORT_COM, SHORT_SHEET},  // 7 rows and a partial one: stops with its last row on top
    {"rows25", ROWS25_COM, ROWS25_SHEET},  // exactly one screen: the end offset's boundary case
    // The colour program with plain sheets, every cell 02h: ROWSCAN.COM's traces, to the hash.
    {"colour_builtin", COLOUR_BUILTIN_COM, BUILTIN_SHEET},
    {"colour_short", COLOUR_SHORT_COM, SHORT_SHEET},
    // Colour sheets: an iCE one with bright backgrounds, and one of ansilove's examples.
    {"ansi_ice", ANSI_ICE_COM, ANSI_ICE_SHEET, true},
    {"ansi_59_rows", ANSI_LONG_COM, ANSI_LONG_SHEET, true},
    // Built in other attributes (-DROWSCAN_SHEET_ATTRIBUTE=): the native viewer given the byte
    // the program holds, 1Fh and 9Eh (bit 7, blink).
    {"white_on_blue", WHITE_ON_BLUE_COM, BUILTIN_SHEET, false, 0x1F},
    {"blinking", BLINKING_COM, BUILTIN_SHEET, false, 0x9E},
    // Rows of other heights: two rows crossed in a frame, the stops and the copy's rows at 8 and
    // 14 lines (which leaves 8 lines of a 29th row on the screen), on a colour sheet longer than a
    // screen of them, at 8 on the long plain sheet shown by the colour program, and at 32.
    {"ansi_59_rows_8_lines", ANSI_LONG_COM, ANSI_LONG_SHEET, true, BUILT_TEXT_ATTRIBUTE, 8},
    {"ansi_59_rows_14_lines", ANSI_LONG_COM, ANSI_LONG_SHEET, true, BUILT_TEXT_ATTRIBUTE, 14},
    {"colour_builtin_8_lines", COLOUR_BUILTIN_COM, BUILTIN_SHEET, false, BUILT_TEXT_ATTRIBUTE, 8},
    {"ansi_ice_32_lines", ANSI_ICE_COM, ANSI_ICE_SHEET, true, BUILT_TEXT_ATTRIBUTE, 32},
    // A wide sheet: 205 columns in rows of 206, panned to both edges and moved diagonally.
    {"xbin_205_columns", XBIN_WIDE_COM, XBIN_WIDE_SHEET, true},
};

// The program as the tests run it: the build's, with the rows' height of the case written in.
emu::x86::ComProgram program_of(const Program& program)
{
    emu::x86::ComProgram com = load_program(program.com_path);
    if (program.cell_lines != DEFAULT_CELL_LINES) {
        EXPECT_TRUE(com.colour()) << program.name;
        if (com.cell_lines_offset != 0)
            com.bytes[com.cell_lines_offset - emu::x86::ComProgram::LOAD_OFFSET] =
                program.cell_lines;
    }
    return com;
}

// A colour sheet, read as the build's converter reads it.
sheet_reader::Sheet colour_sheet_of(const Program& program)
{
    // As the build's converter reads it: a wide sheet's rows kept whole.
    sheet_reader::ReadOptions options;
    options.keep_width = true;
    sheet_reader::Sheet sheet = sheet_reader::read_sheet_file(program.sheet_path, options);
    EXPECT_TRUE(sheet.colour()) << program.sheet_path;
    EXPECT_EQ(sheet.warning_count(), 0u)
        << sheet_reader::format_messages(program.sheet_path, sheet);
    return sheet;
}

std::vector<uint8_t> sheet_buffer_of(const Program& program)
{
    if (program.ansi) return colour_sheet_of(program).buffer();
    if (!program.sheet_path) return std::vector<uint8_t>(TEXT, TEXT + TEXT_SIZE);
    const sheet_reader::Sheet read = sheet_reader::read_sheet_file(program.sheet_path);
    EXPECT_TRUE(read.clean()) << sheet_reader::format_messages(program.sheet_path, read);
    return sheet_reader::sheet_buffer(read.text);
}

void expect_same_traces(const Program& program, const std::string& script_text, emu::Timing timing)
{
    const KeyScript script = parse_script(script_text);
    const std::vector<uint8_t> buffer = sheet_buffer_of(program);
    std::vector<uint8_t> attributes;
    emu::ColourPlane colour;
    colour.cell_lines = program.cell_lines;
    if (program.ansi) {
        const sheet_reader::Sheet sheet = colour_sheet_of(program);
        attributes = sheet.attribute_plane();
        colour.ice = sheet.ice;
        const sheet_reader::SheetLook look = sheet_reader::sheet_look(sheet);
        colour.row_cells = static_cast<uint16_t>(look.row_cells);
        colour.columns = static_cast<uint16_t>(look.columns);
    } else {
        // A plain sheet in the colour program is every cell 02h.
        attributes.assign(buffer.size(), COLOUR_BLANK_ATTRIBUTE);
    }
    colour.attributes = attributes.data();
    // Rows other than 16 lines are a colour sheet's on the host: its run takes them with its plane.
    const bool with_plane = program.ansi || program.cell_lines != DEFAULT_CELL_LINES;
    const emu::x86::ComProgram com = program_of(program);
    EXPECT_EQ(com.cell_lines(), program.cell_lines);
    // Rows shorter than 16 lines are copied past the trace's 27 rows: the whole page is compared.
    const bool whole_page = program.cell_lines < DEFAULT_CELL_LINES;
    const std::string native =
        native_trace(script, program.sheet_path ? buffer : std::vector<uint8_t>{}, timing,
                     with_plane ? &colour : nullptr, com.text_attribute(), whole_page);
    const DosTrace dos = dos_trace(com, script, timing, whole_page);
    EXPECT_EQ(dos.result.error, "") << program.name;
    EXPECT_GT(native.size(), 0u);
    // Both hold their loop to the frame (a pacing error would be the trace's last line).
    EXPECT_EQ(native.find("PACING"), std::string::npos)
        << native.substr(native.rfind('\n', native.size() - 2));
    const std::string difference = first_difference(native, dos.trace);
    EXPECT_EQ(difference, "") << program.name << ": the traces part at " << difference;
}

}  // namespace

// Each program, on fast time (the headless tools' default) and on exact time, where every
// poll of the VGA is answered as the hardware would and a wait costs thousands of them.
class DosEquivalence : public ::testing::TestWithParam<std::tuple<Program, emu::Timing>> {
protected:
    const Program& program() const { return std::get<0>(GetParam()); }
    emu::Timing timing() const { return std::get<1>(GetParam()); }
};

TEST_P(DosEquivalence, EdgeCasesOfScrollAndSpeed)
{
    for (const EquivalenceCase& c : equivalence_edge_cases()) {
        SCOPED_TRACE(c.name);
        expect_same_traces(program(), c.script, timing());
    }
}

TEST_P(DosEquivalence, SeededRandomPlay)
{
    // Exact time costs some 13,000 polls a frame: there one shorter script of the same play.
    const std::vector<EquivalenceCase> play =
        timing() == emu::Timing::exact
            ? std::vector<EquivalenceCase>{{"seed_1_of_2000_frames", random_script(1, 2000, true)}}
            : equivalence_random_play(program().sheet_path == nullptr);
    for (const EquivalenceCase& c : play) {
        SCOPED_TRACE(c.name);
        expect_same_traces(program(), c.script, timing());
    }
}

std::string test_name(const ::testing::TestParamInfo<std::tuple<Program, emu::Timing>>& info)
{
    return std::get<0>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Programs, DosEquivalence,
                         ::testing::Combine(::testing::ValuesIn(PROGRAMS),
                                            ::testing::Values(emu::Timing::fast)),
                         test_name);
// Timing does not depend on the sheet: the built-in one stands for all on exact time.
INSTANTIATE_TEST_SUITE_P(ExactTime, DosEquivalence,
                         ::testing::Combine(::testing::Values(PROGRAMS[0]),
                                            ::testing::Values(emu::Timing::exact)),
                         test_name);

// The DOS program holds the sheet the build was given, and --print-sheet reads it back; a plain
// one holds its attribute where its map says, the colour program none.
TEST(DosProgram, HoldsTheSheetOfItsBuild)
{
    for (const Program& program : PROGRAMS) {
        SCOPED_TRACE(program.name);
        std::vector<uint8_t> buffer = sheet_buffer_of(program);
        const std::vector<uint8_t> sheet(buffer.begin(), buffer.end() - 1 - TEXT_TAIL_SPACES);
        std::string error;
        const emu::x86::ComProgram com = load_program(program.com_path);
        const auto held = com.sheet(&error);
        ASSERT_TRUE(held) << error;
        EXPECT_EQ(*held, sheet);
        EXPECT_EQ(com.text_attribute(),
                  com.colour() ? std::nullopt : std::optional<uint8_t>(program.attribute));
        // Every program is built with rows of 16 lines; only a colour program names the byte.
        EXPECT_EQ(com.cell_lines(), DEFAULT_CELL_LINES);
        EXPECT_EQ(com.cell_lines_offset != 0, com.colour());
        if (!program.ansi) continue;
        const sheet_reader::Sheet colour = colour_sheet_of(program);
        std::vector<uint8_t> attributes = colour.attribute_plane();
        const bool ice = colour.ice;
        attributes.resize(sheet.size());
        const auto held_attributes = com.attributes(&error);
        ASSERT_TRUE(held_attributes) << error;
        EXPECT_EQ(*held_attributes, attributes);
        EXPECT_EQ(com.ice(), ice);
    }
}

// A difference must be found when there is one, or the tests above prove nothing.
TEST(DosEquivalence, TracesOfDifferentScriptsDiffer)
{
    const emu::x86::ComProgram program = load_program(ROWSCAN_COM);
    const std::string a = dos_trace(program, parse_script("51*30 01")).trace;
    const std::string b = dos_trace(program, parse_script("51*29 50 01")).trace;
    const std::string difference = first_difference(a, b);
    EXPECT_NE(difference.find("line 31:"), std::string::npos) << difference;
}

// The colour program turns blinking off for an iCE sheet, after its mode set and before its first
// copy, and its exit's mode set turns it on again; a sheet without the flag leaves it on.
TEST(ColourProgram, AnIceSheetRunsWithBlinkingOffUntilTheExit)
{
    struct Case {
        const char* name;
        uint8_t ice;
        const char* script;
        bool blink_after;
    };
    const Case cases[] = {
        {"iCE, running", 1, "00*5", false},
        {"iCE, after Esc", 1, "00*5 01", true},
        {"blinking, running", 0, "00*5", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emu::x86::ComProgram program = load_program(COLOUR_SHORT_COM);
        ASSERT_TRUE(program.colour());
        program.bytes[program.ice_offset - emu::x86::ComProgram::LOAD_OFFSET] = c.ice;
        EXPECT_EQ(program.ice(), c.ice != 0);
        emu::VirtualClock clock;
        emu::Pc pc(clock);
        emu::x86::ComRunner runner(pc, program);
        struct FirstCopy final : rowscan::CycleSink {
            emu::Pc* pc = nullptr;
            std::optional<bool> blink_at_start;
            void on_start(const rowscan::StartReport&) override
            {
                blink_at_start = pc->vga.blink_enabled();
            }
        } sink;
        sink.pc = &pc;
        const KeyScript script = parse_script(c.script);
        {
            rowscan::ScriptedRun run(
                pc, script, [&runner] { return runner.view_state(); }, sink);
            EXPECT_EQ(runner.run().error, "");
        }
        ASSERT_TRUE(sink.blink_at_start);
        EXPECT_EQ(*sink.blink_at_start, c.ice == 0);  // already as the first copy shows it
        EXPECT_EQ(pc.vga.blink_enabled(), c.blink_after);
    }
}
