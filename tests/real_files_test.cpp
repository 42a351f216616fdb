// SPDX-License-Identifier: MIT
// The real files of tests/fixtures/real (release and info files, DOS readmes, ASCII and ANSI art,
// help files, as Debian ships them): each is shown, by the reader and the window's sheet alike and
// by rowscan-shot (the window and rowscan-shot read ANSI art in colour), with the warnings the
// reading as text should give, counted by kind; a few are held to the picture they make (checked by
// eye when they were taken): a row wider than 80 columns, the last screen of a file longer than the
// viewer reaches, and control bytes drawn as their glyphs.
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "authoring/ansi_reader.h"
#include "authoring/sheet_look.h"
#include "authoring/sheet_reader.h"
#include "base/read_file.h"
#include "frontends/window/window_sheet.h"
#include "tests/support/scratch.h"

namespace {

namespace sr = sheet_reader;
using rowscan::test_support::quoted;

const std::string REAL = ROWSCAN_SOURCE_DIR "/tests/fixtures/real/";

// What a warning is about, by how its message begins.
enum class Kind { wide_row, rows_left_out, escapes, shown_as_question_mark, carriage_return };

Kind kind_of(const std::string& message)
{
    if (message.rfind("row is ", 0) == 0) return Kind::wide_row;
    if (message.rfind("shows rows ", 0) == 0) return Kind::rows_left_out;
    if (message.rfind("escape code", 0) == 0) return Kind::escapes;
    if (message.rfind("carriage return", 0) == 0) return Kind::carriage_return;
    return Kind::shown_as_question_mark;
}

struct RealFile {
    const char* name;
    std::size_t rows;        // as laid out, wider lines going on in the next rows
    std::size_t rows_shown;  // of those, within the 817 the viewer reaches
    // The warnings, every one, by kind: rows wider than 80, the rows left out (0 or 1), the
    // escape codes (one warning for them all), characters shown as '?'.
    std::size_t wide_rows, rows_left_out, escapes, question_marks;
};

// Found by a model of the reading written apart from it (a short script over the bytes), and
// agreeing with the reader's every place.
const RealFile REAL_FILES[] = {
    {"ansilove-bs-alove.ans", 148, 148, 31, 0, 1, 0},   // NULs and 01h, 12h, 19h as glyphs
    {"ansilove-bs-ansilove.ans", 70, 70, 20, 0, 1, 0},  //
    {"ansilove-cl-al02.ans", 79, 79, 14, 0, 1, 0},      //
    {"ansilove-cl-al05.ans", 93, 93, 19, 0, 1, 0},      //
    {"ansilove-n-silove.ans", 96, 96, 28, 0, 1, 0},     //
    {"bc.info", 1051, 817, 13, 1, 0, 0},                // 1Fh and 7Fh as glyphs
    {"berusky-file_id.diz", 20, 20, 0, 0, 0, 0},        //
    {"cowsay-dragon-and-cow.cow", 23, 23, 2, 0, 0, 0},  //
    {"dosbox-README", 1490, 817, 0, 1, 0, 0},           //
    {"fp-docs-double.ans", 6, 6, 0, 0, 0, 0},           //
    {"fp-docs-idedlg.ans", 41, 41, 19, 0, 1, 0},        //
    {"fp-docs-idewin.ans", 28, 28, 14, 0, 1, 0},     // ► ◄ ↑ ▲ ▼ from 10h 11h 18h 1Eh 1Fh
    {"fp-ide-fp.ans", 70, 70, 18, 0, 1, 0},          //
    {"fp-ide-readme.ide", 148, 148, 0, 0, 0, 0},     //
    {"francine-swirl.ans", 68, 68, 23, 0, 1, 0},     //
    {"freedink-dmod.diz", 52, 52, 1, 0, 0, 0},       // Windows-1252's (c): code page 850
    {"loadlin-README.1ST", 77, 77, 0, 0, 0, 0},      //
    {"loadlin-lodlin16.lsm", 22, 22, 0, 0, 0, 0},    //
    {"loadlin-manual.txt", 857, 817, 6, 1, 0, 0},    //
    {"loadlin-quicksta.rt", 59, 59, 0, 0, 0, 0},     //
    {"milkytracker-TiTAN.nfo", 43, 43, 0, 0, 0, 0},  //
    {"presentty-ansi.ans", 62, 62, 17, 0, 1, 0},     // UTF-8
    {"qhull-File_id.diz", 12, 12, 0, 0, 0, 0},       //
    {"qhull-qhull.txt", 1269, 817, 2, 1, 0, 0},      //
};

void PrintTo(const RealFile& file, std::ostream* os) { *os << file.name; }

class RealFiles : public rowscan::test_support::ScratchDir,
                  public testing::WithParamInterface<RealFile> {};

TEST_P(RealFiles, IsShownWithTheWarningsItShouldGive)
{
    const RealFile& file = GetParam();
    const std::string path = REAL + file.name;
    const sr::Sheet shown_sheet = sr::read_sheet_file(path);
    ASSERT_TRUE(shown_sheet.ok()) << sr::format_messages(path, shown_sheet);
    // The table's figures are the plain text reader's: for ANSI art, which every door shows as a
    // colour sheet (below), they are what that reader makes of a real file all the same.
    const sr::Sheet read =
        shown_sheet.colour()
            ? sr::read_plain_text(
                  std::string_view(rowscan::files::read_file(path, sr::MAX_FILE_BYTES).bytes)
                      .substr(0, shown_sheet.sauce.data_bytes))
            : shown_sheet;
    EXPECT_EQ(read.rows, file.rows);
    EXPECT_EQ(read.rows_shown, file.rows_shown);
    EXPECT_LE(read.text.size(), file.rows_shown * sr::ROW_COLUMNS);
    EXPECT_GT(read.text.size(), (file.rows_shown - 1) * sr::ROW_COLUMNS);

    const std::size_t all =
        file.wide_rows + file.rows_left_out + file.escapes + file.question_marks;
    EXPECT_EQ(read.warning_count(), all) << sr::format_messages(path, read);
    std::map<Kind, std::size_t> told;
    for (const sr::SheetMessage& warning : read.warnings) ++told[kind_of(warning.message)];
    // Past the first 20 only their count is told; the kinds of those told add up to no more.
    const bool all_told = read.unreported_warnings == 0;
    const std::pair<Kind, std::size_t> expected[] = {
        {Kind::wide_row, file.wide_rows}, {Kind::rows_left_out, file.rows_left_out},
        {Kind::escapes, file.escapes},    {Kind::shown_as_question_mark, file.question_marks},
        {Kind::carriage_return, 0},
    };
    for (const auto& [kind, count] : expected) {
        SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)));
        if (all_told) {
            EXPECT_EQ(told[kind], count);
        } else {
            EXPECT_LE(told[kind], count);
        }
    }
    // The escapes are told at the first one, before anything else of the file.
    if (file.escapes != 0) {
        ASSERT_FALSE(read.warnings.empty());
        EXPECT_EQ(kind_of(read.warnings.front().message), Kind::escapes);
    }

    // The window shows the same buffer, ANSI art as a colour sheet by the ANSI reader as
    // rowscan-shot does, and its title counts the warnings of that reading.
    rowscan::SheetSource window(sr::ReadOptions{},
                                [](const std::string&, rowscan::SheetSource::Told) {});
    ASSERT_TRUE(window.open(path, false));
    const std::string bytes = rowscan::files::read_file(path, sr::MAX_FILE_BYTES).bytes;
    std::size_t shown = all;
    if (ansi_reader::looks_like_ansi(bytes)) {
        const sheet_reader::Sheet sheet = sr::read_sheet(bytes);
        const std::vector<std::uint8_t> attributes = sheet.attribute_plane();
        EXPECT_EQ(*window.buffer(), sheet.buffer());
        const std::optional<emu::ColourPlane> colour = window.colour();
        ASSERT_TRUE(colour.has_value());
        EXPECT_EQ(
            std::vector<std::uint8_t>(colour->attributes, colour->attributes + attributes.size()),
            attributes);
        EXPECT_EQ(colour->ice, sheet.ice);
        shown = sheet.warning_count();
    } else {
        EXPECT_EQ(*window.buffer(), sr::sheet_buffer(read.text));
        // A plain sheet goes to the colour program only for a look of its own: its code page's
        // font (freedink's .diz is shown in 850).
        EXPECT_EQ(window.colour().has_value(), sr::sheet_look(read).any());
    }
    // (Its name, or the title its SAUCE record gives, comes first.)
    const std::string title = window.title();
    // An encoding auto chose besides UTF-8 and CP437 is said with the count.
    const bool guessed = !read.notes.empty() && read.encoding != sr::Encoding::utf8 &&
                         read.encoding != sr::Encoding::cp437;
    std::string said =
        guessed ? std::string("read as ") + sr::encoding_info(read.encoding).title : std::string();
    if (shown > 0) {
        said += (said.empty() ? "" : ", ") + std::to_string(shown) +
                (shown == 1 ? " warning" : " warnings");
    }
    const std::string count = said.empty() ? "" : " (" + said + "; F1 tells more)";
    if (shown == 0) {
        EXPECT_EQ(title.find("warning"), std::string::npos) << title;
    }
    EXPECT_EQ(title.substr(title.size() - count.size()), count) << title;

    // rowscan-shot shows it and says the same; ANSI art it reads in colour, by the ANSI reader,
    // with that reader's warnings.
    const rowscan::test_support::Outcome shot =
        rowscan::test_support::run_shell(quoted(ROWSCAN_SHOT) + " --sheet " + quoted(path) + " " +
                                             quoted(in_dir("shot.png")) + " </dev/null",
                                         "", in_dir("stderr.txt"));
    EXPECT_EQ(shot.exit_code, 0) << shot.err;
    if (rowscan::files::read_file(path, sr::MAX_FILE_BYTES).bytes.find("\x1B[") ==
        std::string::npos) {
        EXPECT_EQ(shot.err, sr::format_messages(path, read));
    } else {
        EXPECT_EQ(shot.err.find(": error: "), std::string::npos) << shot.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RealFiles, testing::ValuesIn(REAL_FILES),
                         [](const testing::TestParamInfo<RealFile>& info) {
                             std::string name = info.param.name;
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) {
                                     return !std::isalnum(static_cast<unsigned char>(c));
                                 },
                                 '_');
                             return name;
                         });

