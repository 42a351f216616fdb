// SPDX-License-Identifier: MIT
// rowscan-shot as users run it: the picture of the frame after a key script, worked out here
// from the sheet and the scroll the script makes, and its errors.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/sheet_reader.h"
#include "host/render/frame_scaler.h"
#include "host/render/render.h"
#include "host/render/sharp_scaler.h"
#include "tests/support/scratch.h"
#include "text/text.h"

namespace {

struct Result {
    int exit_code;
    std::string err;
};

struct ShotTest : rowscan::test_support::ScratchDir {
    Result shot(const std::string& args, const std::string& script)
    {
        const std::string in = in_dir("script.txt");
        std::ofstream(in) << script;
        const rowscan::test_support::Outcome outcome = rowscan::test_support::run_shell(
            std::string("'") + ROWSCAN_SHOT + "' " + args + " < '" + in + "'", "",
            in_dir("stderr.txt"));
        unlink(in.c_str());
        return {outcome.exit_code, outcome.err};
    }

    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* entry = readdir(d)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            closedir(d);
        }
        return names;
    }
};

// 0x00RRGGBB pixels of a PNG, and its size.
bool read_png(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    pixels->resize(static_cast<size_t>(*width) * *height);
    for (size_t i = 0; i < pixels->size(); ++i) {
        (*pixels)[i] =
            static_cast<uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
    }
    return true;
}

// The built-in sheet's buffer, read from its file: what these pictures are about, whatever sheet
// this build was configured with.
const std::vector<uint8_t>& builtin_buffer()
{
    static const std::vector<uint8_t> buffer = [] {
        const sheet_reader::Sheet read = sheet_reader::read_sheet_file(BUILTIN_SHEET);
        EXPECT_TRUE(read.clean()) << sheet_reader::format_messages(BUILTIN_SHEET, read);
        return sheet_reader::sheet_buffer(read.text);
    }();
    return buffer;
}

const std::string BUILTIN = std::string("--sheet '") + BUILTIN_SHEET + "' ";

// The screen with 27 rows of the sheet buffer from first_row on copied in, green on black, the
// rest of text memory as the mode set left it, the cursor hidden, and the top row scrolled by
// `scanlines`. The sheet must have 27 rows from first_row on.
std::vector<uint32_t> sheet_scrolled(const std::vector<uint8_t>& buffer, int first_row,
                                     int scanlines)
{
    std::vector<uint8_t> memory(rowscan::TEXT_MEMORY_BYTES);
    for (size_t cell = 0; cell < memory.size() / 2; ++cell) {
        const bool page = cell < PAGE_CELLS;
        memory[2 * cell] = page ? buffer.at(80 * first_row + cell) : 0x20;
        memory[2 * cell + 1] = page ? BUILT_TEXT_ATTRIBUTE : 0x07;
    }
    rowscan::TextScreen screen{};
    screen.text_memory = memory.data();
    screen.preset_row_scan = static_cast<uint8_t>(scanlines);
    screen.cursor_start = 0x2D;
    std::vector<uint32_t> pixels(static_cast<size_t>(rowscan::SCREEN_WIDTH) *
                                 rowscan::SCREEN_HEIGHT);
    rowscan::render_text_screen(screen, pixels.data());
    return pixels;
}

