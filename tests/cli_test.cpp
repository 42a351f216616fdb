// SPDX-License-Identifier: MIT
// The command line every program shares, run as a user runs it: --help and --version in one
// form, one grammar for options (--x V and --x=V, -- ends them, the same words for a bad one),
// output that is lost never going unnoticed, the end of memory told, and a long trace stopped by
// Ctrl+C with its lines whole.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

struct Program {
    const char* name;
    const char* path;
    bool has_version;     // the build-time tools answer --help only
    bool carries_glyphs;  // it draws the VGA's characters (the web page's module included)
    const char* option;   // one of its options that takes an argument
};

const Program PROGRAMS[] = {
#ifdef ROWSCAN_WINDOW
    {"rowscan", ROWSCAN_WINDOW, true, true, "--encoding"},
#endif
    {"rowscan-trace", ROWSCAN_TRACE, true, false, "--sheet"},         // the headless harness
    {"rowscan-shot", ROWSCAN_SHOT, true, true, "--size"},             // the picture after a script
    {"rowscan-pack", ROWSCAN_PACK, true, true, "-o"},                 // a sheet into the program
    {"rowscan-sheetconv", ROWSCAN_SHEETCONV, false, false, "--cpp"},  // the build step
#ifdef ROWSCAN_RECORD
    {"rowscan-record", ROWSCAN_RECORD, true, true, "-o"},  // every frame of a run, as a video
#endif
};

const char GLYPH_CREDIT[] =
    "Glyphs: IBM VGA 9x16 from the Ultimate Oldschool PC Font Pack by VileR (int10h.org), "
    "CC BY-SA 4.0\n";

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

// With a terminal for standard input and no script given, nobody is about to type one:
// rowscan-shot draws the first screen at once, the picture an empty script gives, and
// rowscan-record says in one line what it needs. Neither waits (the timeout would end it: 124).
TEST_F(Cli, ATerminalOnStandardInputIsNoScriptToWaitFor)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    const Run shot = run("timeout", "10 '" ROWSCAN_SHOT "' --size 72x40 first.png", "", terminal);
    EXPECT_EQ(shot.exit_code, 0) << shot.err;
    EXPECT_EQ(shot.err, "");
    const Run empty = run(ROWSCAN_SHOT, "--size 72x40 empty.png");
    ASSERT_EQ(empty.exit_code, 0) << empty.err;
    const std::string first = rowscan::test_support::slurp(dir / "first.png");
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(first == rowscan::test_support::slurp(dir / "empty.png"));
#ifdef ROWSCAN_RECORD
    const Run record = run("timeout", "10 '" ROWSCAN_RECORD "' -o tour.mp4", "", terminal);
    EXPECT_EQ(record.exit_code, 2);
    EXPECT_EQ(record.err,
              "rowscan-record: no key script: give one on standard input "
              "(rowscan-record ... < SCRIPT), or --tour\n");
    EXPECT_FALSE(fs::exists(dir / "tour.mp4"));
#endif
    ::close(master);
}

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
        const std::string version = r.out.substr(0, r.out.find('\n') + 1);
        EXPECT_TRUE(std::regex_match(version, form)) << r.out;
        EXPECT_EQ(version.find("(git ") != std::string::npos, from_checkout) << r.out;
        // The glyphs are CC BY-SA: a program that carries them credits them.
        EXPECT_EQ(r.out.substr(version.size()), p.carries_glyphs ? GLYPH_CREDIT : "") << r.out;
        EXPECT_EQ(r.err, "");
        if (first.empty()) first = version;
        EXPECT_EQ(version, first) << "every program of a build has one version";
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

// ---- one grammar for every program's options ---------------------------------------------------

std::string expand(std::string text, const std::string& program, const std::string& option)
{
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"{program}", program}, {"{option}", option}}) {
        for (size_t at; (at = text.find(key)) != std::string::npos;)
            text.replace(at, key.size(), value);
    }
    return text;
}

