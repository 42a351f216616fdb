// SPDX-License-Identifier: MIT
// Hostile input at every door the program has: key scripts, sheet files given to rowscan-trace,
// outputs that cannot be written, and floods of key events into the emulated keyboard. Each door
// must either do its job or refuse with one clear line, and never crash, hang or grow without
// bound.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "emu/native/native_viewer.h"
#include "emu/pc.h"
#include "host/harness/key_script.h"
#include "host/harness/trace_format.h"
#include "machine/ports.h"
#include "tests/support/scratch.h"
#include "viewer/view_state.h"

namespace {

namespace fs = std::filesystem;
using rowscan::KeyScript;
using rowscan::test_support::slurp;
using rowscan::test_support::spit;

size_t count_lines(const std::string& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

bool printable_line(const std::string& text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return false;
    }
    return !text.empty();
}

class Scratch : public rowscan::test_support::ScratchDir {
protected:
    using Run = rowscan::test_support::Outcome;

    // `redirections` are shell redirections for the command, e.g. "<in >/dev/full"; stdout is
    // captured unless they send it elsewhere.
    Run run(const std::string& program, const std::string& arguments,
            const std::string& redirections)
    {
        const bool own_stdout = redirections.find('>') != std::string::npos;
        return rowscan::test_support::run_shell(
            "cd '" + dir.string() + "' && '" + program + "' " + arguments + " " + redirections,
            own_stdout ? fs::path() : dir / ".out", dir / ".err");
    }

    Run trace(const std::string& arguments, const std::string& script)
    {
        spit(dir / ".script", script);
        return run(ROWSCAN_TRACE, arguments, "<'" + (dir / ".script").string() + "'");
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    std::set<std::string> listing(const fs::path& where) const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(where))
            names.insert(entry.path().string());
        return names;
    }
};

// --- key scripts ----------------------------------------------------------------------------

