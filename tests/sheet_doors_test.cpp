// SPDX-License-Identifier: MIT
// Every door that takes a sheet file, knocked on with the same table of bad files: the build step,
// the window (`rowscan SHEET`, a save under --watch, a drop), rowscan-shot, rowscan-trace and
// rowscan-pack. A bad file gets its located errors and a failing exit, and nothing is left in the
// output folder; the window keeps the last good sheet. What is good somewhere (an empty sheet, a
// sheet only a .COM has no room for) is taken there. The programs run as a user runs them; the
// window has no display, so a sheet it takes ends at "cannot open a window". (The DOS build's own
// fit check under CMake is dos_com_fit's.)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "authoring/sheet_reader.h"
#include "frontends/window/window_sheet.h"
#include "tests/support/scratch.h"
#ifdef ROWSCAN_PACK
#include "authoring/pack/dos_image.h"
#endif

namespace {

namespace fs = std::filesystem;
using rowscan::test_support::quoted;
using rowscan::test_support::slurp;
using rowscan::test_support::spit;
using sheet_reader::Encoding;

std::function<void(const std::string&)> file_with(const std::string& text)
{
    return [text](const std::string& path) { spit(path, text); };
}

std::string rows_of(int rows)
{
    std::string text;
    for (int r = 0; r < rows; ++r) text += std::string(80, static_cast<char>('a' + r % 26)) + "\n";
    return text;
}

struct BadFile {
    const char* name;
    Encoding encoding;
    // Puts the file at `path` (nothing is there yet).
    std::function<void(const std::string& path)> make;
    // What the error line says after the file's path; empty for a file every door takes.
    std::string error;
    // Bad only where the sheet must fit a .COM beside its code; every other door takes it.
    bool too_large_for_a_com_only = false;
    // What else the error line says there.
    std::string gist = "";
    // Where a .COM must hold the sheet, the error there if it is another (its limit comes first).
    std::string com_error = "";
    std::string com_gist = "";
};

void PrintTo(const BadFile& bad, std::ostream* os) { *os << bad.name; }

// Where a sheet passes the largest one ROWSCAN.COM holds, as the error line places it: the byte
// after the limit, in rows of 80. The limit is the program image's, so it moves with the code.
std::string past_the_com_limit()
{
#ifdef ROWSCAN_PACK
    std::string why;
    const auto image = authoring::pack::DosImage::load(ROWSCAN_DOS_IMAGE, &why);
    if (!image) return ": (no program image at " ROWSCAN_DOS_IMAGE ": " + why + ")";
    const std::size_t largest = image->largest_sheet_bytes();
    return ":" + std::to_string(largest / 80 + 1) + ":" + std::to_string(largest % 80 + 1) +
           ": error: ";
#else
    return "";  // no door here must fit a .COM
#endif
}

const BadFile BAD_FILES[] = {
    {"too_long_row", Encoding::automatic, file_with("ok\n" + std::string(83, 'x') + "\n"),
     ":2:81: error: row is 83 columns long; rows hold at most 80"},
    {"control_character", Encoding::automatic, file_with("bell \x07\n"),
     ":1:6: error: control character U+0007"},
    {"invalid_utf8_read_as_utf8", Encoding::utf8, file_with("caf\xE9\n"),
     ":1:4: error: invalid UTF-8 byte 0xE9"},
    {"not_in_cp437", Encoding::automatic, file_with("price: \xE2\x82\xAC\n"),
     ":1:8: error: character U+20AC is not in CP437"},
    {"too_large_for_16_bit_offsets", Encoding::automatic, file_with(std::string(818, '\n')),
     ":818:16: error: sheet is 65440 bytes", false, "it may hold at most 65375",
     past_the_com_limit(), "does not fit its 64 KiB segment: the sheet is 65440 bytes"},
    // 64,000 bytes: the viewer's offsets reach them all, ROWSCAN.COM's segment cannot hold them.
    {"too_large_for_a_com", Encoding::automatic, file_with(rows_of(800)), past_the_com_limit(),
     true,
     "does not fit its 64 KiB segment: the sheet is 64000 bytes; the largest sheet that fits is"},
    {"missing", Encoding::automatic, [](const std::string&) {},
     ": error: cannot read: No such file or directory"},
    {"directory", Encoding::automatic, [](const std::string& path) { mkdir(path.c_str(), 0755); },
     ": error: cannot read: a directory, not a sheet file"},
    {"fifo", Encoding::automatic, [](const std::string& path) { mkfifo(path.c_str(), 0644); },
     ": error: cannot read: a FIFO, not a sheet file"},
    {"empty_is_an_empty_sheet", Encoding::automatic, file_with(""), ""},
};

const char* encoding_argument(Encoding encoding) { return sheet_reader::encoding_name(encoding); }

// What a door did with a file: whether it took it, what it said, what it left in its output folder.
struct Answer {
    bool taken = false;
    std::string said;
    std::vector<std::string> left;
};

struct Door {
    const char* name;
    bool needs_room_for_a_com;
    // Knocks with the file at sheet, writing anything it makes into out (an empty folder).
    std::function<Answer(const std::string& sheet, Encoding encoding, const std::string& out)>
        knock;
};

void PrintTo(const Door& door, std::ostream* os) { *os << door.name; }

std::vector<std::string> entries_of(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    return names;
}

// A program run with the sheet: taken when it exits 0; what it wrote to stderr is what it said.
Answer run_program(const std::string& command_line, const std::string& out)
{
    const std::string said_path = out + "/../said";
    Answer answer;
    answer.taken = rowscan::test_support::exit_code(command_line + " 2>" + quoted(said_path)) == 0;
    answer.said = slurp(said_path);
    answer.left = entries_of(out);
    return answer;
}

std::vector<Door> doors()
{
    std::vector<Door> list;
    list.push_back(
        {"build_step", false, [](const std::string& sheet, Encoding e, const std::string& out) {
             return run_program(std::string(ROWSCAN_SHEETCONV) + " --encoding " +
                                    encoding_argument(e) + " --cpp " + quoted(out + "/sheet.cpp") +
                                    " " + quoted(sheet),
                                out);
         }});
    list.push_back(
        {"shot", false, [](const std::string& sheet, Encoding e, const std::string& out) {
             return run_program("echo 50 | " + std::string(ROWSCAN_SHOT) + " --sheet " +
                                    quoted(sheet) + " --encoding " + encoding_argument(e) + " " +
                                    quoted(out + "/shot.png"),
                                out);
         }});
    list.push_back(
        {"trace", false, [](const std::string& sheet, Encoding e, const std::string& out) {
             // A trace on standard output: a bad sheet must not start one.
             Answer answer = run_program("echo 50 | " + std::string(ROWSCAN_TRACE) + " --sheet " +
                                             quoted(sheet) + " --encoding " + encoding_argument(e) +
                                             " >" + quoted(out + "/trace.txt"),
                                         out);
             if (fs::file_size(out + "/trace.txt") == 0) fs::remove(out + "/trace.txt");
             answer.left = entries_of(out);
             return answer;
         }});
#ifdef ROWSCAN_PACK
    list.push_back({"pack", true, [](const std::string& sheet, Encoding e, const std::string& out) {
                        return run_program(std::string(ROWSCAN_PACK) + " " + quoted(sheet) +
                                               " -o " + quoted(out + "/SHEET.COM") +
                                               " --encoding " + encoding_argument(e),
                                           out);
                    }});
#endif
#ifdef ROWSCAN_WINDOW
    list.push_back(
        {"window", false, [](const std::string& sheet, Encoding e, const std::string& out) {
             Answer answer = run_program(
                 "cd " + quoted(out) + " && env -u DISPLAY -u WAYLAND_DISPLAY " + ROWSCAN_WINDOW +
                     " --encoding=" + encoding_argument(e) + " " + quoted(sheet),
                 out);
             // Without a display, a sheet it takes ends at the window.
             answer.taken = answer.said.rfind("rowscan: cannot open", 0) == 0;
             return answer;
         }});
#endif
    // The window's other two doors, in the process: a save of the watched file, and a drop. The
    // sheet on screen is a good one, and must stay.
    list.push_back({"window_watched_save", false,
                    [](const std::string& sheet, Encoding e, const std::string& out) {
                        const std::string watched = out + "/../watched";
                        spit(watched, "the good sheet\n");
                        Answer answer;
                        rowscan::SheetSource sheets(
                            e, [&](const std::string& t) { answer.said += t; });
                        EXPECT_TRUE(sheets.open(watched, true));
                        const std::vector<uint8_t> good = *sheets.buffer();
                        // The bad file takes the watched one's place, as a save does.
                        fs::remove(watched);
                        if (fs::exists(sheet) || fs::is_symlink(sheet)) fs::rename(sheet, watched);
                        constexpr int64_t T0 = 1'000'000'000;
                        rowscan::SheetSource::Update update = sheets.poll(T0);
                        if (!update) update = sheets.poll(T0 + rowscan::SheetWatch::SETTLE_NS);
                        answer.taken = update.restart;
                        if (!answer.taken) {
                            EXPECT_EQ(*sheets.buffer(), good) << "the last good sheet stays up";
                            EXPECT_NE(sheets.title().find("has errors"), std::string::npos);
                        }
                        // Said about the file by its watched name: put the knocked name back.
                        for (size_t at; (at = answer.said.find(watched)) != std::string::npos;) {
                            answer.said.replace(at, watched.size(), sheet);
                        }
                        answer.left = entries_of(out);
                        return answer;
                    }});
    list.push_back(
        {"window_drop", false, [](const std::string& sheet, Encoding e, const std::string& out) {
             const std::string shown = out + "/../shown";
             spit(shown, "the good sheet\n");
             Answer answer;
             rowscan::SheetSource sheets(e, [&](const std::string& t) { answer.said += t; });
             EXPECT_TRUE(sheets.open(shown, false));
             const std::vector<uint8_t> good = *sheets.buffer();
             answer.taken = sheets.open_dropped(sheet).restart;
             if (!answer.taken) {
                 EXPECT_EQ(*sheets.buffer(), good) << "the sheet on screen stays";
                 EXPECT_EQ(sheets.title(), "rowscan - shown");
             }
             answer.left = entries_of(out);
             return answer;
         }});
    return list;
}

class SheetDoors : public ::testing::TestWithParam<std::tuple<Door, BadFile>> {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/rowscan-doors-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_TRUE(fs::create_directory(dir_ + "/out"));
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string dir_;
};

TEST_P(SheetDoors, BadFilesAreToldAndLeaveNothing)
{
    const auto& [door, bad] = GetParam();
    const std::string sheet = dir_ + "/sheet";
    bad.make(sheet);
    const Answer answer = door.knock(sheet, bad.encoding, dir_ + "/out");

    const bool bad_here =
        !bad.error.empty() && (!bad.too_large_for_a_com_only || door.needs_room_for_a_com);
    if (!bad_here) {
        EXPECT_TRUE(answer.taken) << "the file was to be taken; it said: " << answer.said;
        return;
    }
    const bool com_error = door.needs_room_for_a_com && !bad.com_error.empty();
    const std::string& error = com_error ? bad.com_error : bad.error;
    const std::string& gist = com_error ? bad.com_gist : bad.gist;
    EXPECT_FALSE(answer.taken) << answer.said;
    EXPECT_EQ(answer.said.find(sheet + error), 0u) << "it said: " << answer.said;
    EXPECT_NE(answer.said.find(gist), std::string::npos) << "it said: " << answer.said;
    // Each error once: the one line and nothing of the kind again.
    EXPECT_EQ(answer.said.find(error, answer.said.find(error) + 1), std::string::npos)
        << answer.said;
    EXPECT_TRUE(answer.left.empty()) << "left " << answer.left.front();
}

std::string door_case_name(const ::testing::TestParamInfo<SheetDoors::ParamType>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Table, SheetDoors,
                         ::testing::Combine(::testing::ValuesIn(doors()),
                                            ::testing::ValuesIn(BAD_FILES)),
                         door_case_name);

}  // namespace