// Every program answers a bad command line in the same words: the first line of stderr, then
// the usage, exit status 2.
TEST_F(Cli, EveryProgramReadsOptionsByOneGrammar)
{
    const struct {
        const char* name;
        const char* arguments;
        const char* first_line;
    } cases[] = {
        {"unknown_option", "--no-such-option", "{program}: unknown option '--no-such-option'"},
        {"unknown_option_with_a_value", "--no-such-option=1",
         "{program}: unknown option '--no-such-option'"},
        {"unknown_short_option", "-x", "{program}: unknown option '-x'"},
        {"missing_argument", "{option}", "{program}: {option} needs a value"},
        {"value_for_an_option_without_one", "--help=1", "{program}: --help takes no value"},
        // A name's control bytes are never echoed to the terminal as they are.
        {"control_bytes_in_an_option", "\"$(printf '\\055-\\033]2;x\\007')\"",
         "{program}: unknown option '--\\x1b]2;x\\x07'"},
    };
    for (const Program& p : PROGRAMS) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(p.name) + " " + c.name);
            const Run r = run(p.path, expand(c.arguments, p.name, p.option));
            EXPECT_EQ(r.exit_code, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err.substr(0, r.err.find('\n')), expand(c.first_line, p.name, p.option));
            EXPECT_NE(r.err.find(std::string("\nusage: ") + p.name + " "), std::string::npos)
                << r.err;
        }
    }
}

// --x V and --x=V are one option with one argument in every program, and every option that takes
// an argument takes both.
TEST_F(Cli, AnOptionsArgumentComesAfterASpaceOrAnEqualsSign)
{
    std::ofstream(dir / "sheet.txt") << "Hello\n";
    const struct {
        const char* program;
        const char* path;
        const char* option;
        const char* value;  // "{out}": the file the run writes
        const char* rest;   // the other arguments of the run
        const char* input;  // its standard input
        int exit_code;
    } cases[] = {
#ifdef ROWSCAN_WINDOW
        // No window: the sheet is read first, and there is none.
        {"rowscan", ROWSCAN_WINDOW, "--encoding", "cp437", "missing.txt", "", 1},
#endif
        {"rowscan-trace", ROWSCAN_TRACE, "--sheet", "sheet.txt", "", "51 01", 0},
        {"rowscan-trace", ROWSCAN_TRACE, "--encoding", "cp437", "--sheet sheet.txt", "51 01", 0},
        {"rowscan-trace", ROWSCAN_TRACE, "--sheet-bytes", "sheet.txt", "", "51 01", 0},
        {"rowscan-shot", ROWSCAN_SHOT, "--size", "64x48", "{out}", "51", 0},
        {"rowscan-shot", ROWSCAN_SHOT, "--sheet", "sheet.txt", "{out}", "51", 0},
        {"rowscan-shot", ROWSCAN_SHOT, "--encoding", "utf-8", "--sheet sheet.txt {out}", "51", 0},
#ifdef ROWSCAN_COM
        {"rowscan-pack", ROWSCAN_PACK, "--output", "{out}", "sheet.txt", "", 0},
        {"rowscan-pack", ROWSCAN_PACK, "--encoding", "utf-8", "sheet.txt -o {out}", "", 0},
#endif
        {"rowscan-sheetconv", ROWSCAN_SHEETCONV, "--cpp", "{out}", "sheet.txt", "", 0},
        {"rowscan-sheetconv", ROWSCAN_SHEETCONV, "--bin", "{out}", "--cpp x.cpp sheet.txt", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.option);
        std::ofstream(dir / "input") << c.input;
        std::vector<Run> runs;
        std::vector<std::string> outputs;
        for (const char* between : {" ", "="}) {
            // Names for what each writes: DOS takes rowscan-pack's, so it has no warning that
            // names them, and rowscan-shot's are a PNG's.
            const std::string program = c.program;
            const std::string out = std::string("OUT") + (between[0] == ' ' ? "1" : "2") +
                                    (program == "rowscan-shot"        ? ".png"
                                     : program == "rowscan-sheetconv" ? ".out"
                                                                      : ".COM");
            auto with_out = [&](std::string text) {
                const size_t at = text.find("{out}");
                return at == std::string::npos ? text : text.replace(at, 5, out);
            };
            runs.push_back(
                run(c.path,
                    std::string(c.option) + between + with_out(c.value) + " " + with_out(c.rest),
                    "", "input"));
            outputs.push_back(rowscan::test_support::slurp(dir / out));
        }
        EXPECT_EQ(runs[0].exit_code, c.exit_code) << runs[0].err;
        EXPECT_EQ(runs[1].exit_code, c.exit_code) << runs[1].err;
        EXPECT_EQ(runs[0].out, runs[1].out);
        EXPECT_EQ(runs[0].err, runs[1].err);
        EXPECT_TRUE(outputs[0] == outputs[1]);
    }
}