TEST(HostileScript, BadTokensAreRefusedWithTheirLineAndAReadableReason)
{
    struct Case {
        std::string script;
        std::string says;  // the error must contain this
    };
    const Case cases[] = {
        {"5", "line 1, token \"5\": not a hex byte"},
        {"50\n# a comment\n\n5g 50", "line 4, token \"5g\": not a hex byte"},
        {"0x50", "not a hex byte"},
        {"50,51", "not a hex byte"},
        {"*5", "not a hex byte"},
        {"51*", "missing repeat count after '*'"},
        {"51**2", "repeat count is not a decimal number"},
        {"51*-1", "repeat count is not a decimal number"},
        {"51*+1", "repeat count is not a decimal number"},
        {"51*1e3", "repeat count is not a decimal number"},
        {"51*0", "repeat count must be at least 1"},
        {"51*4294967296", "repeat count is larger than 4294967295"},
        // Far past 64 bits: refused, not wrapped round to a small count.
        {"51*18446744073709551617", "repeat count is larger than 4294967295"},
        {"51*" + std::string(10000, '9'), "repeat count is larger than 4294967295"},
        {"51*" + std::string(30, '0') + "4294967296", "repeat count is larger than 4294967295"},
        // Bytes that cannot be shown come out as '?', and a long token is cut short.
        {std::string("50 \x01\x7f\xff", 6), "token \"???\": not a hex byte"},
        {std::string("\0", 1), "token \"?\": not a hex byte"},
        {"\xc3\xa9", "token \"??\": not a hex byte"},
        {std::string(5000, 'z'), "token \"" + std::string(40, 'z') + "...\": not a hex byte"},
        // LF, CRLF and a lone CR (old Mac files) each end a line, and a comment with it.
        {"50\r# one\r# two\r5g", "line 4, token \"5g\""},
        {"50\r\n# one\r\n\r\n5g", "line 4, token \"5g\""},
        {"50\r\r\n\n5g", "line 4, token \"5g\""},
        {"# one\r5g # two\n50", "line 2, token \"5g\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.substr(0, 60));
        std::string error;
        EXPECT_FALSE(KeyScript::parse(c.script, &error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_TRUE(printable_line(error)) << error;
        EXPECT_LT(error.size(), 200u);
    }
}

TEST(HostileScript, OddButValidScriptsParseToTheirCycles)
{
    struct Case {
        std::string script;
        uint64_t cycles;
        size_t runs;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"# nothing but a comment, and no newline", 0, 0},
        {"50", 1, 1},  // no newline at the end
        {"50 # no newline after the comment", 1, 1},
        {"50#glued", 1, 1},           // a comment may touch its token
        {"\r\n\t\v\f 50\r\n", 1, 1},  // every kind of white space
        {"51*0000000003", 3, 1},      // leading zeros are fine
        {"e0 E0 e0*2", 4, 1},         // one byte in any case, merged
        {"51*4294967295 51*4294967295", 8589934590u, 1},
        {"50 51 50", 3, 3},
        {"# old Mac file\r50*2\r# Down twice\r51\r", 3, 2},  // CR alone ends the comment
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::string error;
        const auto script = KeyScript::parse(c.script, &error);
        ASSERT_TRUE(script) << error;
        EXPECT_EQ(script->total_cycles(), c.cycles);
        EXPECT_EQ(script->runs().size(), c.runs);
    }
}

TEST(HostileScript, HugeRepeatCountsCostMemoryByTokenNotByCycle)
{
    constexpr uint64_t TOKENS = 100'000;
    constexpr uint64_t MAX_COUNT = 4294967295u;
    std::string same, alternating;
    for (uint64_t i = 0; i < TOKENS; ++i) {
        same += "51*4294967295\n";
        alternating += i % 2 ? "49*4294967295 " : "51*4294967295 ";
    }
    std::string error;
    const auto merged = KeyScript::parse(same, &error);
    ASSERT_TRUE(merged) << error;
    ASSERT_EQ(merged->runs().size(), 1u);
    EXPECT_EQ(merged->total_cycles(), TOKENS * MAX_COUNT);  // 4.3e14: no 32-bit wrap
    KeyScript::Cursor cursor(*merged);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(cursor.next(), 0x51);

    const auto runs = KeyScript::parse(alternating, &error);
    ASSERT_TRUE(runs) << error;
    EXPECT_EQ(runs->runs().size(), TOKENS);
    EXPECT_EQ(runs->runs()[1].byte, 0x49);
    EXPECT_EQ(runs->runs()[1].cycles, MAX_COUNT);
}

// The cap rowscan-trace puts on what it reads holds for a script handed over whole (the web
// page's).
TEST(HostileScript, AScriptPastTheCapIsRefusedWholeAsWhenRead)
{
    std::string text(KeyScript::MAX_SCRIPT_BYTES, ' ');
    text.replace(0, 2, "51");
    std::string error;
    const auto at_cap = KeyScript::parse(text, &error);
    ASSERT_TRUE(at_cap) << error;
    EXPECT_EQ(at_cap->total_cycles(), 1u);
    text += ' ';
    EXPECT_FALSE(KeyScript::parse(text, &error));
    EXPECT_EQ(error, "larger than 67108864 bytes (use HH*N for long holds)");
}

// What the trace printer counts as written is what a stream that keeps everything holds, so a
// stream that drops bytes without a word (out of memory) shows by the difference.
TEST(HostileScript, TheTracePrintersCountIsTheBytesItsLinesCameTo)
{
    std::FILE* out = std::tmpfile();
    ASSERT_TRUE(out);
    rowscan::TracePrinter printer(out);
    rowscan::StartReport start{};
    printer.on_start(start);
    rowscan::CycleReport cycle{};
    for (uint64_t i = 1; i <= 1000; ++i) {
        cycle.cycle = i;
        cycle.copies = i * 1000;
        printer.on_cycle(cycle);
    }
    printer.on_script_end();
    printer.print_exit(0xFB, std::nullopt, 0);
    ASSERT_TRUE(printer.finish());
    const long size = std::ftell(out);
    std::fclose(out);
    EXPECT_GT(size, 70'000);
    EXPECT_EQ(printer.bytes_written(), static_cast<size_t>(size));
}

using HostileScriptCli = Scratch;

TEST_F(HostileScriptCli, AnEscBeforeAHugeRunEndsAtOnce)
{
    const Run r = trace("", "50*3 01 50*4294967295 51*4294967295");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(count_lines(r.out), 6u) << r.out;  // START, four cycles, EXIT
    EXPECT_NE(r.out.find("\nF=4 K=01 "), std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.size() - 26), "EXIT MASK=00 MODE=03 RC=0\n");
}

TEST_F(HostileScriptCli, BinaryGarbageIsOneErrorLineAndNoTrace)
{
    std::string garbage;
    uint32_t x = 12345;
    for (int i = 0; i < 1 << 20; ++i) {
        x = x * 1103515245u + 12345u;
        garbage += static_cast<char>(x >> 24);
    }
    const Run r = trace("", "50 51\n\x80" + garbage);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    const std::string first_line = r.err.substr(0, r.err.find('\n'));
    EXPECT_EQ(first_line.rfind("rowscan-trace: bad key script: line 2, token \"", 0), 0u)
        << first_line;
    EXPECT_TRUE(printable_line(first_line));
}

// --- sheet files ----------------------------------------------------------------------------

using HostileSheetFile = Scratch;

constexpr size_t MAX_SHEET_FILE_BYTES = 65536 - 1 - 160;  // 65,375

TEST_F(HostileSheetFile, AnEmptySheetRunsWithItsStopAtTheTop)
{
    spit(path("empty"), "");
    const Run r = trace("--sheet-bytes empty", "51*40 01");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("START MASK=fb MODE=03 CURSOR=2d END=0 ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nF=40 K=51 R=0 HC=0 LC=0 SL=0 "), std::string::npos);
    EXPECT_NE(r.out.find("\nEXIT MASK=00 MODE=03 RC=0\n"), std::string::npos);
}

TEST_F(HostileSheetFile, AnyBytesAreShownAndTheFirstNulEndsTheSheet)
{
    // NULs, line breaks and control bytes are all just characters to the viewer.
    std::string sheet;
    for (int i = 0; i < 3000; ++i) sheet += static_cast<char>((i + 1) % 256);  // first NUL at 255
    spit(path("bytes"), sheet);
    const Run r = trace("--sheet-bytes bytes", "51*60");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("START MASK=fb MODE=03 CURSOR=2d END=240 ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nF=60 K=51 R=0 HC=0 LC=240 SL=240 "), std::string::npos) << r.out;
}