TEST_F(ShotTest, ThePictureIsTheFrameAfterTheLastCycle)
{
    // Down is read in the first cycle and moves a scanline in each cycle after it: five cycles
    // leave the preset row scan at 4, and the frame after them is the first to show it. The
    // sixteenth scanline is the next row at scanline 0, copied up.
    struct Case {
        const char* script;
        int first_row, scanlines;
    };
    for (const Case& c : {Case{"", 0, 0}, Case{"50", 0, 0}, Case{"50*5", 0, 4},
                          Case{"50*16", 0, 15}, Case{"50*17", 1, 0}, Case{"50*20 9C", 1, 4}}) {
        const std::string out = dir.string() + "/shot.png";
        const Result r = shot(BUILTIN + "'" + out + "'", c.script);
        ASSERT_EQ(r.exit_code, 0) << c.script << ": " << r.err;
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        ASSERT_TRUE(read_png(out, &pixels, &w, &h)) << c.script;
        EXPECT_EQ(w, rowscan::SCREEN_WIDTH);
        EXPECT_EQ(h, rowscan::SCREEN_HEIGHT);
        EXPECT_TRUE(pixels == sheet_scrolled(builtin_buffer(), c.first_row, c.scanlines))
            << "script '" << c.script << "'";
        EXPECT_FALSE(pixels == sheet_scrolled(builtin_buffer(), c.first_row, c.scanlines + 1))
            << "script '" << c.script << "'";
    }
}

// --size draws what the window shows at that size: the frame scaled sharply into the largest
// 4:3 rectangle, black bars around it; --aspect is --size 720x540.
TEST_F(ShotTest, SizeWritesTheWindowsPictureAtThatSize)
{
    const std::vector<uint32_t> frame = sheet_scrolled(builtin_buffer(), 0, 4);
    struct Case {
        std::string option;
        int w, h;
        rowscan::PictureRect picture;
    };
    for (const Case& c : {Case{"--aspect", 720, 540, {0, 0, 720, 540}},
                          Case{"--size 1080x810", 1080, 810, {0, 0, 1080, 810}},
                          Case{"--size 1000x600", 1000, 600, {100, 0, 800, 600}},
                          Case{"--size 640x640", 640, 640, {0, 80, 640, 480}}}) {
        const std::string out = dir.string() + "/sized.png";
        ASSERT_EQ(shot(BUILTIN + c.option + " '" + out + "'", "50*5").exit_code, 0) << c.option;
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        ASSERT_TRUE(read_png(out, &pixels, &w, &h)) << c.option;
        ASSERT_EQ(w, c.w) << c.option;
        ASSERT_EQ(h, c.h) << c.option;
        rowscan::SharpScaler scaler;
        scaler.set_sizes(rowscan::SCREEN_WIDTH, rowscan::SCREEN_HEIGHT, c.picture.w, c.picture.h);
        std::vector<uint32_t> expected(static_cast<size_t>(c.w) * c.h, 0);
        scaler.scale(frame.data(), expected.data() + c.picture.y * c.w + c.picture.x, c.w);
        EXPECT_TRUE(pixels == expected) << c.option;
    }
}

// --sheet takes the text format in any encoding; without it the picture is of the sheet built
// into this program, whichever that is.
TEST_F(ShotTest, SheetShowsThatSheetAndNoneShowsTheBuiltInOne)
{
    std::string utf8, cp437, bytes;
    for (int row = 0; row < 30; ++row) {
        const std::string label = "row " + std::to_string(row) + " ";
        utf8 += label + "\xE2\x96\x88\xE2\x95\x90\n";  // █═
        cp437 += label + "\xDB\xCD\r\n";
        bytes += label + "\xDB\xCD" + std::string(80 - label.size() - 2, ' ');
    }
    const std::vector<uint8_t> buffer = sheet_reader::sheet_buffer({bytes.begin(), bytes.end()});
    std::ofstream(dir.string() + "/utf8.txt") << utf8;
    std::ofstream(dir.string() + "/cp437.txt") << cp437;
    struct Case {
        std::string args;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {"--sheet '" + dir.string() + "/utf8.txt'", sheet_scrolled(buffer, 1, 2)},
        {"--sheet '" + dir.string() + "/cp437.txt'", sheet_scrolled(buffer, 1, 2)},
        {"--encoding cp437 --sheet '" + dir.string() + "/cp437.txt'", sheet_scrolled(buffer, 1, 2)},
    };
    for (const Case& c : cases) {
        const std::string out = dir.string() + "/shot.png";
        const std::string script = c.args.empty() ? "" : "50*19";
        const Result r = shot(c.args + " '" + out + "'", script);
        ASSERT_EQ(r.exit_code, 0) << c.args << ": " << r.err;
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        ASSERT_TRUE(read_png(out, &pixels, &w, &h)) << c.args;
        EXPECT_TRUE(pixels == c.expected) << c.args;
    }

    // No --sheet: the sheet this build was configured with, as --sheet shows that file.
    std::vector<uint32_t> plain, from_file;
    int w = 0, h = 0;
    ASSERT_EQ(shot("'" + dir.string() + "/plain.png'", "50*19").exit_code, 0);
    const Result r = shot(std::string("--sheet '") + CONFIGURED_SHEET + "' --encoding " +
                              CONFIGURED_ENCODING + " '" + dir.string() + "/file.png'",
                          "50*19");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(read_png(dir.string() + "/plain.png", &plain, &w, &h));
    ASSERT_TRUE(read_png(dir.string() + "/file.png", &from_file, &w, &h));
    EXPECT_TRUE(plain == from_file);
    EXPECT_FALSE(plain == sheet_scrolled(buffer, 1, 2));
}