// After --, an argument that looks like an option is the program's operand (a file named
// "-x.txt"), in every program.
TEST_F(Cli, TwoDashesEndTheOptions)
{
    std::ofstream(dir / "sheet.txt") << "Hello\n";
    const struct {
        const char* program;
        const char* path;
        const char* arguments;
        int exit_code;
        const char* first_line;  // "": stderr is empty
        const char* written;     // the file the run makes, if any
    } cases[] = {
#ifdef ROWSCAN_WINDOW
        {"rowscan", ROWSCAN_WINDOW, "-- --watch", 1,
         "--watch: error: cannot read: No such file or directory", nullptr},
#endif
        {"rowscan-trace", ROWSCAN_TRACE, "-- --sheet", 2,
         "rowscan-trace: unexpected argument '--sheet'", nullptr},
        {"rowscan-shot", ROWSCAN_SHOT, "-- --aspect", 0, "", "--aspect"},
#ifdef ROWSCAN_COM
        {"rowscan-pack", ROWSCAN_PACK, "-o OUT.COM -- -o", 1,
         "-o: error: cannot read: No such file or directory", nullptr},
#endif
        {"rowscan-sheetconv", ROWSCAN_SHEETCONV, "--cpp out.cpp -- --bin", 1,
         "--bin: error: cannot read: No such file or directory", nullptr},
    };
    std::ofstream(dir / "input") << "51";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.arguments);
        const Run r = run(c.path, c.arguments, "", "input");
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_line);
        if (c.written) {
            EXPECT_TRUE(fs::exists(dir / c.written));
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

// A file name is whatever bytes the file system allows; every message that names one writes its
// control bytes escaped, so that none reaches the terminal and a newline forges no line.
// Only printing characters of a message's first line reach the terminal: ASCII here, as every
// name and value below is ASCII beside its controls.
bool printable_ascii(const std::string& line)
{
    return std::all_of(line.begin(), line.end(), [](char ch) {
        const auto byte = static_cast<unsigned char>(ch);
        return byte >= 0x20 && byte < 0x7f;
    });
}

TEST_F(Cli, FileNamesInMessagesHaveTheirControlBytesEscaped)
{
    std::ofstream(dir / "sheet.txt") << "Hello\n";
    const struct {
        const char* why;
        std::string name;
        std::string printed;
    } names[] = {
        // ESC ] 2 ; ... BEL sets a terminal's title; the newline would start a line of its own.
        {"C0", "\"$(printf 'x\\033]2;owned\\007\\nforged')\"", "x\\x1b]2;owned\\x07\\nforged"},
        // 9Dh and 9Ch are OSC and ST to an 8-bit terminal: the same title.
        {"C1 bytes", "\"$(printf 'x\\2352;PWNED\\234\\nforged')\"", "x\\x9d2;PWNED\\x9c\\nforged"},
        {"C1 in UTF-8", "\"$(printf 'x\\302\\2352;PWNED\\302\\234\\nforged')\"",
         "x\\u009d2;PWNED\\u009c\\nforged"},
    };
    for (const auto& n : names) {
        const struct {
            const char* program;
            const char* path;
            std::string arguments;
        } cases[] = {
            {"rowscan-trace", ROWSCAN_TRACE, "--sheet " + n.name},
            {"rowscan-trace", ROWSCAN_TRACE, "--sheet-bytes " + n.name},
            {"rowscan-trace", ROWSCAN_TRACE, "--dos " + n.name},
            {"rowscan-shot", ROWSCAN_SHOT, "no/" + n.name},
            {"rowscan-shot", ROWSCAN_SHOT, "--sheet " + n.name + " o.png"},
            {"rowscan-pack", ROWSCAN_PACK, "sheet.txt -o OUT.COM --image " + n.name},
            {"rowscan-pack", ROWSCAN_PACK, "sheet.txt -o no/" + n.name},
            {"rowscan-pack", ROWSCAN_PACK, n.name + " -o OUT.COM"},
            {"rowscan-sheetconv", ROWSCAN_SHEETCONV, "--cpp no/" + n.name + " sheet.txt"},
            {"rowscan-sheetconv", ROWSCAN_SHEETCONV, "--cpp o.cpp " + n.name},
#ifdef ROWSCAN_WINDOW
            {"rowscan", ROWSCAN_WINDOW, n.name},
#endif
#ifdef ROWSCAN_RECORD
            {"rowscan-record", ROWSCAN_RECORD, "--sheet " + n.name + " -o o.mp4"},
#endif
        };
        std::ofstream(dir / "input") << "51";
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(n.why) + ": " + c.program + " " + c.arguments);
            const Run r = run(c.path, c.arguments, "", "input");
            EXPECT_NE(r.exit_code, 0);
            EXPECT_NE(r.err.find(n.printed), std::string::npos) << r.err;
            EXPECT_TRUE(printable_ascii(r.err.substr(0, r.err.find('\n')))) << r.err;
            EXPECT_EQ(r.err.find("\nforged"), std::string::npos) << r.err;
        }
    }
}