TEST_F(HostileSheetFile, SizesAroundTheLimit)
{
    struct Case {
        size_t bytes;
        int exit_code;
    };
    const Case cases[] = {
        {MAX_SHEET_FILE_BYTES, 0},
        {MAX_SHEET_FILE_BYTES + 1, 2},
        {10u << 20, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        spit(path("sheet"), std::string(c.bytes, 'x'));
        const Run r = trace("--sheet-bytes sheet", "51");
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        if (c.exit_code == 0) {
            EXPECT_EQ(r.out.rfind("START MASK=fb MODE=03 CURSOR=2d END=63440 ", 0), 0u) << r.out;
        } else {
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find("sheet: sheet of more than 65375 bytes"), std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find("at most 65375 bytes"), std::string::npos) << r.err;
        }
    }
}

// A directory is no sheet: one line naming it, not an abort.
#if defined(__SANITIZE_ADDRESS__)
#define ROWSCAN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROWSCAN_SANITIZED 1
#endif
#endif

#ifdef ROWSCAN_SHOT
// Art whose header claims 65,535 x 65,535 cells, or whose bytes make a million rows or clears:
// under a limit on memory and time the door reads each as far as it goes and says how far.
TEST_F(HostileSheetFile, ArtOfHugeClaimsIsReadWithinBounds)
{
#ifdef ROWSCAN_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#endif
    constexpr std::size_t FILE_BYTES = (4u << 20) - 1024;  // just under the 4 MiB a file may be
    const auto repeated = [&](const std::string& head, const std::string& unit) {
        std::string file = head;
        while (file.size() + unit.size() <= FILE_BYTES) file += unit;
        return file;
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::string said;  // a line it must say, after the file's name; "": nothing
    };
    const std::string huge_xbin = std::string("XBIN\x1A\xFF\xFF\xFF\xFF\x10\x04", 11);
    const Case cases[] = {
        {"runs.xb",
         repeated(huge_xbin,
                  "\xFF"
                  "A\x07"),
         ": warning: width 65,535: each row wrapped at 80 columns, into 820 rows of the sheet "
         "(wider than the 510 columns a panned row of 16-line cells can take)\n"},
        {"cut.xb", huge_xbin.substr(0, 10) + std::string("\x00", 1) + "A\x07",
         ": warning: byte 13: the cells end after 1 of 4,294,836,225 (65535 x 65535); shown to "
         "there\n"},
        // BIN's 160 columns kept whole: half as many rows of twice the cells.
        {"cells.bin", repeated("", "\xDB\x1E"),
         ": warning: byte 130,560: shows rows 1-408 of 13,104: the viewer holds at most 817 "
         "rows (408 rows of 160 columns)\n"},
        {"clears.pcb", repeated("", "@CLS@@X1Fx\n"), ""},
        {"far.tnd", repeated("\x18TUNDRA24", std::string("\x01\xFF\xFF\xFF\xFF\0\0\0\0A", 10)),
         ": warning: byte 18: shows rows 1-817 of 1,000,001: the viewer holds at most 817 rows\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spit(path(c.name), c.bytes);
        const Run r = rowscan::test_support::run_shell(
            "cd '" + dir.string() +
                "' && ulimit -v 200000 && ulimit -t 10 && '" ROWSCAN_SHOT "' --sheet " + c.name +
                " o.png",
            dir / ".out", dir / ".err");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        if (c.said.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.name + c.said), std::string::npos) << r.err;
        }
    }
}
#endif

