// SPDX-License-Identifier: MIT
// rowscan-trace as a user runs it: its exact line format, the sheet options, its usage errors and
// the one line for input it cannot read.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "authoring/sheet_reader.h"
#include "tests/support/scratch.h"
#include "text/text.h"

namespace {

using Result = rowscan::test_support::Outcome;
using rowscan::test_support::slurp;
using rowscan::test_support::spit;

// Per test, so that tests running side by side never share a file.
std::string temp_path(const std::string& name)
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process too: other builds' suites on the machine run the same tests in the same folder.
    return ::testing::TempDir() + "trace_cli_" + std::to_string(getpid()) + "_" + test->name() +
           "_" + name;
}

Result run_trace(const std::string& args, const std::string& script)
{
    const std::string in = temp_path("in");
    spit(in, script);
    // The script reaches the program as its standard input. The arguments go into the command line
    // unquoted, so the shell splits them into words: one string can hold several options and their
    // values.
    return rowscan::test_support::run_shell(std::string(ROWSCAN_TRACE) + " " + args + " <" + in,
                                            temp_path("out"), temp_path("err"));
}

// 32-bit FNV-1a: xor with the byte first, then multiply, wrapping modulo 2^32. The hash in the
// trace's TOP field is compared with this one, so the order of the two steps matters.
uint32_t fnv1a(const std::vector<uint8_t>& bytes)
{
    uint32_t h = 0x811C9DC5u;
    for (uint8_t b : bytes) h = (h ^ b) * 0x01000193u;
    return h;
}

// The top 27 rows as the viewer must have copied them from `first_row` (-1: the row before).
std::string top_hash(const std::string& sheet, int first_row, uint8_t attribute = 0x02)
{
    // The NUL and the 160 spaces belong to the buffer the viewer shows. The NUL therefore counts
    // as a cell with character 0, not as a blank, and changes the hash wherever it falls within
    // the 27 rows.
    std::string buffer = sheet + '\0' + std::string(160, ' ');
    std::vector<uint8_t> memory;
    for (int i = 0; i < 27 * 80; ++i) {
        // With first_row -1 the offsets run from -80: the first 80 cells lie before the sheet and
        // become blanks, and cell 80 is the sheet's first character. Offsets past the buffer's end
        // become blanks too.
        const long offset = first_row * 80L + i;
        memory.push_back(offset >= 0 && offset < static_cast<long>(buffer.size())
                             ? static_cast<uint8_t>(buffer[static_cast<size_t>(offset)])
                             : ' ');
        // Each cell is two bytes, character then attribute, as in text memory, so 27 rows hash as
        // 4,320 bytes.
        memory.push_back(attribute);
    }
    char text[16];
    std::snprintf(text, sizeof text, "%08x", fnv1a(memory));
    return text;
}

std::string sheet_of_rows(int rows)
{
    std::string sheet;
    // A row is 79 equal letters and a bar, 80 cells in all. Neighbouring rows differ, so a copy
    // that starts a row off gives another hash; the letters repeat after 26 rows.
    for (int r = 0; r < rows; ++r) sheet += std::string(79, static_cast<char>('A' + r % 26)) + '|';
    return sheet;
}