// A sheet shown otherwise than written: its located warnings, and its picture as the window shows
// it. One that cannot be read: its error, exit status 1, and no picture written or replaced.
TEST_F(ShotTest, AWarnedSheetIsShownAndAMissingOneWritesNothing)
{
    const std::string out = dir.string() + "/keep.png";
    std::ofstream(out) << "an earlier picture";
    std::ofstream(dir.string() + "/warned.txt") << "fine\n"
                                                << std::string(82, '=') << "\n\xE2\x82\xAC";
    const Result r =
        shot("--sheet '" + dir.string() + "/warned.txt' '" + dir.string() + "/warned.png'", "50");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, dir.string() +
                         "/warned.txt:2:81: warning: row is 82 columns long; columns 81-82 go on "
                         "in the next row\n" +
                         dir.string() +
                         "/warned.txt:3:1: warning: character U+20AC is not in CP437, shown as "
                         "'?'\n");
    std::ofstream(dir.string() + "/as_shown.txt") << "fine\n" << std::string(80, '=') << "\n==\n?";
    ASSERT_EQ(
        shot("--sheet '" + dir.string() + "/as_shown.txt' '" + dir.string() + "/as_shown.png'",
             "50")
            .exit_code,
        0);
    std::vector<uint32_t> warned, as_shown;
    int w = 0, h = 0;
    ASSERT_TRUE(read_png(dir.string() + "/warned.png", &warned, &w, &h));
    ASSERT_TRUE(read_png(dir.string() + "/as_shown.png", &as_shown, &w, &h));
    EXPECT_TRUE(warned == as_shown);

    const Result missing = shot("--sheet '" + dir.string() + "/missing.txt' '" + out + "'", "50");
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err,
              dir.string() + "/missing.txt: error: cannot read: No such file or directory\n");
    const Result unknown =
        shot("--encoding ebcdic --sheet '" + dir.string() + "/warned.txt' '" + out + "'", "50");
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_NE(unknown.err.find("unknown encoding 'ebcdic'"), std::string::npos) << unknown.err;
    std::ifstream kept(out);
    std::string contents;
    std::getline(kept, contents);
    EXPECT_EQ(contents, "an earlier picture");
}