TEST_F(HostileSheetFile, ADirectoryIsRefusedByName)
{
    fs::create_directory(path("a_directory"));
    const Run r = trace("--sheet-bytes a_directory", "51");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("cannot read a_directory"), std::string::npos) << r.err;
}

// An endless file is a device (or a pipe): refused as what it is without a byte read, not read
// until memory runs out.
TEST_F(HostileSheetFile, AnEndlessFileIsRefusedUnread)
{
    const Run r = trace("--sheet-bytes /dev/zero", "51");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(
        r.err.rfind("rowscan-trace: cannot read /dev/zero: a device, not a regular file\n", 0), 0u)
        << r.err;
}

// --- what is no regular file, at every door ---------------------------------------------------

// Every door by which a program reads a file, knocked on with what is no regular file: a FIFO
// without a writer, a FIFO whose writer waits in its open, a device behind a symbolic link. Each
// is refused at once, by name and kind; none is waited on, and the waiting writer is not let go.
// A door that waited would hang: `timeout` ends it there, and the case fails.
using NoRegularFile = Scratch;

TEST_F(NoRegularFile, EveryDoorRefusesItAtOnce)
{
    spit(path("good.txt"), "a good sheet\n");
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(path("waited").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", path("zero"));
    struct Door {
        const char* name;
        std::string program;
        std::string before, after;  // the arguments around the file's name
    };
    const Door doors[] = {
        {"trace_sheet", ROWSCAN_TRACE, "--sheet", ""},
        {"trace_sheet_bytes", ROWSCAN_TRACE, "--sheet-bytes", ""},
        {"sheetconv", ROWSCAN_SHEETCONV, "--cpp out.cpp", ""},
#ifdef ROWSCAN_COM
        {"trace_dos", ROWSCAN_TRACE, "--dos", "--map '" ROWSCAN_COM_MAP "'"},
        {"trace_dos_map", ROWSCAN_TRACE, "--dos '" ROWSCAN_COM "' --map", ""},
#endif
#ifdef ROWSCAN_PACK
        {"pack_sheet", ROWSCAN_PACK, "", "-o OUT.COM --image '" ROWSCAN_DOS_IMAGE "'"},
        {"pack_image", ROWSCAN_PACK, "good.txt -o OUT.COM --image", ""},
        {"pack_web_page", ROWSCAN_PACK, "--web good.txt -o out.html --image", ""},
#endif
#ifdef ROWSCAN_SHOT
        {"shot_sheet", ROWSCAN_SHOT, "--sheet", "out.png"},
#endif
    };
    const struct {
        const char* name;
        const char* kind;
    } files[] = {{"fifo", "a FIFO"}, {"waited", "a FIFO"}, {"zero", "a device"}};
    const std::set<std::string> before = listing(dir);
    for (const Door& door : doors) {
        for (const auto& file : files) {
            SCOPED_TRACE(std::string(door.name) + " " + file.name);
            std::optional<rowscan::test_support::BlockedWriter> writer;
            if (std::string(file.name) == "waited") writer.emplace(path(file.name));
            const Run r =
                run("timeout",
                    "10 '" + door.program + "' " + door.before + " " + file.name + " " + door.after,
                    "</dev/null");
            EXPECT_TRUE(r.exit_code == 1 || r.exit_code == 2) << r.exit_code << " " << r.err;
            // The first line says it (a usage error goes on with the usage).
            const std::string first_line = r.err.substr(0, r.err.find('\n'));
            EXPECT_NE(first_line.find(std::string(file.name) + ": "), std::string::npos) << r.err;
            EXPECT_NE(first_line.find(std::string(file.kind) + ", not a"), std::string::npos)
                << r.err;
            if (writer) {
                EXPECT_TRUE(writer->still_blocked()) << "the FIFO's writer was let go";
            }
            EXPECT_EQ(listing(dir), before);
        }
    }
}

// --- outputs that cannot be written -----------------------------------------------------------

using UnwritableOutput = Scratch;

TEST_F(UnwritableOutput, TraceFailsWhenItsOutputIsLost)
{
    spit(path("script"), "51*2000");
    const struct {
        const char* arguments;
        const char* redirections;
    } cases[] = {
        {"", "<script >/dev/full"},
        {"", "<script >&-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.arguments) + " " + c.redirections);
        const Run r = run(ROWSCAN_TRACE, c.arguments, c.redirections);
        EXPECT_EQ(r.exit_code, 1) << r.err;
    }
}

// --print-sheet writes the sheet with one fwrite, larger than stdout's buffer, so it fails
// there and the final fflush has nothing left to write: only the stream's error flag tells.
TEST_F(UnwritableOutput, PrintSheetFailsWhenItsOutputIsLost)
{
    for (const char* redirections : {"</dev/null >/dev/full", "</dev/null >&-"}) {
        SCOPED_TRACE(redirections);
        const Run r = run(ROWSCAN_TRACE, "--print-sheet", redirections);
        EXPECT_EQ(r.exit_code, 1) << r.err;
    }
}

TEST_F(UnwritableOutput, SheetconvRefusesWithOneLineAndLeavesNothingBehind)
{
    spit(path("sheet.txt"), "Release notes\n");
    spit(path("a_file"), "not a directory");
    struct Case {
        std::string output;
        std::string error;  // strerror's text for the cause
    };
    const Case cases[] = {
        {path("a_file") + "/out.cpp", "Not a directory"},
        {path("missing") + "/out.cpp", "No such file or directory"},
        {path(std::string(300, 'n')), "File name too long"},
    };
    const std::set<std::string> before = listing(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.substr(0, 80));
        const Run r =
            run(ROWSCAN_SHEETCONV, "--encoding utf-8 --cpp '" + c.output + "' sheet.txt", "");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, c.output + ": error: cannot write: " + c.error + "\n");
        EXPECT_EQ(listing(dir), before);
        EXPECT_EQ(slurp(path("a_file")), "not a directory");
    }
}