TEST(TraceCli, PrintsStartEachCycleAndExitInItsExactFormat)
{
    const std::string sheet = sheet_of_rows(30);
    const std::string path = temp_path("sheet30");
    spit(path, sheet);
    // The script expands to 48 00 50 50 01 50. The Esc (01) ends the run in the fifth cycle, so
    // the last 50 gets no line, and the trace closes with EXIT instead of END.
    const Result r = run_trace("--sheet-bytes " + path, "48 00 # Up once\n50*2 01 50\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string top0 = top_hash(sheet, 0), before = top_hash(sheet, -1);
    // END is (30 - 24) * 80 = 480. A key moves the view one cycle after it is read: the Up of F=1
    // shows in F=2, where the row before the sheet is copied (CP=1) at scanline 15. F=3 clamps
    // that to 14, F=4 is the braking move at speed 0, and F=5 makes the first step forward, back
    // to 15.
    const std::string expected =
        "START MASK=fb MODE=03 CURSOR=2d END=480 TOP=" + top0 +
        "\n"
        "F=1 K=48 R=0 HC=0 LC=0 SL=0 YA=0 YS=1 DIR=0 FK=2 DC=2 CP=0 TOP=" +
        top0 +
        "\n"
        "F=2 K=00 R=15 HC=15 LC=-80 SL=-80 YA=0 YS=1 DIR=0 FK=1 DC=2 CP=1 TOP=" +
        before +
        "\n"
        "F=3 K=50 R=14 HC=14 LC=-80 SL=-80 YA=1 YS=1 DIR=1 FK=2 DC=2 CP=0 TOP=" +
        before +
        "\n"
        "F=4 K=50 R=14 HC=14 LC=-80 SL=-80 YA=1 YS=0 DIR=1 FK=2 DC=2 CP=0 TOP=" +
        before +
        "\n"
        "F=5 K=01 R=15 HC=15 LC=-80 SL=-80 YA=1 YS=0 DIR=1 FK=2 DC=2 CP=0 TOP=" +
        before +
        "\n"
        "EXIT MASK=00 MODE=03 RC=0\n";
    EXPECT_EQ(r.out, expected);
}

// --attribute colours every cell of a plain sheet, the blank row above it too; a colour sheet
// would keep its own.
TEST(TraceCli, AttributeColoursEveryCellOfAPlainSheet)
{
    const std::string sheet = sheet_of_rows(30);
    const std::string path = temp_path("sheet30a");
    spit(path, sheet);
    // The low hex digit is the character's colour and the high one the background: white-on-blue
    // is 1F, and a colour alone, as in light-grey, stands on black (07). The first case pins the
    // default; the others also cover both letter cases and the form with an equals sign.
    const struct {
        const char* option;
        uint8_t attribute;
    } cases[] = {
        {"", 0x02},
        {"--attribute 02", 0x02},
        {"--attribute 1f", 0x1F},
        {"--attribute=8E", 0x8E},
        {"--attribute light-grey", 0x07},
        {"--attribute white-on-blue", 0x1F},
        {"--attribute black-on-light-grey", 0x70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // Up in the first cycle brings the blank row above the sheet into view in the second, so
        // one run yields both hashes checked below.
        const Result r = run_trace("--sheet-bytes " + path + " " + c.option, "48 00 01\n");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find("START MASK=fb MODE=03 CURSOR=2d END=480 TOP=" +
                             top_hash(sheet, 0, c.attribute) + "\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(" TOP=" + top_hash(sheet, -1, c.attribute) + "\n"), std::string::npos)
            << r.out;
    }
}

TEST(TraceCli, EndsWithEndWhenTheScriptRunsOut)
{
    const Result r = run_trace(std::string("--sheet ") + ROWSCAN_BUILTIN_SHEET, "9C*3");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // These 46 characters stop just before the hash. 13360 is row 167 of the built-in sheet, (191
    // - 24) * 80, as its NUL lies in row 191.
    EXPECT_EQ(r.out.substr(0, 46), "START MASK=fb MODE=03 CURSOR=2d END=13360 TOP=");
    EXPECT_NE(r.out.find("\nF=3 K=9c R=0 HC=0 LC=0 SL=0 YA=0 YS=0 DIR=1 FK=1 DC=0 CP=0 TOP="),
              std::string::npos);
    // No Esc was read, so the run is halted when the script ends and no EXIT line is printed.
    EXPECT_EQ(r.out.substr(r.out.size() - 5), "\nEND\n");
}

// The sheet the build put in is the one the reader makes of the configured file.
TEST(TraceCli, PrintSheetWritesTheBuiltInSheetBeforeItsNul)
{
    const Result r = run_trace("--print-sheet", "");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const size_t length = std::strlen(reinterpret_cast<const char*>(TEXT));
    EXPECT_EQ(r.out, std::string(reinterpret_cast<const char*>(TEXT), length));
    sheet_reader::ReadOptions options;
    options.encoding = *sheet_reader::parse_encoding(ROWSCAN_CONFIGURED_ENCODING);
    const sheet_reader::Sheet read =
        sheet_reader::read_sheet_file(ROWSCAN_CONFIGURED_SHEET, options);
    ASSERT_TRUE(read.clean()) << sheet_reader::format_messages(ROWSCAN_CONFIGURED_SHEET, read);
    EXPECT_EQ(r.out, std::string(read.text.begin(), read.text.end()));
}

TEST(TraceCli, BadArgumentsAndScriptsGetUsageAndExitCode2)
{
    struct Case {
        std::string args, script, says;
    };
    const Case cases[] = {
        {"--frobnicate", "", "unknown option '--frobnicate'"},
        {"--sheet", "", "--sheet needs a value"},
        {"--sheet-bytes", "", "--sheet-bytes needs a value"},
        {"extra", "", "unexpected argument 'extra'"},
        {"--sheet a --sheet-bytes b", "", "one sheet at a time"},
        {"--encoding cp437", "", "--encoding goes with --sheet"},
        {"--ice", "", "--ice goes with --sheet"},
        {"--sheet a --encoding ebcdic", "", "unknown encoding 'ebcdic'"},
        {"--print-sheet --sheet a", "", "no --sheet"},
        {"--attribute pink", "", "bad attribute 'pink': two hex digits (1F), a colour"},
        {"--attribute 1", "", "bad attribute '1'"},
        {"--attribute 1FF", "", "bad attribute '1FF'"},
        {"--attribute white-on-yellow", "", "a background is black, blue, green"},
        {"--attribute white-on-", "", "a background is"},
        {"--attribute -on-blue", "", "bad attribute '-on-blue': two hex digits"},
        {"--dos x.com --attribute 1F", "", "--attribute goes with the built-in viewer"},
        {"", "50 5X", "line 1, token \"5X\": not a hex byte"},
        {"", "50\n\n51*0", "line 3, token \"51*0\": repeat count must be at least 1"},
        {"", "50*99999999999", "repeat count is larger than 4294967295"},
        {"", "500", "not a hex byte"},
    };
    for (const Case& c : cases) {
        const Result r = run_trace(c.args, c.script);
        EXPECT_EQ(r.exit_code, 2) << c.args << " / " << c.script;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: rowscan-trace"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace

namespace {

// What cannot be read at all, standard input or a file, is told in one line: the usage is for a
// mistake on the command line or in the script, and fifty lines of it would bury the reason.
TEST(TraceCli, InputThatCannotBeReadIsOneLine)
{
    const std::string fifo = temp_path("fifo");
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string program = temp_path("PROGRAM.COM");
    spit(program, std::string("\xC3", 1));
    const struct {
        std::string args;
        std::string says;  // all of stderr
    } cases[] = {
        {"<&-", "cannot read the key script from standard input: Bad file descriptor"},
        {"--dos '" + fifo + "' </dev/null", "cannot read " + fifo + ": a FIFO, not a regular file"},
        {"--dos /nonexistent/X.COM </dev/null",
         "cannot read /nonexistent/X.COM: No such file or directory"},
        {"--dos '" + program + "' --map '" + fifo + "' </dev/null",
         "cannot read " + fifo +
             ": a FIFO, not a regular file (the link map, needed to find VIEW_STATE in the "
             "program)"},
        {"--sheet-bytes /nonexistent/sheet </dev/null",
         "cannot read /nonexistent/sheet: No such file or directory"},
        {"--sheet-bytes '" + fifo + "' </dev/null",
         "cannot read " + fifo + ": a FIFO, not a regular file"},
        {"--print-sheet --dos '" + fifo + "'",
         "cannot read " + fifo + ": a FIFO, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = rowscan::test_support::run_shell(
            "timeout 10 " + std::string(ROWSCAN_TRACE) + " " + c.args, temp_path("out"),
            temp_path("err"));
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.err, "rowscan-trace: " + c.says + "\n");
        EXPECT_EQ(r.out, "");
    }
    std::remove(fifo.c_str());
}

TEST(TraceCli, AnEndlessScriptIsRefusedInsteadOfReadUntilMemoryRunsOut)
{
    const std::string err = temp_path("err");
    // Built by hand because run_trace feeds the script from a file it writes, and this input has
    // no end. The limit in the message is 64 MiB.
    const std::string command = std::string(ROWSCAN_TRACE) + " </dev/zero >/dev/null 2>" + err;
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(slurp(err).find("bad key script: larger than 67108864 bytes"), std::string::npos)
        << slurp(err);
}

// --sheet reads the text format, as the build does: the trace is the one --sheet-bytes gives
// for the bytes the text stands for, whatever the encoding and line ends.
TEST(TraceCli, SheetTakesTheTextFormat)
{
    struct Case {
        const char* name;
        std::string text;
        const char* encoding;  // nullptr: the default, auto
        std::string sheet;     // the bytes it stands for
    };
    // The two UTF-8 sequences are U+2588 and U+2580, the full and upper half blocks, which are
    // bytes DB and DF in code page 437.
    const std::string rows = std::string("Title\n\n") + "\xE2\x96\x88\xE2\x96\x80 box\n";
    // Three rows of 80: Title with 75 spaces, the empty line as 80 spaces, then 6 characters with
    // 74 spaces.
    const std::string rows_sheet = [] {
        std::string s = "Title" + std::string(75, ' ') + std::string(80, ' ') + "\xDB\xDF box";
        return s + std::string(80 - 6, ' ');
    }();
    // The bytes DB DF are not valid UTF-8, so auto has to settle on code page 437. A tab fills up
    // to column 8, putting b in the ninth cell. A last line without a newline is not padded, so
    // that sheet ends right after "last".
    const Case cases[] = {
        {"utf8_graphics", rows, nullptr, rows_sheet},
        {"utf8_with_bom_and_crlf", "\xEF\xBB\xBFTitle\r\n\r\n\xE2\x96\x88\xE2\x96\x80 box\r\n",
         "utf-8", rows_sheet},
        {"cp437_bytes_by_auto", "Title\n\n\xDB\xDF box\n", nullptr, rows_sheet},
        {"cp437_forced", "Title\n\n\xDB\xDF box\n", "cp437", rows_sheet},
        {"tabs_and_partial_last_row", "a\tb\nlast", nullptr,
         "a       b" + std::string(71, ' ') + "last"},
        {"empty", "", nullptr, ""},
    };
    const std::string script = "51*30 D1 50*5 01";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text_path = temp_path("text"), bytes_path = temp_path("bytes");
        spit(text_path, c.text);
        spit(bytes_path, c.sheet);
        const std::string encoding = c.encoding ? std::string(" --encoding ") + c.encoding : "";
        const Result from_text = run_trace("--sheet " + text_path + encoding, script);
        const Result from_bytes = run_trace("--sheet-bytes " + bytes_path, script);
        ASSERT_EQ(from_text.exit_code, 0) << from_text.err;
        ASSERT_EQ(from_bytes.exit_code, 0) << from_bytes.err;
        // Equal traces mean equal START lines too, whose TOP covers the NUL's cell: on these short
        // sheets, padding too much or too little would show.
        EXPECT_EQ(from_text.out, from_bytes.out);
    }
}

// A sheet shown otherwise than written: every warning located, on stderr, and the run on what the
// window shows (the same as the bytes of that sheet); one that cannot be read: exit status 1, no
// trace at all.
TEST(TraceCli, WarnedSheetRunsWithItsWarningsAndAMissingOneGetsExitCode1)
{
    const std::string path = temp_path("warned");
    // An ESC that starts no escape sequence: a plain sheet (with ESC [ it is ANSI art).
    spit(path, "ok\n" + std::string(81, 'x') +
                   "\n\x1B"
                   "1m");
    const Result r = run_trace("--sheet " + path, "51 01");
    EXPECT_EQ(r.exit_code, 0);
    // The positions are line and column in the text file, counted from 1, not rows of the sheet.
    EXPECT_EQ(r.err, path +
                         ":2:81: warning: row is 81 columns long; column 81 goes on in the next "
                         "row\n" +
                         path +
                         ":3:1: warning: escape code (ESC, drawn as its glyph): ANSI colour and "
                         "cursor codes show as the characters they are made of; the file has 1 "
                         "of them\n");
    const std::string bytes_path = temp_path("warned_bytes");
    // The 81 x's fill row 1 and one cell of row 2, and 79 spaces complete that row, so the ESC
    // opens row 3 at offset 240. The literal is split after 1B because the digit 1 would otherwise
    // be read as part of the hex escape.
    spit(bytes_path, "ok" + std::string(78, ' ') + std::string(81, 'x') + std::string(79, ' ') +
                         "\x1B"
                         "1m");
    const Result from_bytes = run_trace("--sheet-bytes " + bytes_path, "51 01");
    ASSERT_EQ(from_bytes.exit_code, 0) << from_bytes.err;
    EXPECT_EQ(r.out, from_bytes.out);

    // Either form of the option, as the window takes it too.
    for (const char* encoding : {" --encoding cp437", " --encoding=cp437"}) {
        const Result forced = run_trace("--sheet " + path + encoding, "51 01");
        EXPECT_EQ(forced.exit_code, 0);
        EXPECT_NE(forced.err.find(":3:1: warning: escape code"), std::string::npos) << forced.err;
        // The file holds only ASCII bytes, which mean the same in either encoding, so forcing one
        // must not change the trace.
        EXPECT_EQ(forced.out, r.out);
    }

    const Result missing = run_trace("--sheet /nonexistent/sheet", "51 01");
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err, "/nonexistent/sheet: error: cannot read: No such file or directory\n");
}

}  // namespace