// An option's bad value is quoted with its controls escaped, and a long one only in part: the
// first line stays one line of printing characters however large the value.
TEST_F(Cli, BadOptionValuesAreQuotedEscapedAndBounded)
{
    const std::string huge = "\"$(head -c 102400 /dev/zero | tr '\\0' 7)\"";
    const std::string huge_quoted = "'" + std::string(64, '7') + "...' (102400 bytes)";
    const struct {
        const char* program;
        const char* path;
        std::string arguments;
        std::string quoted;  // as the first line of stderr quotes the value
    } cases[] = {
        {"rowscan-trace", ROWSCAN_TRACE, "--attribute " + huge, "bad attribute " + huge_quoted},
        {"rowscan-trace", ROWSCAN_TRACE, "--attribute \"$(printf '\\2352;x\\234')\"",
         "bad attribute '\\x9d2;x\\x9c'"},
        {"rowscan-trace", ROWSCAN_TRACE, "--sheet s --encoding " + huge,
         "unknown encoding " + huge_quoted},
        {"rowscan-trace", ROWSCAN_TRACE, "--sheet s --encoding \"$(printf '\\033]2;x\\007')\"",
         "unknown encoding '\\x1b]2;x\\x07'"},
        {"rowscan-trace", ROWSCAN_TRACE, "--cpu " + huge, "not " + huge_quoted},
        {"rowscan-trace", ROWSCAN_TRACE, "--" + huge.substr(1, huge.size() - 2) + "",
         "unknown option '--" + std::string(62, '7') + "...' (102402 bytes)"},
        {"rowscan-shot", ROWSCAN_SHOT, "--size " + huge + " o.png", "bad size " + huge_quoted},
        {"rowscan-pack", ROWSCAN_PACK, "s -o o.com --attribute " + huge,
         "bad attribute " + huge_quoted},
        {"rowscan-sheetconv", ROWSCAN_SHEETCONV, "--encoding " + huge + " --cpp o.cpp s",
         "unknown encoding " + huge_quoted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.arguments.substr(0, 80));
        const Run r = run(c.path, c.arguments);
        EXPECT_EQ(r.exit_code, 2);
        const std::string first_line = r.err.substr(0, r.err.find('\n'));
        EXPECT_NE(first_line.find(c.quoted), std::string::npos) << first_line.substr(0, 400);
        EXPECT_LT(first_line.size(), 400u) << first_line.substr(0, 400);
        EXPECT_TRUE(printable_ascii(first_line)) << first_line.substr(0, 400);
    }
}

// An output named for another kind than the program writes is refused in one line that says
// what to name it and what writes that kind, and nothing is written.
TEST_F(Cli, AnOutputNamedForAnotherKindIsRefused)
{
    std::ofstream(dir / "sheet.txt") << "Hello\n";
    const struct {
        const char* program;
        const char* path;
        const char* arguments;
        const char* output;
        const char* refusal;
    } cases[] = {
        {"rowscan-pack", ROWSCAN_PACK, "--web sheet.txt -o HARB.COM", "HARB.COM",
         "'HARB.COM' names a DOS program; --web writes the web page (name it .html, or leave out "
         "--web)"},
        {"rowscan-pack", ROWSCAN_PACK, "sheet.txt -o sheet.html", "sheet.html",
         "'sheet.html' names a web page; rowscan-pack writes the DOS program (name it .COM, or "
         "add --web)"},
        {"rowscan-shot", ROWSCAN_SHOT, "out.jpg", "out.jpg",
         "'out.jpg' names a JPEG picture; rowscan-shot writes PNG only (name it .png)"},
#ifdef ROWSCAN_RECORD
        {"rowscan-record", ROWSCAN_RECORD, "-o TOUR.COM", "TOUR.COM",
         "'TOUR.COM' names a DOS program; rowscan-record writes .webm, .mp4, .apng, .png, .webp "
         "or .gif (name it .webm; rowscan-pack writes one)"},
#endif
    };
    std::ofstream(dir / "input") << "51";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.arguments);
        const Run r = run(c.path, c.arguments, "", "input");
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.err, std::string(c.program) + ": " + c.refusal + "\n");
        EXPECT_FALSE(fs::exists(dir / c.output));
    }
}