#ifdef ROWSCAN_SHOT
TEST_F(UnwritableOutput, ShotRefusesWithOneLineAndLeavesNothingBehind)
{
    spit(path("a_file"), "not a directory");
    fs::create_directory(path("a_directory"));
    spit(path("earlier.png"), "an earlier picture");
    spit(path("script"), "51*3");
    spit(path("bad_script"), "51*3 5x");
    struct Case {
        std::string output;
        std::string script;
        int exit_code;
        std::string error_start;
        std::string options = "";
    };
    const Case cases[] = {
        {"a_directory", "script", 1, "rowscan-shot: cannot write a_directory: Is a directory\n"},
        {"a_file/out.png", "script", 1,
         "rowscan-shot: cannot write a_file/out.png: Not a directory\n"},
        {"missing/out.png", "script", 1,
         "rowscan-shot: cannot write missing/out.png: No such file or directory\n"},
        // A bad script is refused before anything is written, so the earlier picture stays.
        {"earlier.png", "bad_script", 2, "rowscan-shot: bad key script: line 1, token \"5x\""},
        // The picture would take the place of the sheet it shows (one row of text, good as one).
        {"./earlier.png", "script", 1,
         "rowscan-shot: cannot write ./earlier.png: it is the sheet file\n", "--sheet earlier.png"},
    };
    const std::set<std::string> before = listing(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const Run r = run(ROWSCAN_SHOT, c.options + " '" + c.output + "'", "<" + c.script);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.err.rfind(c.error_start, 0), 0u) << r.err;
        EXPECT_EQ(listing(dir), before);
        EXPECT_EQ(slurp(path("earlier.png")), "an earlier picture");
    }
}
#endif  // ROWSCAN_SHOT

// An output path that is a directory is named in the error (the message once printed a path
// freed by the clean-up before it).
TEST_F(UnwritableOutput, SheetconvNamesAnOutputThatIsADirectory)
{
    spit(path("sheet.txt"), "Release notes\n");
    const std::string output = path("a_directory_whose_name_is_long_enough_for_the_heap");
    fs::create_directory(output);
    const std::set<std::string> before = listing(dir);
    const Run r = run(ROWSCAN_SHEETCONV, "--encoding utf-8 --cpp '" + output + "' sheet.txt", "");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, output + ": error: cannot write: Is a directory\n");
    EXPECT_EQ(listing(dir), before);
}

// --- ROWSCAN.COM, damaged, given to --dos
// ----------------------------------------------------------

#ifdef ROWSCAN_COM
using DamagedDosProgram = Scratch;

// Writes `bytes` as NAME.COM with the build's link map beside it as NAME.map.
std::string place_program(const fs::path& dir, const std::string& name, const std::string& bytes)
{
    spit(dir / (name + ".COM"), bytes);
    fs::copy_file(ROWSCAN_COM_MAP, dir / (name + ".map"));
    return name + ".COM";
}

