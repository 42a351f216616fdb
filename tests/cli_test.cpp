// The command line every program shares, run as a user runs it: --help and --version in one
// form, unknown arguments as usage errors, and output that is lost never going unnoticed.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

struct Program {
    const char* name;
    const char* path;
    bool has_version;  // the build-time tools answer --help only
};

const Program PROGRAMS[] = {
#ifdef ROWSCAN_WINDOW
    {"rowscan", ROWSCAN_WINDOW, true},
#endif
    {"rowscan-trace", ROWSCAN_TRACE, true},           // the headless harness
    {"rowscan-shot", ROWSCAN_SHOT, true},             // the picture after a key script
    {"rowscan-pack", ROWSCAN_PACK, true},             // a sheet into the DOS program
    {"rowscan-sheetconv", ROWSCAN_SHEETCONV, false},  // the build step
#ifdef ROWSCAN_RECORD
    {"rowscan-record", ROWSCAN_RECORD, true},  // every frame of a run, as a video
#endif
};

class Cli : public rowscan::test_support::ScratchDir {
protected:
    void SetUp() override
    {
        ScratchDir::SetUp();
        std::ofstream(dir / "script") << "50*4294967295 50*4294967295\n";
    }

    using Run = rowscan::test_support::Outcome;

    // `stdout_to` is a redirection target ("" captures it). The CPU limit ends a run that goes on
    // past a lost output: the script above would take days.
    Run run(const std::string& program, const std::string& arguments,
            const std::string& stdout_to = "", const std::string& stdin_from = "/dev/null")
    {
        const std::string shell = "cd '" + dir.string() + "' && ulimit -t 20 && '" + program +
                                  "' " + arguments + " <" + stdin_from +
                                  (stdout_to.empty() ? "" : " >" + stdout_to);
        return rowscan::test_support::run_shell(
            shell, stdout_to.empty() ? dir / ".out" : fs::path(), dir / ".err");
    }
};

TEST_F(Cli, HelpPrintsTheUsageOnStandardOutput)
{
    for (const Program& p : PROGRAMS) {
        SCOPED_TRACE(p.name);
        for (const char* option : {"--help", "-h"}) {
            const Run r = run(p.path, option);
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_TRUE(
                std::regex_search(r.out, std::regex(std::string("^usage: ") + p.name + "[ \n]")))
                << r.out;
            if (p.has_version) {
                EXPECT_NE(r.out.find(std::string(p.name) + " --help | --version\n"),
                          std::string::npos);
            }
            EXPECT_EQ(r.err, "");
        }
    }
}

TEST_F(Cli, VersionIsTheProjectVersionAndTheRevision)
{
    // The revision is there whenever the build's source is a git checkout of its own.
    const std::regex form(std::string("rowscan ") +
                          std::regex_replace(ROWSCAN_VERSION, std::regex("\\."), "\\.") +
                          "( \\(git [0-9a-f]{12}(-modified)?\\))?\n");
    const bool from_checkout = fs::exists(fs::path(ROWSCAN_SOURCE_DIR) / ".git");
    std::string first;
    for (const Program& p : PROGRAMS) {
        if (!p.has_version) continue;
        SCOPED_TRACE(p.name);
        const Run r = run(p.path, "--version");
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_TRUE(std::regex_match(r.out, form)) << r.out;
        EXPECT_EQ(r.out.find("(git ") != std::string::npos, from_checkout) << r.out;
        EXPECT_EQ(r.err, "");
        if (first.empty()) first = r.out;
        EXPECT_EQ(r.out, first) << "every program of a build has one version";
    }
}

