// SPDX-License-Identifier: MIT
// Every door that takes a sheet file, knocked on with the same table of files: the build step,
// the window (`rowscan SHEET`, a save under --watch, a drop), rowscan-shot, rowscan-trace and
// rowscan-pack. A file that cannot be shown gets its error and a failing exit, and nothing is left
// in the output folder; the window keeps the last good sheet. A file shown otherwise than written
// gets the same located warnings at every door: the doors that show it show it, the doors that
// pack it refuse it (and leave nothing) unless --lenient. The programs run as a user runs them;
// the window has no display, so a sheet it takes ends at "cannot open a window". (The DOS build's
// own fit check under CMake is dos_com_fit's.)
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

struct DoorFile {
    const char* name;
    Encoding encoding;
    // Puts the file at `path` (nothing is there yet).
    std::function<void(const std::string& path)> make;
    // What the first line says after the file's path: an error for a file no door can show, a
    // warning for one each door shows otherwise than written; empty for a file shown as it is.
    std::string said;
    // Shown as it is, but where the sheet must fit a .COM beside its code.
    bool too_long_for_a_com_only = false;
    // Where a .COM must hold the sheet, what it says if that is another thing (its limit comes
    // first).
    std::string com_said = "";
    // At a door that steps through a folder's sheets (the window's), what it says if that is
    // another thing.
    std::string folder_said = "";
    // A colour sheet, which a door for plain sheets refuses.
    bool colour = false;
};

void PrintTo(const DoorFile& file, std::ostream* os) { *os << file.name; }

// How the window's sheets are read, and where what they tell goes.
sheet_reader::ReadOptions read_in(Encoding encoding)
{
    sheet_reader::ReadOptions read;
    read.encoding = encoding;
    return read;
}
rowscan::SheetSource::Report told_into(std::string& said)
{
    return [&said](const std::string& text, rowscan::SheetSource::Told) { said += text; };
}

// Where a sheet passes the rows ROWSCAN.COM holds, as the warning places it and says it. The limit
// is the program image's, so it moves with the code.
std::string past_the_com_limit(int rows)
{
#ifdef ROWSCAN_PACK
    std::string why;
    const auto image = authoring::pack::DosImage::load(ROWSCAN_DOS_IMAGE, &why);
    if (!image) return ": (no program image at " ROWSCAN_DOS_IMAGE ": " + why + ")";
    const std::size_t fitting = image->largest_sheet_bytes() / 80;
    return ":" + std::to_string(fitting + 1) + ":1: warning: shows rows 1-" +
           std::to_string(fitting) + " of " + std::to_string(rows) +
           ": SHEET.COM has room for no more beside its code in its 64 KiB segment";
#else
    (void)rows;
    return "";  // no door here must fit a .COM
#endif
}