TEST_F(DamagedDosProgram, IsRefusedOrStoppedWithOneLineNamingIt)
{
    const std::string good = slurp(ROWSCAN_COM);
    ASSERT_GT(good.size(), 100u);
    auto patched = [&](const std::string& start) { return start + good.substr(start.size()); };
    struct Case {
        const char* name;
        std::string bytes;
        int exit_code;
        std::string says;
    };
    const Case cases[] = {
        // Refused when loading: nothing runs.
        {"empty", "", 2, "the program is empty"},
        {"truncated", good.substr(0, 10), 2, "outside the program's 10 bytes"},
        {"oversized", good + std::string(70000, '\0'), 2, "a .COM holds at most 65278"},
        // Stopped while running, within the instruction budget of a cycle.
        {"endless_loop", patched("\xEB\xFE"), 1, "instructions without a new cycle"},
        {"invalid_opcodes", std::string(good.size(), '\xFF'), 1, "invalid opcode"},
        {"halts", patched("\xF4"), 1, "HLT"},
        {"keyboard_bios", patched("\xCD\x16"), 1, "INT 16h"},
        {"divides_by_zero", patched("\x31\xC0\xF7\xF0"), 1, "CPU fault: divide error (#DE) at"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string program = place_program(dir, c.name, c.bytes);
        const Run r = trace("--dos " + program, "51*10 01");
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        const std::string first_line = r.err.substr(0, r.err.find('\n'));
        EXPECT_EQ(first_line.rfind("rowscan-trace: " + program + ": ", 0), 0u) << r.err;
        EXPECT_NE(first_line.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(printable_line(first_line));
        if (c.exit_code == 1) {
            EXPECT_EQ(count_lines(r.err), 1u) << r.err;
        } else {
            EXPECT_EQ(r.out, "");
        }
    }
}

TEST_F(DamagedDosProgram, RandomDamageToTheCodeNeverCrashesTheHarness)
{
    const std::string good = slurp(ROWSCAN_COM);
    uint32_t x = 2024;
    auto next = [&x] { return x = x * 1103515245u + 12345u, x >> 8; };
    for (int mutant = 0; mutant < 12; ++mutant) {
        std::string bytes = good;
        const int damage = 1 + mutant * 16;
        for (int i = 0; i < damage; ++i)
            bytes[next() % 1024 % bytes.size()] = static_cast<char>(next());
        const std::string name = "mutant" + std::to_string(mutant);
        SCOPED_TRACE(name);
        const std::string program = place_program(dir, name, bytes);
        const Run r = trace("--dos " + program, "51*30 49*30 50 48 01");
        // Either it still works, or it is stopped with one line that names it; never a signal.
        ASSERT_TRUE(r.exit_code == 0 || r.exit_code == 1) << r.exit_code << "\n" << r.err;
        if (r.exit_code == 1) {
            EXPECT_EQ(count_lines(r.err), 1u) << r.err;
            EXPECT_EQ(r.err.rfind("rowscan-trace: " + program + ": ", 0), 0u) << r.err;
        }
    }
}

// One byte turns RAUS's INT 21h into a short jump, back into the frame loop: the program writes
// the mask and sets the mode at every Esc and carries on. It used to hang the harness at full
// CPU; now each poll after its key read is a cycle, and it plays the script to its end.
TEST_F(DamagedDosProgram, AnExitThatJumpsBackIntoTheLoopPlaysTheScriptToItsEnd)
{
    std::string bytes = slurp(ROWSCAN_COM);
    const size_t terminate = bytes.find(std::string("\xB8\x00\x4C\x00\x00\xCD\x21", 7));
    ASSERT_NE(terminate, std::string::npos) << "no mov eax, 4C00h; int 21h in ROWSCAN.COM";
    bytes[terminate + 5] = '\xEB';  // int 21h -> jmp short +21h
    const std::string program = place_program(dir, "loops", bytes);
    const Run r = trace("--dos " + program, "51*10 01 51*5 01 00*3");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(count_lines(r.out), 1 + 20 + 1u) << r.out;  // START, every cycle, END
    EXPECT_NE(r.out.find("F=20 K=00 "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 4), "END\n");
}

// A .COM cut short after its code but inside its sheet buffer would run on whatever memory lies
// past the file's end; it is refused before it runs.
TEST_F(DamagedDosProgram, ACutShortSheetIsRefusedBeforeItRuns)
{
    const std::string good = slurp(ROWSCAN_COM);
    // 100 bytes: inside the 161-byte tail that ends every sheet buffer, whatever the sheet.
    const std::string program = place_program(dir, "cut", good.substr(0, good.size() - 100));
    const Run r = trace("--dos " + program, "51*10 01");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("the file is cut short"), std::string::npos) << r.err;
}

// As with --sheet: a directory is named, and an endless file (a device) is refused unread.
TEST_F(DamagedDosProgram, ADirectoryOrAnEndlessFileIsRefused)
{
    fs::create_directory(path("dir.COM"));
    fs::copy_file(ROWSCAN_COM_MAP, path("dir.map"));
    const Run from_directory = trace("--dos dir.COM", "01");
    EXPECT_EQ(from_directory.exit_code, 2) << from_directory.err;
    EXPECT_NE(from_directory.err.find("cannot read dir.COM: a directory"), std::string::npos)
        << from_directory.err;
    const Run endless = trace("--dos /dev/zero --map dir.map", "01");
    EXPECT_EQ(endless.exit_code, 2) << endless.err;
    EXPECT_NE(endless.err.find("cannot read /dev/zero: a device"), std::string::npos)
        << endless.err;
}
#endif  // ROWSCAN_COM

// --- floods of key events ---------------------------------------------------------------------

struct Machine {
    emu::VirtualClock clock;
    emu::Pc pc{clock};

    // Takes every byte the keyboard has for the controller now and in the next `frames` frames,
    // one read a frame as the viewer does.
    std::vector<uint8_t> drain(int frames)
    {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < frames; ++i) {
            if (pc.kbc.output_buffer_full() || pc.keyboard.byte_ready(clock.now_ns())) {
                bytes.push_back(pc.bus.in(PORT_KBC_DATA));
            } else {
                pc.bus.in(PORT_KBC_DATA);
            }
            clock.wait_until(clock.now_ns() + FRAME_NS);
        }
        return bytes;
    }
    static constexpr emu::Nanoseconds FRAME_NS = 14'268'000;
};