// Every file of the folder is in the table.
TEST(RealFilesTable, NamesEveryFile)
{
    std::set<std::string> in_folder, in_table;
    for (const auto& entry : std::filesystem::directory_iterator(REAL)) {
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            in_folder.insert(entry.path().filename().string());
    }
    in_folder.erase("README.md");
    for (const RealFile& file : REAL_FILES) in_table.insert(file.name);
    EXPECT_EQ(in_folder, in_table);
}

// 0x00RRGGBB pixels of a PNG.
std::vector<std::uint32_t> pixels_of(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] =
            static_cast<std::uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
    }
    return pixels;
}

using RealPictures = rowscan::test_support::ScratchDir;

TEST_F(RealPictures, AFewFilesMakeTheirPictures)
{
    const struct {
        const char* file;
        const char* script;
        const char* picture;
    } cases[] = {
        // Row 8 is 83 columns wide: its last three go on at the start of row 9.
        {"cowsay-dragon-and-cow.cow", "", "cowsay-dragon-and-cow.cow.png"},
        // PgDn held to the end: the 817th row, "2b. imgmount ...", at the bottom but one.
        {"dosbox-README", "51*1500", "dosbox-README.end.png"},
        // The Info separators, 1Fh, drawn as the VGA draws them: a triangle pointing down.
        {"bc.info", "", "bc.info.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const rowscan::test_support::Outcome shot = rowscan::test_support::run_shell(
            "echo " + quoted(c.script) + " | " + quoted(ROWSCAN_SHOT) + " --sheet " +
                quoted(REAL + c.file) + " " + quoted(in_dir("shot.png")),
            "", in_dir("stderr.txt"));
        ASSERT_EQ(shot.exit_code, 0) << shot.err;
        const std::vector<std::uint32_t> got = pixels_of(in_dir("shot.png"));
        const std::vector<std::uint32_t> expected = pixels_of(REAL + "expected/" + c.picture);
        ASSERT_EQ(got.size(), 720u * 400u);
        ASSERT_EQ(expected.size(), got.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < got.size(); ++i) differing += got[i] != expected[i];
        EXPECT_EQ(differing, 0u) << "pixels differing from " << c.picture;
    }
}

}  // namespace