TEST_F(ShotTest, ABadScriptOrArgumentsAreUsageErrorsAndWriteNothing)
{
    const std::string out = dir.string() + "/keep.png";
    std::ofstream(out) << "an earlier picture";
    struct Case {
        std::string args, script, says;
    };
    const Case cases[] = {
        {"'" + out + "'", "50 5G 01", "bad key script: line 1, token \"5G\""},
        {"'" + out + "'", "51*0", "repeat count must be at least 1"},
        {"", "50", "no output file"},
        {"--wide '" + out + "'", "50", "unknown option '--wide'"},
        {"a.png b.png", "50", "more than one output file"},
        {"--size 1080 '" + out + "'", "50", "bad size '1080'"},
        {"--size 3x3 '" + out + "'", "50", "bad size '3x3'"},
        {"--size 9000x600 '" + out + "'", "50", "bad size '9000x600'"},
        {"--size 800x-6 '" + out + "'", "50", "bad size '800x-6'"},
        {"'" + out + "' --size", "50", "--size needs a value"},
    };
    for (const Case& c : cases) {
        const Result r = shot(c.args, c.script);
        EXPECT_EQ(r.exit_code, 2) << c.args;
        EXPECT_EQ(r.err.rfind("rowscan-shot: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: rowscan-shot"), std::string::npos) << r.err;
    }
    std::ifstream kept(out);
    std::string contents;
    std::getline(kept, contents);
    EXPECT_EQ(contents, "an earlier picture");
    EXPECT_EQ(files(), std::vector<std::string>{"keep.png"});
}

// Standard input closed is no mistake of the user's key script: one line, not the usage.
TEST_F(ShotTest, ClosedStandardInputIsOneLine)
{
    const rowscan::test_support::Outcome closed = rowscan::test_support::run_shell(
        std::string("'") + ROWSCAN_SHOT + "' '" + dir.string() + "/shot.png' <&-", "",
        in_dir("stderr.txt"));
    EXPECT_EQ(closed.exit_code, 2);
    EXPECT_EQ(closed.err,
              "rowscan-shot: cannot read the key script from standard input: Bad file "
              "descriptor\n");
    EXPECT_TRUE(files().empty());
}

TEST_F(ShotTest, AnUnwritablePathIsOneClearLineAndLeavesNoFileBehind)
{
    mkdir((dir.string() + "/sub").c_str(), 0755);
    struct Case {
        std::string path, reason;
    };
    const Case cases[] = {
        {dir.string() + "/missing/shot.png", "No such file or directory"},
        {dir.string() + "/sub", "Is a directory"},
    };
    for (const Case& c : cases) {
        const Result r = shot("'" + c.path + "'", "50*3");
        EXPECT_EQ(r.exit_code, 1) << c.path;
        EXPECT_EQ(r.err, "rowscan-shot: cannot write " + c.path + ": " + c.reason + "\n");
    }
    EXPECT_EQ(files(), std::vector<std::string>{"sub"});
    DIR* sub = opendir((dir.string() + "/sub").c_str());
    ASSERT_NE(sub, nullptr);
    int entries = 0;
    while (readdir(sub)) ++entries;
    closedir(sub);
    EXPECT_EQ(entries, 2);  // . and ..
}

// --sheet - reads the sheet from standard input; the script is then empty, and the picture is the
// sheet's first screen, as from the file with an empty script.
TEST_F(ShotTest, TheSheetMayComeOnStandardInput)
{
    const std::string sheet = dir.string() + "/sheet.txt";
    std::ofstream(sheet) << "from standard input\n\t\xE2\x96\x88\n";
    ASSERT_EQ(shot("--sheet '" + sheet + "' '" + dir.string() + "/file.png'", "").exit_code, 0);
    const rowscan::test_support::Outcome piped =
        rowscan::test_support::run_shell(std::string("'") + ROWSCAN_SHOT + "' --sheet - '" +
                                             dir.string() + "/piped.png' < '" + sheet + "'",
                                         "", in_dir("stderr.txt"));
    ASSERT_EQ(piped.exit_code, 0) << piped.err;
    std::vector<uint32_t> from_file, from_stdin;
    int w = 0, h = 0;
    ASSERT_TRUE(read_png(dir.string() + "/file.png", &from_file, &w, &h));
    ASSERT_TRUE(read_png(dir.string() + "/piped.png", &from_stdin, &w, &h));
    EXPECT_TRUE(from_file == from_stdin);
}

}  // namespace