constexpr emu::KeyCode KEY_DOWN = 0x50;
constexpr emu::KeyCode KEY_UP = 0x48;
constexpr emu::KeyCode GREY_PGDN = emu::EXTENDED_KEY | 0x51;

TEST(KeyFlood, ThousandsOfEventsInOneInstantKeepTheOldestSixteenBytesAndMarkTheOverrun)
{
    Machine m;
    constexpr int PAIRS = 5000;
    for (int i = 0; i < PAIRS; ++i) {
        const emu::KeyCode key = i % 2 ? KEY_UP : GREY_PGDN;
        m.pc.keyboard.press(key);
        m.pc.keyboard.release(key);
    }
    // Grey PgDn is two bytes each way, Up one: 6 bytes a pair of pairs.
    EXPECT_EQ(m.pc.keyboard.bytes_dropped(), static_cast<size_t>(PAIRS / 2 * 6 - 16));
    const std::vector<uint8_t> delivered = m.drain(40);
    const std::vector<uint8_t> oldest = {0xE0, 0x51, 0xE0, 0xD1, 0x48, 0xC8, 0xE0, 0x51, 0xE0,
                                         0xD1, 0x48, 0xC8, 0xE0, 0x51, 0xE0, 0xD1, 0xFF};
    EXPECT_EQ(delivered, oldest);
    // Everything was released: nothing repeats and nothing more is coming.
    EXPECT_FALSE(m.pc.keyboard.next_byte_time());
}

TEST(KeyFlood, MoreKeysHeldThanTheKeyboardTracksLeaveNoKeyRepeating)
{
    Machine m;
    std::vector<emu::KeyCode> keys;
    for (emu::KeyCode code = 0x02; code < 0x02 + 40; ++code) keys.push_back(code);
    for (emu::KeyCode key : keys) m.pc.keyboard.press(key);
    for (emu::KeyCode key : keys) m.pc.keyboard.release(key);
    m.drain(100);
    EXPECT_FALSE(m.pc.keyboard.next_byte_time())
        << "a key still repeats after every key was released";
    // And once they are all up, a fresh key repeats normally and stops on its release.
    m.pc.keyboard.press(KEY_DOWN);
    m.clock.wait_until(m.clock.now_ns() + emu::Keyboard::TYPEMATIC_DELAY_NS);
    EXPECT_EQ(m.drain(3), (std::vector<uint8_t>{0x50, 0x50}));
    m.pc.keyboard.release(KEY_DOWN);
    EXPECT_EQ(m.drain(3), std::vector<uint8_t>{0xD0});
    EXPECT_FALSE(m.pc.keyboard.next_byte_time());
}

