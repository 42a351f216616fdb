// The native viewer and ROWSCAN.COM are one program: the same key scripts give the same trace,
// line for line (every frame's key, preset row scan write, VIEW_STATE, copy count and a hash of
// the text memory, then the exit with its mask, mode and return code). The DOS side is the real
// .COM file the build made, run by libx86emu on the same emulated devices.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "authoring/sheet_reader.h"
#include "tests/dos_run.h"
#include "text/text.h"

using namespace rowscan::testing;
using rowscan::KeyScript;

namespace {

// A program of the build and the sheet buffer it must hold.
struct Program {
    const char* name;
    const char* com_path;
    const char* sheet_path;  // nullptr: the built-in sheet of this build
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

const Program PROGRAMS[] = {
    {"builtin", ROWSCAN_COM, nullptr},
    {"short", SHORT_COM, SHORT_SHEET},  // 7 rows and a partial one: stops with its last row on top
    {"rows25", ROWS25_COM, ROWS25_SHEET},  // exactly one screen: the end offset's boundary case
};

std::vector<uint8_t> sheet_buffer_of(const Program& program)
{
    if (!program.sheet_path) return std::vector<uint8_t>(TEXT, TEXT + TEXT_SIZE);
    const sheet_reader::ReadResult read = sheet_reader::read_sheet_file(program.sheet_path);
    EXPECT_TRUE(read.ok()) << sheet_reader::format_errors(program.sheet_path, read);
    return sheet_reader::sheet_buffer(read.sheet);
}

void expect_same_traces(const Program& program, const std::string& script_text)
{
    const KeyScript script = parse_script(script_text);
    const std::vector<uint8_t> buffer = sheet_buffer_of(program);
    const std::string native =
        native_trace(script, program.sheet_path ? buffer : std::vector<uint8_t>{});
    const DosTrace dos = dos_trace(load_program(program.com_path), script);
    EXPECT_EQ(dos.result.error, "") << program.name;
    EXPECT_GT(native.size(), 0u);
    const std::string difference = first_difference(native, dos.trace);
    EXPECT_EQ(difference, "") << program.name << ": the traces part at " << difference;
}

// The edge cases of the scroll step and of speed control, each as a key script.
struct Case {
    const char* name;
    std::string script;
};

std::string repeat(const std::string& tokens, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += tokens + " ";
    return out;
}

const std::vector<Case>& edge_cases()
{
    static const std::vector<Case> cases = {
        {"no_frames", ""},
        {"esc_in_the_first_frame", "01"},
        {"esc_after_two_moves", "50 50 01 50 50"},
        {"pgdn_to_top_speed_then_coast", "51*40 00*80 01"},
        {"pgup_into_the_backward_stop", "49*40 00*60 48*20"},
        {"up_arrow_from_the_top", "48*40 01"},
        {"reversal_brakes_first", "51*33 49*40 51*40 00*100"},
        {"arrows_set_speed_one_at_once", "51*33 50*5 49*33 48*5 00*40"},
        {"grey_keys_with_e0_prefix",
         repeat("E0 51", 60) + "E0 D1 00*60 " + repeat("E0 49", 60) + "E0 C9 00*60"},
        {"lone_e0_between_repeats", "51 E0 51 E0 E0 51 00 51 00 00 00 51*3"},
        {"break_codes_are_no_key", "51*20 D1*60 C9 C8 D0 49*5 C9*40"},
        {"other_bytes_are_no_key", "02 03 47 4B 4D 52 53 E1 FF 80 81 00 9C 1C 39"},
        {"to_the_forward_stop_and_back", "51*1200 00*40 50*20 49*1200 00*40 01"},
        {"reverse_at_speed_at_each_stop", "51*1200 49*3 51*3 49*1200 51*3 49*3"},
        {"arrow_overshoots_the_forward_stop", "51*1200 00*60 48*3 50*30"},
    };
    return cases;
}

// Seeded random play: holds of the four scroll keys, their break codes, grey-key E0h prefixes,
// idle stretches and stray bytes, some scripts ending with Esc and some running out.
std::string random_script(uint32_t seed, uint64_t frames, bool end_with_esc)
{
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&state](uint32_t n) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state % n;
    };
    static const uint8_t MAKES[] = {0x48, 0x50, 0x49, 0x51};
    std::string script;
    char token[16];
    uint64_t used = 0;
    while (used < frames) {
        const uint8_t make = MAKES[next(4)];
        const uint32_t length = 1 + next(next(4) == 0 ? 400 : 40);
        switch (next(6)) {
        case 0:  // a held keypad key, then its break code for a frame or a few
        case 1:
            std::snprintf(token, sizeof token, "%02X*%u %02X*%u ", make, length, make | 0x80,
                          1 + next(3));
            used += length + 1;
            break;
        case 2:  // a held grey key: E0h before every make code and before the break
            for (uint32_t i = 0; i < length / 2 + 1; ++i) {
                std::snprintf(token, sizeof token, "E0 %02X ", make);
                script += token;
            }
            std::snprintf(token, sizeof token, "E0 %02X ", make | 0x80);
            used += length + 3;
            break;
        case 3:  // nothing pressed
            std::snprintf(token, sizeof token, "00*%u ", length);
            used += length;
            break;
        case 4:  // a stray byte that is no key of the viewer's (never 01h)
            std::snprintf(token, sizeof token, "%02X ", 0x02 + next(0xFE));
            used += 1;
            break;
        default:  // quick taps
            std::snprintf(token, sizeof token, "%02X %02X ", make, make | 0x80);
            used += 2;
            break;
        }
        script += token;
    }
    if (end_with_esc) script += "01";
    return script;
}

}  // namespace

class DosEquivalence : public ::testing::TestWithParam<Program> {};

TEST_P(DosEquivalence, EdgeCasesOfScrollAndSpeed)
{
    for (const Case& c : edge_cases()) {
        SCOPED_TRACE(c.name);
        expect_same_traces(GetParam(), c.script);
    }
}

TEST_P(DosEquivalence, SeededRandomPlay)
{
    const bool builtin = GetParam().sheet_path == nullptr;
    const uint64_t frames = builtin ? 6000 : 3000;
    for (uint32_t seed = 1; seed <= (builtin ? 4u : 2u); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        expect_same_traces(GetParam(), random_script(seed, frames, seed % 2 == 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, DosEquivalence, ::testing::ValuesIn(PROGRAMS),
                         [](const ::testing::TestParamInfo<Program>& info) {
                             return info.param.name;
                         });

// The DOS program holds the sheet the build was given, and --print-sheet reads it back.
TEST(DosProgram, HoldsTheSheetOfItsBuild)
{
    for (const Program& program : PROGRAMS) {
        SCOPED_TRACE(program.name);
        std::vector<uint8_t> buffer = sheet_buffer_of(program);
        const std::vector<uint8_t> sheet(buffer.begin(), buffer.end() - 1 - TEXT_TAIL_SPACES);
        std::string error;
        const auto held = load_program(program.com_path).sheet(&error);
        ASSERT_TRUE(held) << error;
        EXPECT_EQ(*held, sheet);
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
