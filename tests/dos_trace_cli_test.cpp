// SPDX-License-Identifier: MIT
// rowscan-trace --dos as a user runs it: the same lines as the native viewer, the sheet the
// program holds, and clear errors for files that are not a runnable ROWSCAN.COM with its map.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/scratch.h"

namespace {

using Result = rowscan::test_support::Outcome;
using rowscan::test_support::slurp;
using rowscan::test_support::spit;

// Per test and process, since CTest runs the tests of this file side by side, and other builds'
// suites on the same machine run the same tests in the same temporary folder.
std::string temp_path(const std::string& name)
{
    return ::testing::TempDir() + "dos_trace_cli_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
}

Result run_trace(const std::string& args, const std::string& script = "")
{
    const std::string in = temp_path("in");
    spit(in, script);
    return rowscan::test_support::run_shell(std::string(ROWSCAN_TRACE) + " " + args + " <" + in,
                                            temp_path("out"), temp_path("err"));
}

const std::string COM = ROWSCAN_COM;

}  // namespace

TEST(TraceDos, PrintsTheSameLinesAsTheNativeViewer)
{
    const std::string script = "51*40 D1*30 E0 49 E0 49 E0 C9 00*20 50*3 01\n";
    const Result native = run_trace("", script);
    const Result dos = run_trace("--dos " + COM, script);
    EXPECT_EQ(dos.exit_code, 0) << dos.err;
    EXPECT_EQ(dos.err, "");
    EXPECT_EQ(dos.out, native.out);
    EXPECT_NE(dos.out.find("EXIT MASK=00 MODE=03 RC=0\n"), std::string::npos) << dos.out;
}

TEST(TraceDos, PrintSheetReadsTheSheetOutOfTheProgram)
{
    const Result builtin = run_trace("--print-sheet");
    const Result dos = run_trace("--print-sheet --dos " + COM);
    EXPECT_EQ(dos.exit_code, 0) << dos.err;
    EXPECT_GT(dos.out.size(), 0u);
    EXPECT_EQ(dos.out, builtin.out);
}

TEST(TraceDos, AMapGivenWithMapIsUsed)
{
    const std::string elsewhere = temp_path("elsewhere.map");
    spit(elsewhere, slurp(COM.substr(0, COM.size() - 4) + ".map"));
    const std::string copy = temp_path("NOMAP.COM");
    spit(copy, slurp(COM));
    const Result with_map = run_trace("--dos " + copy + " --map " + elsewhere, "51 01");
    EXPECT_EQ(with_map.exit_code, 0) << with_map.err;
    EXPECT_EQ(with_map.out, run_trace("", "51 01").out);
    // A map given is the one used, even where another would do.
    const std::string empty = temp_path("empty.map");
    spit(empty, "");
    const Result with_empty = run_trace("--dos " + copy + " --map " + empty, "51 01");
    EXPECT_EQ(with_empty.exit_code, 2);
    EXPECT_NE(with_empty.err.find("the link map has no symbol VIEW_STATE"), std::string::npos)
        << with_empty.err;
    // With none beside the program and none given, the map beside the program image that
    // rowscan-pack makes programs from is taken (this build's ROWSCAN.COM is that image's).
    const Result beside_image = run_trace("--dos " + copy, "51 01");
    EXPECT_EQ(beside_image.exit_code, 0) << beside_image.err;
    EXPECT_EQ(beside_image.out, with_map.out);
}