// An attribute that hides a plain sheet's text is taken, with one line that says so.
TEST_F(Cli, AnAttributeThatHidesTheTextIsTakenWithAWarning)
{
    std::ofstream(dir / "sheet.txt") << "Hello\n";
    std::ofstream(dir / "input") << "00";
    const struct {
        const char* program;
        const char* path;
        std::string arguments;
        const char* output;  // what it writes, "" for standard output
    } cases[] = {
        {"rowscan-trace", ROWSCAN_TRACE, "", ""},
        {"rowscan-shot", ROWSCAN_SHOT, "o.png", "o.png"},
        {"rowscan-pack", ROWSCAN_PACK, "sheet.txt -o OUT.COM", "OUT.COM"},
#ifdef ROWSCAN_RECORD
        {"rowscan-record", ROWSCAN_RECORD, "-o o.gif", "o.gif"},
#endif
    };
    const struct {
        const char* attribute;
        std::string warning;  // "" for none
    } attributes[] = {
        {"00", "warning: attribute 00h, black on black: a plain sheet's text would not be seen"},
        {"black", "warning: attribute 00h, black on black: a plain sheet's text would not be seen"},
        {"cyan-on-cyan",
         "warning: attribute 33h, cyan on cyan: a plain sheet's text would not be seen"},
        {"08", ""},
    };
    for (const auto& c : cases) {
        for (const auto& a : attributes) {
            SCOPED_TRACE(std::string(c.program) + " --attribute " + a.attribute);
            fs::remove(dir / "o.png");
            fs::remove(dir / "OUT.COM");
            fs::remove(dir / "o.gif");
            const Run r = run(c.path, std::string("--attribute ") + a.attribute + " " + c.arguments,
                              "", "input");
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(r.err,
                      a.warning.empty() ? "" : std::string(c.program) + ": " + a.warning + "\n");
            if (*c.output) {
                EXPECT_TRUE(fs::exists(dir / c.output));
            } else {
                EXPECT_NE(r.out, "");
            }
        }
    }
}

// ---- the end of memory, and Ctrl+C --------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
#define ROWSCAN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROWSCAN_SANITIZED 1
#endif
#endif

// Under a limit on memory, a picture too large for it is said to be so, not an abort.
TEST_F(Cli, AProgramOutOfMemorySaysForWhat)
{
#ifdef ROWSCAN_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#endif
    std::ofstream(dir / "input") << "00";
    // Room for the program, not for the 256 MiB of an 8192x8192 picture.
    const Run r = rowscan::test_support::run_shell("cd '" + dir.string() +
                                                       "' && ulimit -v 200000 && '" ROWSCAN_SHOT
                                                       "' --size 8192x8192 o.png <input",
                                                   dir / ".out", dir / ".err");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "rowscan-shot: not enough memory for the picture of 8192x8192\n");
    EXPECT_FALSE(fs::exists(dir / "o.png"));
}