TEST_F(Cli, UnknownArgumentsAreUsageErrors)
{
    for (const Program& p : PROGRAMS) {
        SCOPED_TRACE(p.name);
        for (const char* argument : {"--no-such-option", "--versions", "-x"}) {
            SCOPED_TRACE(argument);
            const Run r = run(p.path, argument);
            EXPECT_EQ(r.exit_code, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err.rfind(std::string(p.name) + ": ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(argument), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(std::string("usage: ") + p.name), std::string::npos) << r.err;
        }
    }
}

// /dev/full takes the open and fails every write; a closed descriptor fails them too.
struct LostOutput {
    const char* stdout_to;
    const char* reason;
};
const LostOutput LOST_OUTPUTS[] = {
    {"/dev/full", "No space left on device"},
    {"&-", "Bad file descriptor"},
};

TEST_F(Cli, HelpAndVersionFailWhenTheirOutputIsLost)
{
    for (const Program& p : PROGRAMS) {
        for (const LostOutput& lost : LOST_OUTPUTS) {
            SCOPED_TRACE(std::string(p.name) + " >" + lost.stdout_to);
            Run r = run(p.path, "--help", lost.stdout_to);
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_EQ(r.err, std::string(p.name) + ": cannot write the usage to standard output: " +
                                 lost.reason + "\n");
            if (!p.has_version) continue;
            r = run(p.path, "--version", lost.stdout_to);
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_EQ(r.err, std::string(p.name) +
                                 ": cannot write the version to standard output: " + lost.reason +
                                 "\n");
        }
    }
}

// A trace nobody can read ends at the first line that fails, with one line saying so, rather
// than playing the whole script first (here it would take days, and the CPU limit kills it).
TEST_F(Cli, TheTraceEndsAtItsFirstLostLine)
{
    std::vector<std::string> arguments = {""};
#ifdef ROWSCAN_COM
    arguments.push_back(std::string("--dos '") + ROWSCAN_COM + "'");
#endif
    for (const std::string& argument : arguments) {
        for (const LostOutput& lost : LOST_OUTPUTS) {
            SCOPED_TRACE(argument + " >" + lost.stdout_to);
            const Run r = run(ROWSCAN_TRACE, argument, lost.stdout_to, "script");
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_EQ(r.err,
                      std::string("rowscan-trace: cannot write the trace to standard output: ") +
                          lost.reason + "\n");
        }
    }
}

// A short trace fits stdout's buffer: it is lost only at the final flush, and that counts too.
TEST_F(Cli, AShortTraceLostAtTheEndFails)
{
    std::ofstream(dir / "short") << "50 01\n";
    const Run r = run(ROWSCAN_TRACE, "", "/dev/full", "short");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(
        r.err,
        "rowscan-trace: cannot write the trace to standard output: No space left on device\n");
}

TEST_F(Cli, PrintSheetFailsWithOneLineWhenTheSheetIsLost)
{
    std::vector<std::string> arguments = {"--print-sheet"};
#ifdef ROWSCAN_COM
    arguments.push_back(std::string("--print-sheet --dos '") + ROWSCAN_COM + "'");
#endif
    for (const std::string& argument : arguments) {
        for (const LostOutput& lost : LOST_OUTPUTS) {
            SCOPED_TRACE(argument + " >" + lost.stdout_to);
            const Run r = run(ROWSCAN_TRACE, argument, lost.stdout_to);
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_EQ(r.err,
                      std::string("rowscan-trace: cannot write the sheet to standard output: ") +
                          lost.reason + "\n");
        }
    }
}

#ifdef ROWSCAN_WINDOW
// The window names the display it could not open, so the user knows what to fix. :987 has no
// server here (the suite's virtual displays are numbered far lower), and no Wayland is reachable.
TEST_F(Cli, TheWindowNamesTheDisplayItCannotOpen)
{
    const struct {
        const char* environment;
        const char* message;
    } cases[] = {
        {"DISPLAY=:987", "rowscan: cannot open display :987\n"},
        {"DISPLAY=:987 SDL_VIDEODRIVER=x11", "rowscan: cannot open display :987\n"},
        {"DISPLAY=:987 XDG_RUNTIME_DIR=/nonexistent",
         "rowscan: cannot open display :987, nor the Wayland display wayland-0\n"},
        {"DISPLAY=", "rowscan: cannot open a window: DISPLAY is not set\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        const Run r =
            run("/usr/bin/env",
                std::string("-u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u XDG_RUNTIME_DIR ") +
                    c.environment + " '" + ROWSCAN_WINDOW + "'");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, c.message);
    }
}
#endif

}  // namespace