TEST(TraceDos, UsageErrors)
{
    const struct {
        std::string args;
        const char* message;
    } cases[] = {
        {"--dos " + COM + " --sheet " + COM, "--dos takes no --sheet"},
        {"--map x.map", "--map goes with --dos"},
        {"--dos /nonexistent/ROWSCAN.COM", "cannot read /nonexistent/ROWSCAN.COM"},
        {"--dos", "--dos needs a value"},
        {"--cpu 286", "--cpu goes with --dos"},
        {"--dos " + COM + " --cpu 486", "--cpu takes 8086, 286 or 386, not '486'"},
    };
    for (const auto& c : cases) {
        const Result r = run_trace(c.args, "51");
        EXPECT_EQ(r.exit_code, 2) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
}

TEST(TraceDos, BrokenProgramsEndWithAnErrorNotAHang)
{
    // Truncated: the map no longer fits the file.
    const std::string truncated = temp_path("TRUNC.COM");
    spit(truncated, slurp(COM).substr(0, 300));
    spit(temp_path("TRUNC.map"), slurp(COM.substr(0, COM.size() - 4) + ".map"));
    const Result t = run_trace("--dos " + truncated, "51");
    EXPECT_EQ(t.exit_code, 2);
    EXPECT_NE(t.err.find("outside the program"), std::string::npos) << t.err;

    // Runs away: a program that only loops, with a map that fits it.
    const std::string loop = temp_path("LOOP.COM");
    spit(loop, std::string("\xEB\xFE", 2) + std::string(14, '\0'));
    spit(temp_path("LOOP.map"),
         "                0x00000102                VIEW_STATE\n"
         "                0x00000102                TEXT\n"
         "                0x00000106                TEXT_SIZE\n");
    const Result r = run_trace("--dos " + loop, "51 51 01");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("ran away"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");  // it never reached a first cycle
}

// On a CPU before the 386 the program says what it needs, through DOS, and ends at once.
TEST(TraceDos, OnAnOlderCpuTheProgramSaysItNeedsA386)
{
    for (const char* cpu : {"8086", "286"}) {
        const Result r = run_trace("--dos " + COM + " --cpu " + cpu, "51*10 01");
        EXPECT_EQ(r.exit_code, 0) << cpu << ": " << r.err;
        EXPECT_EQ(r.out, "EXIT MASK=b8 MODE=-- RC=1\n") << cpu;  // the mask as the BIOS left it
        EXPECT_EQ(r.err, "rowscan-trace: " + COM + " says: ROWSCAN needs a 386 or later.\n") << cpu;
    }
    const Result on_386 = run_trace("--dos " + COM + " --cpu 386", "51 01");
    EXPECT_EQ(on_386.err, "");
    EXPECT_EQ(on_386.out, run_trace("", "51 01").out);
}

// On exact time the lines are the same as on fast time, native and DOS alike; a program whose
// retrace wait lacks its first loop passes on fast time and is caught on exact time.
TEST(TraceDos, ExactTimeKeepsTheLinesAndCatchesABrokenRetraceWait)
{
    const std::string script = "51*40 D1*30 E0 49 E0 C9 00*20 01\n";
    const Result fast = run_trace("", script);
    for (const std::string& args :
         {std::string("--exact-time"), "--dos " + COM + " --exact-time"}) {
        const Result exact = run_trace(args, script);
        EXPECT_EQ(exact.exit_code, 0) << args << ": " << exact.err;
        EXPECT_EQ(exact.err, "") << args;
        EXPECT_EQ(exact.out, fast.out) << args;
    }

    // mov dx, 3DAh; wait: in al, dx; test al, 8; jnz wait; in al, 60h; jmp wait
    const std::string broken = temp_path("BROKEN.COM");
    spit(broken, std::string("\xBA\xDA\x03\xEC\xA8\x08\x75\xFB\xE4\x60\xEB\xF7", 12) +
                     std::string(4, '\0'));
    spit(temp_path("BROKEN.map"),
         "                0x00000100                VIEW_STATE\n"
         "                0x00000100                TEXT\n"
         "                0x00000104                TEXT_SIZE\n");
    const Result on_fast = run_trace("--dos " + broken, "00*10");
    EXPECT_EQ(on_fast.exit_code, 0) << on_fast.err;
    const Result on_exact = run_trace("--dos " + broken + " --exact-time", "00*10");
    EXPECT_EQ(on_exact.exit_code, 1);
    EXPECT_EQ(on_exact.err, "rowscan-trace: " + broken +
                                ": 0 vertical retraces ended between the starts of cycles 1 and 2, "
                                "not one: the wait for the retrace does not hold the loop to the "
                                "frame\n");
}