#ifdef ROWSCAN_RECORD
// x264 out of memory, at its start or on a frame, is said as memory too, not as "a generic
// error in an external library". The limit leaves room for the frames, not for x264's.
TEST_F(Cli, AnEncoderOutOfMemorySaysForWhat)
{
#ifdef ROWSCAN_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#endif
    std::ofstream(dir / "input") << "00*5";
    for (const char* limit : {"400000", "900000"}) {
        SCOPED_TRACE(std::string("ulimit -v ") + limit);
        const Run r = rowscan::test_support::run_shell(
            "cd '" + dir.string() + "' && ulimit -v " + limit +
                " && '" ROWSCAN_RECORD "' --threads 1 --size 4000x3000 -o o.mp4 <input",
            dir / ".out", dir / ".err");
        EXPECT_EQ(r.exit_code, 1);
        // x264 may have said a line of its own first.
        EXPECT_NE(r.err.find("rowscan-record: not enough memory for the frames of 4000x3000\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("external library"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "o.mp4"));
    }
}
#endif

// Ctrl+C ends a trace that would run for days: the lines so far are all there, whole, with
// INTERRUPTED after them, and the exit status says SIGINT.
TEST_F(Cli, AnInterruptedTraceEndsWithItsLinesWhole)
{
    std::vector<std::string> arguments = {"--exact-time"};
#ifdef ROWSCAN_COM
    arguments.push_back(std::string("--exact-time --dos ") + ROWSCAN_COM);
#endif
    std::ofstream(dir / "script") << "51*4294967295\n";
    for (const std::string& argument : arguments) {
        SCOPED_TRACE(argument);
        const fs::path out = dir / "trace", err = dir / "err";
        rowscan::test_support::spit(out, "");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Started as a shell starts a command in the foreground: SIGINT as the default.
            signal(SIGINT, SIG_DFL);
            const int in = open((dir / "script").c_str(), O_RDONLY);
            const int to = open(out.c_str(), O_WRONLY | O_TRUNC);
            const int to_err = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || to < 0 || to_err < 0) _exit(125);
            dup2(in, 0);
            dup2(to, 1);
            dup2(to_err, 2);
            const std::string command = std::string("exec '") + ROWSCAN_TRACE + "' " + argument;
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(126);
        }
        // Once lines have come (a buffer's worth), the run is well under way.
        for (int i = 0; i < 3000 && fs::file_size(out) == 0; ++i) {
            const timespec pause{0, 10'000'000};
            nanosleep(&pause, nullptr);
        }
        EXPECT_GT(fs::file_size(out), 0u);
        kill(child, SIGINT);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 130);

        const std::string trace = rowscan::test_support::slurp(out);
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace.back(), '\n');
        std::istringstream lines(trace);
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line.rfind("START ", 0), 0u) << line;
        uint64_t cycles = 0;
        while (std::getline(lines, line) && line.rfind("F=", 0) == 0) {
            // Every cycle's line whole, one after another.
            EXPECT_EQ(line, "F=" + std::to_string(cycles + 1) + line.substr(line.find(' ')));
            EXPECT_TRUE(std::regex_search(line, std::regex(" TOP=[0-9a-f]{8}$"))) << line;
            ++cycles;
        }
        EXPECT_EQ(line, "INTERRUPTED");
        EXPECT_FALSE(std::getline(lines, line)) << "after INTERRUPTED: " << line;
        EXPECT_GT(cycles, 0u);
        EXPECT_EQ(rowscan::test_support::slurp(err),
                  "rowscan-trace: interrupted after cycle " + std::to_string(cycles) + "\n");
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