// The viewer under a flood: thousands of key events a frame into the keyboard while the frame
// loop runs, then none. Records where the view is at every retrace.
class FloodEachFrame final : public emu::RetraceListener, public emu::PortObserver {
public:
    FloodEachFrame(emu::Pc& pc, std::vector<emu::KeyCode> keys, int flood_frames, int total_frames)
        : pc_(pc), keys_(std::move(keys)), flood_frames_(flood_frames), total_frames_(total_frames)
    {
        pc_.vga.set_retrace_listener(this);
        pc_.bus.set_observer(this);
    }
    ~FloodEachFrame() override
    {
        pc_.vga.set_retrace_listener(nullptr);
        pc_.bus.set_observer(nullptr);
    }

    void on_retrace_start(emu::Vga&) override
    {
        ++frames_;
        positions_.push_back(VIEW_STATE.LINE_COUNT * 16 + VIEW_STATE.HCOUNT);
        if (pc_.kbc.data() != last_byte_) {
            last_byte_ = pc_.kbc.data();
            last_new_byte_frame_ = frames_;
        }
        if (frames_ <= flood_frames_) {
            // Taps: each key pressed and released, over and over, all at one instant.
            for (int i = 0; i < EVENTS_PER_FRAME / 2; ++i) {
                const emu::KeyCode key = keys_[static_cast<size_t>(i) % keys_.size()];
                pc_.keyboard.press(key);
                pc_.keyboard.release(key);
            }
        }
        if (frames_ > total_frames_) pc_.halt();
    }

    bool before_port_access(uint16_t port, bool is_write, uint8_t) override
    {
        if (!is_write && port == PORT_KBC_DATA) ++key_reads_;
        return true;
    }

    static constexpr int EVENTS_PER_FRAME = 4000;
    int frames() const { return frames_; }
    int key_reads() const { return key_reads_; }
    int last_new_byte_frame() const { return last_new_byte_frame_; }
    uint8_t last_byte() const { return last_byte_; }
    // Scanlines from the top of the sheet (16-bit row offsets times 16, plus HCOUNT) at a retrace.
    long position_at(int frame) const { return positions_.at(static_cast<size_t>(frame - 1)); }

private:
    emu::Pc& pc_;
    std::vector<emu::KeyCode> keys_;
    int flood_frames_;
    int total_frames_;
    int frames_ = 0;
    int key_reads_ = 0;
    int last_new_byte_frame_ = 0;
    uint8_t last_byte_ = 0;
    std::vector<long> positions_;
};

TEST(KeyFlood, TheFrameLoopKeepsOneCycleAFrameAndTheBacklogDrains)
{
    emu::VirtualClock clock;
    emu::Pc pc(clock);
    constexpr int FLOOD_FRAMES = 200, TOTAL_FRAMES = 300;
    FloodEachFrame flood(pc, {GREY_PGDN, KEY_UP}, FLOOD_FRAMES, TOTAL_FRAMES);
    EXPECT_FALSE(emu::run_native_viewer(pc));  // the flood holds no Esc: only the halt ends the run
    EXPECT_EQ(flood.frames(), TOTAL_FRAMES + 1);
    EXPECT_EQ(flood.key_reads(), TOTAL_FRAMES);
    EXPECT_GT(pc.keyboard.bytes_dropped(), static_cast<size_t>(FLOOD_FRAMES) * 1000);
    // At most the FIFO's 16 bytes were still queued when the flood stopped, one taken a frame.
    EXPECT_LE(flood.last_new_byte_frame(),
              FLOOD_FRAMES + 1 + static_cast<int>(emu::Keyboard::FIFO_BYTES));
    EXPECT_LE(VIEW_STATE.Y_ADD, TOP_SPEED);
    EXPECT_LE(VIEW_STATE.Y_SUB, TOP_SPEED);
    EXPECT_FALSE(pc.keyboard.next_byte_time());
}

// Every tap in the flood is a press and a release, so once it is over no key is down and the
// view must come to rest. With one FIFO place free a frame (the viewer reads one byte a frame),
// each frame's first press fits and its release does not; the keyboard's overrun code behind it
// is what keeps the press from being the last byte at port 60h.
TEST(KeyFlood, AfterAFloodOfTapsTheViewComesToRest)
{
    emu::VirtualClock clock;
    emu::Pc pc(clock);
    constexpr int FLOOD_FRAMES = 20, TOTAL_FRAMES = 200;
    FloodEachFrame flood(pc, {0x51}, FLOOD_FRAMES, TOTAL_FRAMES);  // keypad PgDn, one byte each way
    EXPECT_FALSE(emu::run_native_viewer(pc));
    EXPECT_NE(flood.last_byte(), 0x51) << "a make code is the last byte the flood left at the port";
    // Coasting from top speed takes under 60 frames; the last 100 must stand still.
    EXPECT_EQ(flood.position_at(TOTAL_FRAMES), flood.position_at(TOTAL_FRAMES - 100));
}

}  // namespace