const DoorFile DOOR_FILES[] = {
    {"wide_row", Encoding::automatic, file_with("ok\n" + std::string(83, 'x') + "\n"),
     ":2:81: warning: row is 83 columns long; columns 81-83 go on in the next row"},
    {"control_glyphs_are_shown_as_they_are", Encoding::automatic,
     file_with("bell \x07 \xE2\x96\xBA\n"), ""},
    {"invalid_utf8_read_as_utf8", Encoding::utf8, file_with("caf\xE9\n"),
     ":1:4: warning: invalid UTF-8 byte 0xE9, shown as '?'"},
    {"not_in_cp437", Encoding::automatic, file_with("price: \xE2\x82\xAC\n"),
     ":1:8: warning: character U+20AC is not in CP437, shown as '?'"},
    {"too_long_for_the_viewer", Encoding::automatic, file_with(std::string(818, '\n')),
     ":818:1: warning: shows rows 1-817 of 818: the viewer holds at most 817 rows", false,
     past_the_com_limit(818)},
    // 64,000 bytes: the viewer reaches them all, ROWSCAN.COM's segment cannot hold them.
    {"too_long_for_a_com", Encoding::automatic, file_with(rows_of(800)), past_the_com_limit(800),
     true},
    {"missing", Encoding::automatic, [](const std::string&) {},
     ": error: cannot read: No such file or directory"},
    {"directory", Encoding::automatic, [](const std::string& path) { mkdir(path.c_str(), 0755); },
     ": error: cannot read: a directory, not a sheet file", false, "",
     ": error: no sheet files in it (.nfo, .diz, .ans, .ice or .txt)"},
    {"fifo", Encoding::automatic, [](const std::string& path) { mkfifo(path.c_str(), 0644); },
     ": error: cannot read: a FIFO, not a sheet file"},
    {"empty_is_an_empty_sheet", Encoding::automatic, file_with(""), ""},
    // Art told by its mark, whatever its name: XBin's 11-byte header, then its cells.
    {"xbin_shown_as_it_is", Encoding::automatic,
     file_with(std::string("XBIN\x1A\x02\x00\x01\x00\x10\x00", 11) + "A\x1E"
                                                                     "B\x4F"),
     "", false, "", "", true},
    {"xbin_palette_value_over_63", Encoding::automatic,
     file_with(std::string("XBIN\x1A\x01\x00\x01\x00\x10\x01", 11) + "\x7F" +
               std::string(46, '\x01') +
               "\x02"
               "A\x1E"),
     ": warning: byte 11: the palette's value 127 is over 63; its low 6 bits taken, as the DAC "
     "does",
     false, "", "", true},
    {"xbin_font_past_its_end", Encoding::automatic,
     file_with(std::string("XBIN\x1A\x01\x00\x01\x00\x10\x02", 11) + "A\x1E"),
     ": error: byte 11: the font (256 characters of 16 lines, 4,096 bytes) runs past the file's "
     "end, 2 bytes on",
     false, "", "", true},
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
    // A door that packs the sheet into a program takes only one shown as written, unless lenient.
    bool packs = false;
    // A door that takes a folder (or a zip) as sheets to step through.
    bool opens_folders = false;
    // A door for plain sheets only (the build step without --colour).
    bool plain_only = false;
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
    for (const bool lenient : {false, true}) {
        list.push_back({lenient ? "build_step_lenient" : "build_step", false,
                        [lenient](const std::string& sheet, Encoding e, const std::string& out) {
                            return run_program(std::string(ROWSCAN_SHEETCONV) + " --encoding " +
                                                   encoding_argument(e) +
                                                   (lenient ? " --lenient" : "") + " --cpp " +
                                                   quoted(out + "/sheet.cpp") + " " + quoted(sheet),
                                               out);
                        },
                        !lenient, false, true});
#ifdef ROWSCAN_PACK
        list.push_back({lenient ? "pack_lenient" : "pack", true,
                        [lenient](const std::string& sheet, Encoding e, const std::string& out) {
                            return run_program(std::string(ROWSCAN_PACK) + " " + quoted(sheet) +
                                                   " -o " + quoted(out + "/SHEET.COM") +
                                                   " --encoding " + encoding_argument(e) +
                                                   (lenient ? " --lenient" : ""),
                                               out);
                        },
                        !lenient});
#endif
    }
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
#ifdef ROWSCAN_WINDOW
    list.push_back(
        {"window", false,
         [](const std::string& sheet, Encoding e, const std::string& out) {
             Answer answer = run_program(
                 "cd " + quoted(out) + " && env -u DISPLAY -u WAYLAND_DISPLAY " + ROWSCAN_WINDOW +
                     " --encoding=" + encoding_argument(e) + " " + quoted(sheet),
                 out);
             // Without a display, a sheet it takes ends at the window, after its warnings.
             answer.taken = answer.said.find("rowscan: cannot open") != std::string::npos;
             return answer;
         },
         false, true});
#endif
    // The window's other two doors, in the process: a save of the watched file, and a drop. The
    // sheet on screen is a good one, and must stay.
    list.push_back({"window_watched_save", false,
                    [](const std::string& sheet, Encoding e, const std::string& out) {
                        const std::string watched = out + "/../watched";
                        spit(watched, "the good sheet\n");
                        Answer answer;
                        rowscan::SheetSource sheets(read_in(e), told_into(answer.said));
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
    list.push_back({"window_drop", false,
                    [](const std::string& sheet, Encoding e, const std::string& out) {
                        const std::string shown = out + "/../shown";
                        spit(shown, "the good sheet\n");
                        Answer answer;
                        rowscan::SheetSource sheets(read_in(e), told_into(answer.said));
                        EXPECT_TRUE(sheets.open(shown, false));
                        const std::vector<uint8_t> good = *sheets.buffer();
                        answer.taken = sheets.open_dropped(sheet).restart;
                        if (!answer.taken) {
                            EXPECT_EQ(*sheets.buffer(), good) << "the sheet on screen stays";
                            EXPECT_EQ(sheets.title(), "rowscan - shown");
                        }
                        answer.left = entries_of(out);
                        return answer;
                    },
                    false, true});
    return list;
}

class SheetDoors : public ::testing::TestWithParam<std::tuple<Door, DoorFile>> {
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

TEST_P(SheetDoors, EachFileIsShownAsEveryDoorShowsItOrTold)
{
    const auto& [door, file] = GetParam();
    const std::string sheet = dir_ + "/sheet";
    file.make(sheet);
    const Answer answer = door.knock(sheet, file.encoding, dir_ + "/out");

    const bool com_said = door.needs_room_for_a_com && !file.com_said.empty();
    const bool folder_said = door.opens_folders && !file.folder_said.empty();
    const std::string said = file.too_long_for_a_com_only && !door.needs_room_for_a_com ? ""
                             : com_said    ? file.com_said
                             : folder_said ? file.folder_said
                                           : file.said;
    const bool error = said.rfind(": error: ", 0) == 0;
    if (file.colour && door.plain_only) {
        // Told what it says of the file first, if anything, then refused: never half-written.
        EXPECT_FALSE(answer.taken) << answer.said;
        EXPECT_EQ(answer.said.find(sheet + said), 0u) << "it said: " << answer.said;
        EXPECT_NE(answer.said.find(sheet + ": error: "), std::string::npos) << answer.said;
        EXPECT_TRUE(answer.left.empty()) << "left " << answer.left.front();
        return;
    }
    if (said.empty()) {
        EXPECT_TRUE(answer.taken) << "the file was to be taken; it said: " << answer.said;
        EXPECT_EQ(answer.said.find(": warning: "), std::string::npos) << answer.said;
        return;
    }
    // Told once, first: the one line and nothing of the kind again.
    EXPECT_EQ(answer.said.find(sheet + said), 0u) << "it said: " << answer.said;
    EXPECT_EQ(answer.said.find(said, said.size()), std::string::npos) << answer.said;
    if (!error && !door.packs) {
        EXPECT_TRUE(answer.taken) << "a warned file is shown; it said: " << answer.said;
        return;
    }
    EXPECT_FALSE(answer.taken) << answer.said;
    if (!error) {
        EXPECT_NE(answer.said.find("\n" + sheet + ": error: "), std::string::npos)
            << "a door that packs tells why it refuses; it said: " << answer.said;
    }
    EXPECT_TRUE(answer.left.empty()) << "left " << answer.left.front();
}

std::string door_case_name(const ::testing::TestParamInfo<SheetDoors::ParamType>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Table, SheetDoors,
                         ::testing::Combine(::testing::ValuesIn(doors()),
                                            ::testing::ValuesIn(DOOR_FILES)),
                         door_case_name);

// ANSI art is a colour sheet at every door, however it comes: by name, or on standard input (only
// the argument "-" is standard input, though a file of that name is in the folder).
class ArtDoors : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/rowscan-art-doors-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        art_ = dir_ + "/art.ans";
        fs::copy_file(std::string(ANSI_FIXTURES) + "/ice_rows.ans", art_);
        // Other art, named as standard input is.
        fs::copy_file(std::string(ANSI_FIXTURES) + "/blink_or_bright.ans", dir_ + "/-");
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The command run in the folder, with `input` on standard input; its exit status.
    int run_in_folder(const std::string& command, const std::string& input)
    {
        return rowscan::test_support::exit_code("cd " + rowscan::test_support::quoted(dir_) +
                                                " && " + command + " < " +
                                                rowscan::test_support::quoted(input) + " 2>>" +
                                                rowscan::test_support::quoted(dir_ + "/said"));
    }
    std::string dir_, art_;
};

TEST_F(ArtDoors, ArtOnStandardInputIsShownAsTheSameFileByName)
{
    ASSERT_EQ(
        run_in_folder(std::string(ROWSCAN_SHOT) + " --sheet art.ans by_name.png", "/dev/null"), 0);
    ASSERT_EQ(run_in_folder(std::string(ROWSCAN_SHOT) + " --sheet - on_stdin.png", art_), 0)
        << slurp(dir_ + "/said");
    EXPECT_EQ(slurp(dir_ + "/on_stdin.png"), slurp(dir_ + "/by_name.png"));
    ASSERT_EQ(run_in_folder(std::string(ROWSCAN_SHOT) + " --sheet ./- dash.png", "/dev/null"), 0);
    EXPECT_NE(slurp(dir_ + "/dash.png"), slurp(dir_ + "/by_name.png")) << "./- is the file";
    EXPECT_EQ(slurp(dir_ + "/said").find("warning"), std::string::npos) << slurp(dir_ + "/said");
#ifdef ROWSCAN_PACK
    ASSERT_EQ(run_in_folder(std::string(ROWSCAN_PACK) + " art.ans -o BYNAME.COM", "/dev/null"), 0);
    ASSERT_EQ(run_in_folder(std::string(ROWSCAN_PACK) + " - -o STDIN.COM", art_), 0)
        << slurp(dir_ + "/said");
    EXPECT_EQ(slurp(dir_ + "/STDIN.COM"), slurp(dir_ + "/BYNAME.COM"));
#endif
}

// The build step and rowscan-pack make the same programs, by the same rule: art shown otherwise
// than written is refused unless --lenient, and what is asked of it is done or refused.
TEST_F(ArtDoors, TheBuildStepRefusesWarnedArtAsPackDoes)
{
    spit(dir_ + "/warned.ans", "\x1B[99mX\r\n");
    const std::string convert = std::string(ROWSCAN_SHEETCONV) + " --colour --cpp out.cpp ";
    EXPECT_EQ(run_in_folder(convert + "warned.ans", "/dev/null"), 1);
    EXPECT_FALSE(fs::exists(dir_ + "/out.cpp"));
    EXPECT_NE(slurp(dir_ + "/said").find("warned.ans: error: 1 warning (the sheet shows otherwise"),
              std::string::npos)
        << slurp(dir_ + "/said");
    EXPECT_EQ(run_in_folder(convert + "--lenient warned.ans", "/dev/null"), 0);
    EXPECT_TRUE(fs::exists(dir_ + "/out.cpp"));
    // --bin with --colour would be an output never written.
    EXPECT_EQ(run_in_folder(convert + "--bin out.bin art.ans", "/dev/null"), 2);
    EXPECT_FALSE(fs::exists(dir_ + "/out.bin"));
#ifdef ROWSCAN_PACK
    EXPECT_EQ(run_in_folder(std::string(ROWSCAN_PACK) + " warned.ans -o WARNED.COM", "/dev/null"),
              1);
    EXPECT_FALSE(fs::exists(dir_ + "/WARNED.COM"));
#endif
}

}  // namespace