// rowscan --info tells of a file's SAUCE record and opens no window: it runs without a display.
TEST_F(Cli, InfoPrintsTheSauceRecordWithoutADisplay)
{
    std::string record = "SAUCE00";
    for (const auto& [value, size] : std::vector<std::pair<std::string, size_t>>{
             {"Big Art", 35}, {"Me", 20}, {"Crew", 20}, {"19960504", 8}}) {
        record += value + std::string(size - value.size(), ' ');
    }
    record += std::string("\x63\0\0\0\x01\x00\x50\0\x19\0\0\0\0\0\0\x01", 16);
    record += std::string(128 - record.size(), '\0');
    rowscan::test_support::spit(dir / "art.nfo", "Text\r\n\x1A" + record);
    rowscan::test_support::spit(dir / "plain.txt", "Text\n");
    rowscan::test_support::spit(dir / "menu.txt", "Caf\xE9 cr\xE8me, na\xEFve\n");
    rowscan::test_support::spit(dir / "russian.txt",
                                "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n");
    // A SAUCE font of code page 866 at 8 lines, 8-dot cells (TFlags bits 1-2 01).
    std::string vga50_record = record;
    vga50_record.replace(106, 22, std::string("IBM VGA50 866").append(9, '\0'));
    vga50_record[105] = '\x02';
    rowscan::test_support::spit(dir / "vga50.ans", "\x1B[31m\x80\r\n\x1A" + vga50_record);
    std::string amiga_record = record;
    amiga_record.replace(106, 22, std::string("Amiga Topaz 2+").append(8, '\0'));
    rowscan::test_support::spit(dir / "amiga.ans", "\x1B[31mX\r\n\x1A" + amiga_record);
    // ANSI art with the iCE flag (TFlags bit 0, set in the record above) and without it; a plain
    // sheet stays plain whatever its record says.
    std::string blink_record = record;
    blink_record[105] = '\0';
    rowscan::test_support::spit(dir / "art.ans", "\x1B[1;33;44mText\x1B[0m\r\n\x1A" + blink_record);
    rowscan::test_support::spit(dir / "ice.ans", "\x1B[5;44mText\x1B[0m\r\n\x1A" + record);
    // XBin of two rows: a font of `lines` lines (none for 0), a palette of the VGA's own colours.
    const auto xbin = [](int lines, bool vga_palette) {
        std::string file = "XBIN\x1A";
        file += std::string("\x50\x00\x02\x00", 4);
        file += static_cast<char>(lines == 0 ? 16 : lines);
        file += static_cast<char>((lines ? 0x02 : 0) | (vga_palette ? 0x01 : 0));
        if (vga_palette) {
            // The mode set's 16: two thirds of red, green and blue by bits 2-0, a third by
            // intensity; brown's green a third.
            for (int colour = 0; colour < 16; ++colour) {
                const char third = colour & 8 ? 21 : 0;
                file += static_cast<char>((colour & 4 ? 42 : 0) + third);
                file += static_cast<char>(colour == 6 ? 21 : (colour & 2 ? 42 : 0) + third);
                file += static_cast<char>((colour & 1 ? 42 : 0) + third);
            }
        }
        file += std::string(256 * static_cast<size_t>(lines), '\x18');
        for (int cell = 0; cell < 160; ++cell) file += "A\x1E";
        return file;
    };
    rowscan::test_support::spit(dir / "font14.xb", xbin(14, false));
    rowscan::test_support::spit(dir / "font6.xb", xbin(6, false));
    rowscan::test_support::spit(dir / "vga_palette.xb", xbin(0, true));
    std::string long_text;
    for (int row = 0; row < 900; ++row) long_text += "row\n";
    rowscan::test_support::spit(dir / "long.txt", long_text);
    const struct {
        const char* arguments;
        const char* redirect;
        int exit_code;
        const char* out;  // a part of standard output ("" for none at all)
        const char* err;  // a part of standard error ("" for none at all)
    } cases[] = {
        {"--info art.nfo", "", 0, "title             Big Art\n",
         "art.nfo: warning: byte 97: the SAUCE record's FileSize says 99 bytes, but 6 come"},
        {"--info art.nfo", "", 0, "iCE colour      on", "FileSize"},
        {"--info plain.txt", "", 0, "plain.txt: no SAUCE record (5 bytes of text)\n", ""},
        {"--info plain.txt", "", 0, "sheet             plain: every cell in one attribute (", ""},
        {"--attribute white-on-blue --info plain.txt", "", 0,
         "sheet             plain: every cell in one attribute (1Fh, white on blue)", ""},
        {"--info plain.txt --attribute 9e", "", 0, "(9Eh, yellow on blue, blinking)\n", ""},
        {"--info plain.txt --attribute light-grey", "", 0, "(07h, light-grey on black)\n", ""},
        {"--info plain.txt --attribute 00", "", 0, "(00h, black on black)\n",
         "rowscan: warning: attribute 00h, black on black: a plain sheet's text would not be seen"},
        {"--info plain.txt --attribute FF", "", 0, "(FFh, white on light-grey, blinking)\n", ""},
        {"--info ice.ans --attribute 1F", "", 0, "sheet             colour (ANSI art), iCE",
         "FileSize"},
        {"--info art.ans", "", 0, "sheet             colour (ANSI art), not iCE", "FileSize"},
        {"--info ice.ans", "", 0, "sheet             colour (ANSI art), iCE: attribute bit 7",
         "FileSize"},
        {"--info art.nfo", "", 0, "sheet             plain", "FileSize"},
        {"--ice --info art.ans", "", 0, "sheet             colour (ANSI art), iCE (--ice): attr",
         "FileSize"},
        {"--info ice.ans --ice", "", 0, "sheet             colour (ANSI art), iCE: attribute bit 7",
         "FileSize"},
        // What it is drawn in: the palette, the cells and the rows, for every kind.
        {"--info plain.txt", "", 0,
         "  palette           the VGA's\n"
         "  cells             9x16: 25 rows on screen\n  rows              1\n",
         ""},
        {"--info ice.ans", "", 0,
         "  palette           the VGA's\n"
         "  cells             9x16: 25 rows on screen\n  rows              1\n",
         "FileSize"},
        {"--info " ART_FIXTURES "/own_font_and_palette.xb", "", 0,
         "  palette           the file's own\n  cells             9x16: 25 rows on screen\n"
         "  rows              40\n",
         ""},
        {"--info " ART_FIXTURES "/own_font_of_8_lines.xb", "", 0,
         "  font shown        the file's own, 9x8\n"
         "  palette           the file's own\n  cells             9x8: 50 rows on screen\n"
         "  rows              70\n",
         ""},
        {"--info font14.xb", "", 0,
         "  palette           the VGA's\n"
         "  cells             9x14: 28 rows on screen and 8 lines of the next\n",
         ""},
        // A font the viewer cannot scroll by is not shown, and not named as shown.
        {"--info font6.xb", "", 0,
         "  font shown        the VGA's, 9x16 (not the file's own, 9x6: the viewer's rows are 8 "
         "to 32 lines)\n  palette           the VGA's\n  cells             9x16: 25 rows",
         ""},
        {"--info vga_palette.xb", "", 0,
         "  palette           the VGA's (the file's own is the same)\n", ""},
        {"--info long.txt", "", 0, "  rows              817 of 900 in the file\n", ""},
        // The encoding it will read the file in, and why.
        {"--info plain.txt", "", 0, "encoding          UTF-8: the file is ASCII or valid UTF-8\n",
         ""},
        {"--info menu.txt", "", 0,
         "encoding          Windows-1252: not UTF-8 at 1:4, 3 accented letters, no box drawing; "
         "--encoding cp437 reads it as DOS text\n",
         ""},
        {"--encoding cp437 --info menu.txt", "", 0,
         "encoding          CP437, as --encoding cp437 asks\n", ""},
        // The font and cells it is shown in, and why.
        {"--info plain.txt", "", 0, "font shown        the VGA's, 9x16\n", ""},
        {"--info russian.txt", "", 0,
         "encoding          UTF-8; shown in code page 866, Cyrillic\n"
         "  font shown        code page 866, 9x16\n",
         ""},
        {"--encoding cp852 --info plain.txt", "", 0, "font shown        code page 852, 9x16\n", ""},
        {"--info vga50.ans", "", 0,
         "font              IBM VGA50 866: code page 866, Cyrillic, 8 lines", "FileSize"},
        {"--info vga50.ans", "", 0,
         "font shown        code page 866, 9x8; drawn for 8-dot cells; shown in the VGA's 9-dot "
         "ones; shown in its SAUCE font \"IBM VGA50 866\": code page 866, Cyrillic, 9x8\n",
         "FileSize"},
        {"--info amiga.ans", "", 0,
         "font shown        the VGA's, 9x16; its SAUCE font \"Amiga Topaz 2+\" is not available; "
         "shown in the VGA's\n",
         "FileSize"},
        {"--info missing.nfo", "", 1, "", "rowscan: missing.nfo: cannot read: No such file"},
        {"--info .", "", 1, "", "rowscan: .: cannot read: a directory"},
        {"--info", "", 2, "", "rowscan: --info needs a value\n"},
        {"--watch --info art.nfo", "", 2, "", "--info opens no window to watch in"},
        {"--info art.nfo plain.txt", "", 2, "", "--info takes no sheet besides FILE"},
        {"--info plain.txt", "/dev/full", 1, "", "cannot write the SAUCE record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Run r = run(
            "/usr/bin/env",
            std::string("-u DISPLAY -u WAYLAND_DISPLAY '") + ROWSCAN_WINDOW + "' " + c.arguments,
            c.redirect);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        if (*c.out) {
            EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        } else if (!*c.redirect) {
            EXPECT_EQ(r.out, "");
        }
        if (*c.err) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
    }
    // Without --attribute, the build's (-DROWSCAN_SHEET_ATTRIBUTE=).
    char built[32];
    std::snprintf(built, sizeof built, "attribute (%02Xh, ", ROWSCAN_SHEET_ATTRIBUTE);
    const Run r = run("/usr/bin/env", std::string("-u DISPLAY -u WAYLAND_DISPLAY '") +
                                          ROWSCAN_WINDOW + "' --info plain.txt");
    EXPECT_NE(r.out.find(built), std::string::npos) << r.out;
}
#endif

}  // namespace
