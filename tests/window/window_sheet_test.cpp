// SPDX-License-Identifier: MIT
// The window's sheet: a file opened from the command line or dropped on the window, read again
// when it is saved (every way editors save), and the mouse wheel typed as arrow keys. Everything
// here runs without a display. (Bad files at the window's doors are in sheet_doors_test, with the
// other programs that take a sheet.)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "authoring/sheet_reader.h"
#include "emu/clock.h"
#include "emu/keyboard.h"
#include "frontends/window/window_sheet.h"
#include "host/keys/wheel_keys.h"
#include "tests/support/scratch.h"
#include "tests/support/zip_maker.h"

namespace {

using rowscan::SheetSource;
using rowscan::SheetWatch;
using sheet_reader::Encoding;

constexpr int64_t T0 = 1'000'000'000;
constexpr int64_t SETTLED = T0 + SheetWatch::SETTLE_NS;
// Where a run stood, for the saves that take it up again.
constexpr emu::ViewerPlace PLACE{80 * 40, 5};

std::vector<uint8_t> buffer_of(const std::string& text)
{
    return sheet_reader::sheet_buffer(sheet_reader::read_sheet(text).text);
}

// Written in place: truncated, written, closed.
void write_file(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Written under another name in the same directory and renamed over it.
void rename_over(const std::string& path, const std::string& text)
{
    write_file(path + ".new", text);
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
}

}  // namespace

namespace emu {
void PrintTo(const ViewerPlace& place, std::ostream* os)
{
    *os << "{" << place.top_line << ", " << static_cast<int>(place.hcount) << "}";
}
}  // namespace emu

namespace {

class SheetFiles : public rowscan::test_support::ScratchDir {
protected:
    std::string path(const std::string& name) const { return in_dir(name); }

    void write(const std::string& name, const std::string& text) const
    {
        write_file(path(name), text);
    }
    void save_by_rename(const std::string& name, const std::string& text) const
    {
        rename_over(path(name), text);
    }

    SheetSource source(Encoding encoding = Encoding::automatic, bool ice = false)
    {
        sheet_reader::ReadOptions read;
        read.encoding = encoding;
        read.ice = ice;
        return SheetSource(read, [this](const std::string& text, SheetSource::Told told) {
            reports_.push_back(text);
            told_.push_back(told);
        });
    }

    std::vector<std::string> reports_;
    std::vector<SheetSource::Told> told_;
};

const std::string SHEET_A = "first version\nof the sheet\n";
const std::string SHEET_B = "second version\nof the sheet, one row longer\nthan before\n";

// --- saves ----------------------------------------------------------------------------------

struct SaveCase {
    const char* name;
    // Saves `text` to sheet.txt in the directory `dir`.
    std::function<void(const std::string& dir, const std::string& text)> save;
    // Whether the save is only seen once the file has been left alone for a moment.
    bool needs_settling;
};

const SaveCase SAVE_CASES[] = {
    {"in_place",
     [](const std::string& dir, const std::string& t) { write_file(dir + "/sheet.txt", t); },
     false},
    {"renamed_over",
     [](const std::string& dir, const std::string& t) { rename_over(dir + "/sheet.txt", t); },
     false},
    // vim's way without backupcopy: the old file moved aside, a new one written under the name.
    {"old_moved_aside_new_written",
     [](const std::string& dir, const std::string& t) {
         ASSERT_EQ(std::rename((dir + "/sheet.txt").c_str(), (dir + "/sheet.txt~").c_str()), 0);
         write_file(dir + "/sheet.txt", t);
     },
     false},
    // Through a symbolic link, into a file that lives elsewhere.
    {"link_target_written_in_place",
     [](const std::string& dir, const std::string& t) {
         write_file(dir + "/elsewhere/real.txt", t);
     },
     false},
    {"link_target_renamed_over",
     [](const std::string& dir, const std::string& t) {
         rename_over(dir + "/elsewhere/real.txt", t);
     },
     true},
};

class SaveStyles : public SheetFiles, public ::testing::WithParamInterface<int> {};

TEST_P(SaveStyles, EachSaveRestartsAtTheSamePlaceOnTheNewSheet)
{
    const SaveCase& c = SAVE_CASES[GetParam()];
    SCOPED_TRACE(c.name);
    const bool through_link = std::string(c.name).rfind("link_", 0) == 0;
    if (through_link) {
        ASSERT_EQ(mkdir(path("elsewhere").c_str(), 0755), 0);
        write("elsewhere/real.txt", SHEET_A);
        ASSERT_EQ(symlink(path("elsewhere/real.txt").c_str(), path("sheet.txt").c_str()), 0);
    } else {
        write("sheet.txt", SHEET_A);
    }
    SheetSource sheets = source();
    ASSERT_TRUE(sheets.open(path("sheet.txt"), true));
    ASSERT_NE(sheets.buffer(), nullptr);
    EXPECT_EQ(*sheets.buffer(), buffer_of(SHEET_A));
    EXPECT_FALSE(sheets.poll(T0)) << "nothing was saved yet";

    for (const std::string& text : {SHEET_B, SHEET_A}) {
        c.save(dir.string(), text);
        SheetSource::Update update = sheets.poll(T0);
        if (c.needs_settling) {
            EXPECT_FALSE(update.restart) << "read before the save had settled";
            update = sheets.poll(SETTLED);
        }
        EXPECT_TRUE(update.restart);
        EXPECT_FALSE(update.title_changed);
        ASSERT_TRUE(sheets.restart_pending());
        EXPECT_EQ(sheets.begin_next_run({PLACE, PLACE}), PLACE)
            << "a save of the same file keeps the place";
        EXPECT_EQ(*sheets.buffer(), buffer_of(text));
        EXPECT_FALSE(sheets.poll(SETTLED + SheetWatch::SETTLE_NS)) << "one save, one restart";
    }
    EXPECT_TRUE(reports_.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, SaveStyles,
                         ::testing::Range(0, static_cast<int>(std::size(SAVE_CASES))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(SAVE_CASES[info.param].name);
                         });

TEST_F(SheetFiles, OtherFilesInTheDirectoryAndUnchangedSavesAreLeftAlone)
{
    write("sheet.txt", SHEET_A);
    SheetSource sheets = source();
    ASSERT_TRUE(sheets.open(path("sheet.txt"), true));
    write("other.txt", SHEET_B);
    save_by_rename("notes.txt", SHEET_B);
    ASSERT_EQ(std::rename(path("other.txt").c_str(), path("sheet.txt.bak").c_str()), 0);
    EXPECT_FALSE(sheets.poll(T0));
    EXPECT_FALSE(sheets.poll(SETTLED));
    // Saved again as it was: nothing to restart.
    write("sheet.txt", SHEET_A);
    EXPECT_FALSE(sheets.poll(T0));
    EXPECT_FALSE(sheets.restart_pending());
    EXPECT_TRUE(reports_.empty());
}

TEST_F(SheetFiles, ABadSaveKeepsTheLastGoodSheetAndSaysItsErrorsOnce)
{
    write("sheet.txt", SHEET_A);
    SheetSource sheets = source();
    ASSERT_TRUE(sheets.open(path("sheet.txt"), true));
    EXPECT_EQ(sheets.title(), "rowscan - sheet.txt");

    // A save that puts a device in its place: a link to /dev/null renamed over it.
    const auto save_a_device = [&] {
        std::remove(path("sheet.new").c_str());
        ASSERT_EQ(::symlink("/dev/null", path("sheet.new").c_str()), 0);
        ASSERT_EQ(std::rename(path("sheet.new").c_str(), path("sheet.txt").c_str()), 0);
    };
    save_a_device();
    SheetSource::Update update = sheets.poll(T0);
    EXPECT_FALSE(update.restart);
    EXPECT_TRUE(update.title_changed);
    EXPECT_NE(sheets.title().find("has errors"), std::string::npos) << sheets.title();
    EXPECT_EQ(*sheets.buffer(), buffer_of(SHEET_A));
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(told_[0], SheetSource::Told::save_errors);
    EXPECT_NE(
        reports_[0].find(path("sheet.txt") + ": error: cannot read: a device, not a sheet file"),
        std::string::npos)
        << reports_[0];

    // The same broken file saved again (or touched) says nothing new.
    save_a_device();
    update = sheets.poll(T0);
    EXPECT_FALSE(update);
    EXPECT_EQ(reports_.size(), 1u);

    // Broken another way, a FIFO in its place: said again, still the old sheet on screen.
    ASSERT_EQ(std::remove(path("sheet.txt").c_str()), 0);
    ASSERT_EQ(::mkfifo(path("sheet.txt").c_str(), 0600), 0);
    sheets.poll(T0);
    EXPECT_FALSE(sheets.poll(SETTLED).restart);
    ASSERT_EQ(reports_.size(), 2u);
    EXPECT_NE(reports_[1].find(": error: cannot read: a FIFO, not a sheet file"), std::string::npos)
        << reports_[1];
    EXPECT_FALSE(sheets.restart_pending());

    // Mended: the title says so, and the new sheet runs where the old one was.
    ASSERT_EQ(std::remove(path("sheet.txt").c_str()), 0);
    write("sheet.txt", SHEET_B);
    update = sheets.poll(T0);
    EXPECT_TRUE(update.restart);
    EXPECT_TRUE(update.title_changed);
    EXPECT_EQ(sheets.title(), "rowscan - sheet.txt");
    EXPECT_EQ(sheets.begin_next_run({PLACE, PLACE}), PLACE);
    EXPECT_EQ(*sheets.buffer(), buffer_of(SHEET_B));

    // Broken, then put back as it was on screen: only the title changes.
    save_a_device();
    sheets.poll(T0);
    ASSERT_EQ(std::remove(path("sheet.txt").c_str()), 0);
    write("sheet.txt", SHEET_B);
    update = sheets.poll(T0);
    EXPECT_FALSE(update.restart);
    EXPECT_TRUE(update.title_changed);
    EXPECT_EQ(reports_.size(), 3u);
}

// A save that rowscan shows otherwise than written is shown; its warnings are said once, as the
// same save again says nothing new, and the title counts them.
TEST_F(SheetFiles, AWarnedSaveIsShownAndItsWarningsSaidOnce)
{
    write("sheet.txt", SHEET_A);
    SheetSource sheets = source();
    ASSERT_TRUE(sheets.open(path("sheet.txt"), true));

    const std::string wide = "fine\n" + std::string(85, 'x') + "\n";
    write("sheet.txt", wide);
    SheetSource::Update update = sheets.poll(T0);
    EXPECT_TRUE(update.restart);
    EXPECT_TRUE(update.title_changed);
    EXPECT_EQ(sheets.title(), "rowscan - sheet.txt (1 warning; F1 tells more)");
    EXPECT_EQ(sheets.begin_next_run({PLACE, PLACE}), PLACE);
    EXPECT_EQ(*sheets.buffer(), buffer_of(wide));
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(told_[0], SheetSource::Told::warnings);
    EXPECT_EQ(reports_[0], path("sheet.txt") +
                               ":2:81: warning: row is 85 columns long; columns 81-85 go on in "
                               "the next row\n");

    write("sheet.txt", wide);
    EXPECT_FALSE(sheets.poll(T0));
    EXPECT_EQ(reports_.size(), 1u);

    write("sheet.txt", wide + "\xE2\x82\xAC\n");
    update = sheets.poll(T0);
    EXPECT_TRUE(update.restart);
    EXPECT_EQ(sheets.title(), "rowscan - sheet.txt (2 warnings; F1 tells more)");
    ASSERT_EQ(reports_.size(), 2u);
    EXPECT_NE(reports_[1].find(":3:1: warning: character U+20AC"), std::string::npos);

    // Clean again: nothing to say, and the title says nothing of warnings.
    write("sheet.txt", SHEET_B);
    update = sheets.poll(T0);
    EXPECT_TRUE(update.title_changed);
    EXPECT_EQ(sheets.title(), "rowscan - sheet.txt");
    EXPECT_EQ(reports_.size(), 2u);
}

// A file opened or dropped that cannot be shown is told as errors (the window boxes those when
// nobody reads stderr); a save that cannot be read is told as a save's, which the title shows.
TEST_F(SheetFiles, WhatIsToldOfEachDoor)
{
    write("sheet.txt", SHEET_A);
    write("warned.txt", "price \xE2\x82\xAC\n");
    SheetSource sheets = source();
    EXPECT_FALSE(sheets.open(path("missing.txt"), false));
    ASSERT_TRUE(sheets.open(path("warned.txt"), false));
    // A folder with no sheet file in it.
    ASSERT_EQ(mkdir(path("empty").c_str(), 0700), 0);
    EXPECT_FALSE(sheets.open_dropped(path("empty")));
    EXPECT_TRUE(sheets.open_dropped(path("warned.txt")).restart);
    const std::vector<SheetSource::Told> expected = {
        SheetSource::Told::errors, SheetSource::Told::warnings, SheetSource::Told::errors,
        SheetSource::Told::warnings};
    EXPECT_EQ(told_, expected);
    ASSERT_EQ(reports_.size(), 4u);
    EXPECT_NE(reports_[2].find("empty: error: no sheet files in it"), std::string::npos)
        << reports_[2];
}

TEST_F(SheetFiles, ARemovedFileIsAnErrorOnceItStaysAwayAndComesBackWhenWritten)
{
    write("sheet.txt", SHEET_A);
    SheetSource sheets = source();
    ASSERT_TRUE(sheets.open(path("sheet.txt"), true));
    ASSERT_EQ(unlink(path("sheet.txt").c_str()), 0);
    EXPECT_FALSE(sheets.poll(T0)) << "an editor may be about to write it again";
    EXPECT_TRUE(reports_.empty());
    EXPECT_TRUE(sheets.poll(SETTLED).title_changed);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_NE(reports_[0].find("cannot read: No such file or directory"), std::string::npos)
        << reports_[0];
    EXPECT_EQ(*sheets.buffer(), buffer_of(SHEET_A));

    write("sheet.txt", SHEET_B);
    const SheetSource::Update update = sheets.poll(SETTLED + 1);
    EXPECT_TRUE(update.restart);
    EXPECT_TRUE(update.title_changed);
}

TEST_F(SheetFiles, ADroppedFileStartsAtItsTopAndTheWatchMovesToIt)
{
    write("sheet.txt", SHEET_A);
    write("dropped.txt", SHEET_B);
    SheetSource sheets = source();
    ASSERT_TRUE(sheets.open(path("sheet.txt"), true));

    SheetSource::Update update = sheets.open_dropped(path("dropped.txt"));
    EXPECT_TRUE(update.restart);
    EXPECT_TRUE(update.title_changed);
    EXPECT_EQ(sheets.title(), "rowscan - dropped.txt");
    // Saved before the restart came round: still a new file, still from its top.
    write("dropped.txt", SHEET_A + "more\n");
    EXPECT_TRUE(sheets.poll(T0).restart);
    EXPECT_EQ(sheets.begin_next_run({PLACE, PLACE}), std::nullopt);
    EXPECT_EQ(*sheets.buffer(), buffer_of(SHEET_A + "more\n"));

    write("sheet.txt", SHEET_B);
    EXPECT_FALSE(sheets.poll(T0)) << "the first file is no longer watched";
    write("dropped.txt", SHEET_B);
    EXPECT_TRUE(sheets.poll(T0).restart);
    EXPECT_EQ(sheets.begin_next_run({PLACE, PLACE}), PLACE);
    EXPECT_TRUE(reports_.empty());
}

TEST_F(SheetFiles, WithoutWatchingADroppedFileIsReadOnce)
{
    write("dropped.txt", SHEET_B);
    SheetSource sheets = source();
    EXPECT_EQ(sheets.buffer(), nullptr) << "the built-in sheet";
    EXPECT_EQ(sheets.title(), "rowscan");
    EXPECT_TRUE(sheets.open_dropped(path("dropped.txt")).restart);
    EXPECT_EQ(sheets.begin_next_run({PLACE, PLACE}), std::nullopt);
    EXPECT_EQ(*sheets.buffer(), buffer_of(SHEET_B));
    EXPECT_FALSE(sheets.watching());
    write("dropped.txt", SHEET_A);
    EXPECT_FALSE(sheets.poll(SETTLED));
}

// --- a save in two steps --------------------------------------------------------------------

// A save that empties the file and writes it a moment later (a shell's `> file`, a slow editor)
// is read twice: short, then whole. The run of the short sheet puts the view at that sheet's stop;
// unless someone moves it there, the whole sheet opens at the place asked for before the save.
struct TwoStepCase {
    const char* name;
    int rows_in_between;  // what the file holds between the two steps
    // Where the run of the short sheet was put, and where it left the view.
    emu::ViewerPlace began_at, left_at;
    bool moved;  // the next run starts at left_at, not at the place asked for before
};

const emu::ViewerPlace ASKED{80 * 60, 7};

const TwoStepCase TWO_STEP_CASES[] = {
    {"emptied_left_alone", 0, {0, 0}, {0, 0}, false},
    {"part_written_left_alone_at_its_stop", 30, {80 * 6, 0}, {80 * 6, 0}, false},
    {"part_written_moved_up_there", 30, {80 * 6, 0}, {80 * 2, 3}, true},
    {"part_written_moved_and_back", 30, {80 * 6, 0}, {80 * 6, 0}, false},
};

std::string rows(int count)
{
    std::string text;
    for (int row = 0; row < count; ++row) text += "row " + std::to_string(row) + "\n";
    return text;
}

class TwoStepSaves : public SheetFiles, public ::testing::WithParamInterface<int> {};

TEST_P(TwoStepSaves, TheWholeSheetOpensAtThePlaceAskedForBeforeTheSave)
{
    const TwoStepCase& c = TWO_STEP_CASES[GetParam()];
    const std::string sheet = rows(100);
    write("sheet.txt", sheet);
    SheetSource sheets = source();
    ASSERT_TRUE(sheets.open(path("sheet.txt"), true));

    for (int save = 0; save < 2; ++save) {
        SCOPED_TRACE(save == 0 ? "the first save" : "a second save like it");
        const int fd = ::open(path("sheet.txt").c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        const std::string part = sheet.substr(0, rows(c.rows_in_between).size());
        ASSERT_EQ(::write(fd, part.data(), part.size()), static_cast<ssize_t>(part.size()));
        EXPECT_FALSE(sheets.poll(T0)) << "read before the file was left alone";
        ASSERT_TRUE(sheets.poll(SETTLED).restart);
        // The run on the whole sheet ends where it was moved to, or put at, ASKED; the short
        // sheet's begins there.
        const emu::ViewerPlace began_at = save == 0 ? emu::ViewerPlace{0, 0} : ASKED;
        EXPECT_EQ(sheets.begin_next_run({began_at, ASKED}), ASKED);
        EXPECT_EQ(*sheets.buffer(), buffer_of(part));

        const std::string rest = sheet.substr(part.size());
        ASSERT_EQ(::write(fd, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
        ASSERT_EQ(::close(fd), 0);
        ASSERT_TRUE(sheets.poll(SETTLED).restart);
        const std::optional<emu::ViewerPlace> next = sheets.begin_next_run({c.began_at, c.left_at});
        EXPECT_EQ(next, c.moved ? c.left_at : ASKED);
        EXPECT_EQ(*sheets.buffer(), buffer_of(sheet));
        if (c.moved) break;
    }
    EXPECT_TRUE(reports_.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, TwoStepSaves,
                         ::testing::Range(0, static_cast<int>(std::size(TWO_STEP_CASES))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(TWO_STEP_CASES[info.param].name);
                         });

// --- the watch outlives what happens to the name and its folder --------------------------------

std::string run_shell_line(const std::string& line)
{
    return std::system(line.c_str()) == 0 ? "" : "failed: " + line;
}

// Something done to the sheet's name or its folder, a step at a time, with the window polling
// meanwhile; then the sheet is a plain file again, and each way of saving it must be seen at once.
struct Upheaval {
    const char* name;
    struct Step {
        const char* shell;  // run in the scratch folder; the sheet is outer/box/sheet.txt
        const char* title;  // the title once the step has settled
    };
    std::vector<Step> steps;
};

const char* const TITLE = "rowscan - sheet.txt";
const char* const TITLE_WAITING = "rowscan - sheet.txt (its folder is gone; waiting for it)";
const char* const TITLE_ERRORS = "rowscan - sheet.txt (has errors; showing its last good version)";

const Upheaval UPHEAVALS[] = {
    {"folder_removed_and_made_again",
     {{"rm -rf outer/box", TITLE_WAITING},
      {"mkdir outer/box && cp b.txt outer/box/sheet.txt", TITLE}}},
    {"folder_and_its_parent_removed_and_made_again_one_by_one",
     {{"rm -rf outer", TITLE_WAITING},
      {"mkdir outer", TITLE_WAITING},
      {"mkdir outer/box", TITLE_ERRORS},
      {"cp b.txt outer/box/sheet.txt", TITLE}}},
    {"folder_and_its_parent_made_again_at_once",
     {{"rm -rf outer", TITLE_WAITING},
      {"mkdir -p outer/box && cp b.txt outer/box/sheet.txt", TITLE}}},
    {"folder_moved_away_and_another_made",
     {{"mv outer/box outer/old", TITLE_WAITING},
      {"cp b.txt outer/old/sheet.txt", TITLE_WAITING},
      {"mkdir outer/box && cp b.txt outer/box/sheet.txt", TITLE}}},
    {"name_a_link_to_its_own_folder_then_a_file_again",
     {{"rm outer/box/sheet.txt && ln -s . outer/box/sheet.txt", TITLE_ERRORS},
      {"rm outer/box/sheet.txt && cp b.txt outer/box/sheet.txt", TITLE}}},
    {"name_a_link_to_its_folder_renamed_over_then_a_file_renamed_over",
     {{"ln -s . link && mv link outer/box/sheet.txt", TITLE_ERRORS},
      {"cp b.txt new && mv -T new outer/box/sheet.txt", TITLE}}},
};

class Upheavals : public SheetFiles, public ::testing::WithParamInterface<int> {};

TEST_P(Upheavals, TheWatchGoesOnAndTheTitleSaysWhileTheFolderIsGone)
{
    const Upheaval& c = UPHEAVALS[GetParam()];
    ASSERT_EQ(mkdir(path("outer").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("outer/box").c_str(), 0755), 0);
    const std::string sheet = path("outer/box/sheet.txt");
    write("outer/box/sheet.txt", SHEET_A);
    write("b.txt", SHEET_B);
    SheetSource sheets = source();
    ASSERT_TRUE(sheets.open(sheet, true));
    EXPECT_EQ(sheets.title(), TITLE);

    int64_t now = T0;
    bool restarted = false;
    for (const Upheaval::Step& step : c.steps) {
        SCOPED_TRACE(step.shell);
        ASSERT_EQ(run_shell_line("cd " + rowscan::test_support::quoted(dir.string()) + " && " +
                                 step.shell),
                  "");
        // Polled at once and again once it has settled, as the window polls all the time.
        for (int poll = 0; poll < 2; ++poll, now += SheetWatch::SETTLE_NS) {
            restarted |= sheets.poll(now).restart;
        }
        EXPECT_EQ(sheets.title(), step.title);
    }
    EXPECT_TRUE(restarted) << "the sheet made again was never read";
    ASSERT_TRUE(sheets.restart_pending());
    sheets.begin_next_run({PLACE, PLACE});
    EXPECT_EQ(*sheets.buffer(), buffer_of(SHEET_B));

    // Seen at once, with nothing left to settle.
    now += SheetWatch::SETTLE_NS;
    EXPECT_FALSE(sheets.poll(now)) << "a change with no save after the upheaval";
    for (const SaveCase& save : {SAVE_CASES[1], SAVE_CASES[0]}) {
        SCOPED_TRACE(save.name);
        const std::string text = SHEET_A + save.name + "\n";
        save.save(path("outer/box"), text);
        EXPECT_TRUE(sheets.poll(now).restart);
        ASSERT_TRUE(sheets.restart_pending());
        sheets.begin_next_run({PLACE, PLACE});
        EXPECT_EQ(*sheets.buffer(), buffer_of(text));
    }
    EXPECT_EQ(sheets.title(), TITLE);
}

INSTANTIATE_TEST_SUITE_P(Table, Upheavals,
                         ::testing::Range(0, static_cast<int>(std::size(UPHEAVALS))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(UPHEAVALS[info.param].name);
                         });

TEST(WindowTitle, NamesTheFileByItsLastPartInUtf8)
{
    using rowscan::FileState;
    EXPECT_EQ(rowscan::window_title(std::nullopt, FileState::good), "rowscan");
    EXPECT_EQ(rowscan::window_title("/home/me/notes/sheet.txt", FileState::good),
              "rowscan - sheet.txt");
    EXPECT_EQ(rowscan::window_title("släpp.txt", FileState::good), "rowscan - släpp.txt");
    // A name in Latin-1 bytes: each stray byte shows as U+FFFD.
    EXPECT_EQ(rowscan::window_title("sl\xE4pp.txt", FileState::good),
              "rowscan - sl\xEF\xBF\xBDpp.txt");
    EXPECT_EQ(rowscan::window_title("\xC0\xAF.txt", FileState::good),
              "rowscan - \xEF\xBF\xBD\xEF\xBF\xBD.txt");
    EXPECT_EQ(rowscan::window_title("a.txt", FileState::has_errors),
              "rowscan - a.txt (has errors; showing its last good version)");
    EXPECT_EQ(rowscan::window_title("a.txt", FileState::waiting_for_folder),
              "rowscan - a.txt (its folder is gone; waiting for it)");
    EXPECT_EQ(rowscan::window_title("a.nfo", FileState::good, {}, 1),
              "rowscan - a.nfo (1 warning; F1 tells more)");
    EXPECT_EQ(rowscan::window_title("a.nfo", FileState::good, {}, 23),
              "rowscan - a.nfo (23 warnings; F1 tells more)");
    // The errors of the file now on disk are what the title speaks of then.
    EXPECT_EQ(rowscan::window_title("a.nfo", FileState::has_errors, {}, 3),
              "rowscan - a.nfo (has errors; showing its last good version)");
    EXPECT_EQ(rowscan::window_title("-", FileState::good), "rowscan - standard input");
    EXPECT_EQ(rowscan::window_title("a.nfo", FileState::good, "Art by Me / Crew"),
              "Art by Me / Crew \u2014 rowscan");
    EXPECT_EQ(rowscan::window_title("a.nfo", FileState::has_errors, "Art"),
              "Art \u2014 rowscan (has errors; showing its last good version)");
    EXPECT_EQ(rowscan::window_title("a.nfo", FileState::good, "Art", 2),
              "Art \u2014 rowscan (2 warnings; F1 tells more)");
    // An encoding auto chose that is neither UTF-8 nor CP437 is said too.
    EXPECT_EQ(rowscan::window_title("menu.txt", FileState::good, {}, 0, "Windows-1252"),
              "rowscan - menu.txt (read as Windows-1252; F1 tells more)");
    EXPECT_EQ(rowscan::window_title("menu.txt", FileState::good, {}, 3, "KOI8-R"),
              "rowscan - menu.txt (read as KOI8-R, 3 warnings; F1 tells more)");
}

// The title says what auto chose where it matters: a Windows-1252 file, not a CP437 one.
TEST_F(SheetFiles, TheTitleSaysTheEncodingChosen)
{
    write("menu.txt", "Caf\xE9 cr\xE8me\n");
    write("art.txt", "\xDB\xDB\xDC\xDC \xB0\xB1\xB2\n");
    SheetSource menu = source();
    ASSERT_TRUE(menu.open(path("menu.txt"), false));
    EXPECT_EQ(menu.title(), "rowscan - menu.txt (read as Windows-1252; F1 tells more)");
    SheetSource art = source();
    ASSERT_TRUE(art.open(path("art.txt"), false));
    EXPECT_EQ(art.title(), "rowscan - art.txt");
}

// The errors of a file that cannot be shown go to a box when nobody reads stderr on a terminal;
// on one, stderr is where they are read.
TEST(MessageBox, OnlyWhenStderrIsNoTerminal)
{
    EXPECT_TRUE(rowscan::errors_want_a_box(false));
    EXPECT_FALSE(rowscan::errors_want_a_box(true));
}

// A text with a DOS end-of-file mark and a SAUCE record behind it naming title, author, group.
std::string with_sauce(const std::string& text, const std::string& title)
{
    std::string record = "SAUCE00";
    const auto field = [&record](const std::string& value, std::size_t size) {
        record += value + std::string(size - value.size(), ' ');
    };
    field(title, 35);
    field("Me", 20);
    field("", 20);
    field("20240101", 8);
    record += std::string(128 - record.size(), '\0');
    return text + "\x1A" + record;
}

TEST_F(SheetFiles, TheTitleFollowsTheSauceRecordOfTheFileShown)
{
    write("art.nfo", with_sauce(SHEET_A, "Old Art"));
    SheetSource sheets({}, [](const std::string&, SheetSource::Told) {});
    ASSERT_TRUE(sheets.open(path("art.nfo"), true));
    EXPECT_EQ(*sheets.buffer(), buffer_of(SHEET_A));
    EXPECT_EQ(sheets.title(), "Old Art by Me \u2014 rowscan");
    // Only the record changed: the same sheet, a new title.
    write("art.nfo", with_sauce(SHEET_A, "New Art"));
    const SheetSource::Update saved = sheets.poll(SETTLED);
    EXPECT_TRUE(saved.title_changed);
    EXPECT_FALSE(saved.restart);
    EXPECT_EQ(sheets.title(), "New Art by Me \u2014 rowscan");
    write("plain.txt", SHEET_B);
    EXPECT_TRUE(sheets.open_dropped(path("plain.txt")).title_changed);
    EXPECT_EQ(sheets.title(), "rowscan - plain.txt");
}

// --- folders and packs ------------------------------------------------------------------------

// A zip's sheets in turn by name, round from the last to the first and back, each from its top;
// one that cannot be shown is told, skipped and left out of the count; a file dropped ends it.
TEST_F(SheetFiles, APackShowsItsSheetsInTurnAndTheTitleSaysWhich)
{
    using rowscan::test_support::ZipMember;
    const std::vector<ZipMember> members = {{"b.nfo", SHEET_B},
                                            {"a.nfo", with_sauce(SHEET_A, "Art")},
                                            {"bomb.ans", "", 8u << 20},
                                            {"c.txt", "third\n"},
                                            {"tool.exe", "MZ"}};
    rowscan::test_support::spit(dir / "p.zip", rowscan::test_support::make_zip(members));
    SheetSource sheets = source();
    ASSERT_TRUE(sheets.open(path("p.zip"), false));
    EXPECT_TRUE(sheets.stepping());
    EXPECT_FALSE(sheets.file_path());
    EXPECT_EQ(sheets.title(), "1 of 4 \u2014 p.zip \u2014 Art by Me");
    EXPECT_EQ(*sheets.buffer(), buffer_of(SHEET_A));
    const auto step = [&](int direction) {
        const SheetSource::Update update = sheets.step(direction);
        EXPECT_TRUE(update.restart);
        EXPECT_TRUE(update.title_changed);
        EXPECT_EQ(sheets.begin_next_run({PLACE, PLACE}), std::nullopt) << "from its top";
    };
    step(1);
    EXPECT_EQ(sheets.title(), "2 of 4 \u2014 p.zip \u2014 b.nfo");
    EXPECT_EQ(*sheets.buffer(), buffer_of(SHEET_B));
    EXPECT_TRUE(reports_.empty());
    step(1);
    EXPECT_EQ(sheets.title(), "3 of 3 \u2014 p.zip \u2014 c.txt");
    EXPECT_EQ(*sheets.buffer(), buffer_of("third\n"));
    ASSERT_EQ(reports_.size(), 2u);
    EXPECT_EQ(reports_[0], path("p.zip") +
                               "(bomb.ans): error: larger than 4194304 bytes, far more than any "
                               "sheet the viewer can hold\n");
    EXPECT_EQ(reports_[1], path("p.zip") + "(bomb.ans): note: skipped\n");
    step(1);
    EXPECT_EQ(sheets.title(), "1 of 3 \u2014 p.zip \u2014 Art by Me");
    step(-1);
    EXPECT_EQ(sheets.title(), "3 of 3 \u2014 p.zip \u2014 c.txt");
    step(-1);
    EXPECT_EQ(sheets.title(), "2 of 3 \u2014 p.zip \u2014 b.nfo");
    EXPECT_EQ(reports_.size(), 2u) << "a member skipped is told once";

    write("plain.txt", SHEET_A);
    EXPECT_TRUE(sheets.open_dropped(path("plain.txt")).restart);
    EXPECT_FALSE(sheets.stepping());
    EXPECT_EQ(sheets.title(), "rowscan - plain.txt");
    EXPECT_FALSE(sheets.step(1));
}

// A zip's member is told its format by its name, as a file is by its path: Avatar art has no
// mark of its own.
TEST_F(SheetFiles, APacksArtIsReadByItsMembersName)
{
    rowscan::test_support::spit(dir / "p.zip", rowscan::test_support::make_zip({{"art.avt",
                                                                                 "\x16\x01\x1F"
                                                                                 "Avatar"}}));
    SheetSource sheets = source();
    ASSERT_TRUE(sheets.open(path("p.zip"), false));
    ASSERT_TRUE(sheets.colour()) << "read as plain text";
    EXPECT_EQ(sheets.colour()->attributes[0], 0x1F);
    EXPECT_EQ((*sheets.buffer())[0], 'A');
}

// A folder's sheets are files: watched in turn as each is shown, and saves of it seen.
TEST_F(SheetFiles, AFoldersSheetsAreFilesWatchedInTurn)
{
    ASSERT_EQ(mkdir(path("month").c_str(), 0700), 0);
    write("month/b.txt", SHEET_B);
    write("month/a.txt", SHEET_A);
    write("month/notes.doc", "not a sheet");
    SheetSource sheets = source();
    ASSERT_TRUE(sheets.open(path("month"), true));
    EXPECT_EQ(sheets.title(), "1 of 2 \u2014 month \u2014 a.txt");
    EXPECT_EQ(sheets.file_path(), path("month/a.txt"));
    rename_over(path("month/a.txt"), SHEET_B);
    EXPECT_TRUE(sheets.poll(T0).restart);
    sheets.begin_next_run({PLACE, PLACE});
    EXPECT_EQ(*sheets.buffer(), buffer_of(SHEET_B));
    EXPECT_TRUE(sheets.step(1).restart);
    sheets.begin_next_run({PLACE, PLACE});
    EXPECT_EQ(sheets.title(), "2 of 2 \u2014 month \u2014 b.txt");
    rename_over(path("month/b.txt"), SHEET_A);
    EXPECT_TRUE(sheets.poll(T0).restart) << "the watch moved to the sheet shown";
    sheets.begin_next_run({PLACE, PLACE});
    EXPECT_EQ(*sheets.buffer(), buffer_of(SHEET_A));
    // A pack dropped on the window takes the folder's place.
    rowscan::test_support::spit(dir / "d.zip",
                                rowscan::test_support::make_zip({{"only.nfo", SHEET_B}}));
    EXPECT_TRUE(sheets.open_dropped(path("d.zip")).restart);
    EXPECT_EQ(sheets.title(), "1 of 1 \u2014 d.zip \u2014 only.nfo");
    EXPECT_FALSE(sheets.watching());
}

// A pack none of whose sheets can be shown is an error, as a file that cannot be.
TEST_F(SheetFiles, APackWithNothingToShowIsAnError)
{
    rowscan::test_support::spit(dir / "bad.zip",
                                rowscan::test_support::make_zip({{"huge.nfo", "", 5u << 20}}));
    SheetSource sheets = source();
    EXPECT_FALSE(sheets.open(path("bad.zip"), false));
    ASSERT_FALSE(told_.empty());
    EXPECT_EQ(told_.back(), SheetSource::Told::errors);
    EXPECT_EQ(reports_.back(), path("bad.zip") + ": error: none of its sheet files can be shown\n");
}

// --ice holds for every ANSI file the window reads: the one it opens, saves of it, dropped ones.
TEST_F(SheetFiles, IceColoursHoldForEveryAnsiFileRead)
{
    // SGR 5 on a red background: blink, or with iCE the bright red background.
    const std::string art = "\x1B[5;41mX\x1B[0m\r\n";
    for (const bool ice : {false, true}) {
        SCOPED_TRACE(ice ? "--ice" : "without --ice");
        write("art.ans", art);
        write("other.ans", "\x1B[44mY\r\n");
        SheetSource sheets = source(Encoding::automatic, ice);
        ASSERT_TRUE(sheets.open(path("art.ans"), true));
        ASSERT_TRUE(sheets.colour());
        EXPECT_EQ(sheets.colour()->ice, ice);
        EXPECT_EQ(sheets.colour()->attributes[0], 0xC7);  // bit 7 set, red (4) behind grey (7)
        write("art.ans", art + "Z\r\n");
        SheetSource::Update saved = sheets.poll(T0);
        if (!saved.restart) saved = sheets.poll(SETTLED);
        ASSERT_TRUE(saved.restart);
        sheets.begin_next_run({});
        EXPECT_EQ(sheets.colour()->ice, ice);
        ASSERT_TRUE(sheets.open_dropped(path("other.ans")).restart);
        sheets.begin_next_run({});
        EXPECT_EQ(sheets.colour()->ice, ice);
    }
}

// --- the wheel --------------------------------------------------------------------------------

constexpr emu::KeyCode GREY_UP = emu::EXTENDED_KEY | 0x48;
constexpr emu::KeyCode GREY_DOWN = emu::EXTENDED_KEY | 0x50;

// Everything the keyboard sends, the controller taking each byte as soon as it is there.
std::vector<uint8_t> drain(emu::Keyboard& keyboard, emu::VirtualClock& clock)
{
    std::vector<uint8_t> bytes;
    for (;;) {
        const std::optional<emu::Nanoseconds> next = keyboard.next_byte_time();
        if (!next) return bytes;
        clock.wait_until(*next);
        const std::optional<uint8_t> byte = keyboard.byte_ready(clock.now_ns());
        if (!byte) continue;
        bytes.push_back(*byte);
        keyboard.take_byte();
    }
}

// The keys the wheel holds, and for how long: the wheel typing every millisecond, the
// controller taking every byte as it comes.
struct Press {
    uint8_t make;  // the make code's last byte
    emu::Nanoseconds held_ns;
    bool operator==(const Press& o) const { return make == o.make && held_ns == o.held_ns; }
};

std::vector<Press> presses(rowscan::WheelKeys& wheel, const std::vector<double>& turns)
{
    emu::VirtualClock clock;
    emu::Keyboard keyboard(clock);
    for (const double turn : turns) wheel.turn(turn);
    std::vector<Press> out;
    emu::Nanoseconds down_since = -1;  // typematic repeats come while it is down
    for (int ms = 0; ms < 10'000; ++ms) {
        wheel.type_into(keyboard, clock.now_ns());
        if (const std::optional<uint8_t> byte = keyboard.byte_ready(clock.now_ns())) {
            keyboard.take_byte();
            if (*byte == 0xE0) continue;
            if (*byte < 0x80 && down_since < 0) {
                down_since = clock.now_ns();
                out.push_back({*byte, 0});
            } else if (*byte >= 0x80) {
                out.back().held_ns = clock.now_ns() - down_since;
                down_since = -1;
            }
        }
        clock.wait_until(clock.now_ns() + 1'000'000);
    }
    EXPECT_EQ(keyboard.keys_down(), 0u);
    EXPECT_EQ(keyboard.bytes_dropped(), 0u);
    return out;
}

TEST(WheelKeys, EachNotchHoldsTheArrowForARowOfScanlines)
{
    using rowscan::WheelKeys;
    constexpr int ROW = WheelKeys::SCANLINES_PER_NOTCH;
    // Held to the whole millisecond the wheel next types in.
    const auto held = [](int scanlines) {
        const emu::Nanoseconds ns = WheelKeys::hold_frames(scanlines) * WheelKeys::FRAME_NS;
        return (ns + 999'999) / 1'000'000 * 1'000'000;
    };
    struct Case {
        const char* name;
        std::vector<double> turns;
        std::vector<Press> presses;
    };
    const Case cases[] = {
        {"one_notch_towards_the_user", {1}, {{0x50, held(ROW)}}},
        {"one_notch_away", {-1}, {{0x48, held(ROW)}}},
        {"three_notches_at_once_are_one_longer_hold", {3}, {{0x50, held(3 * ROW)}}},
        {"smooth_scrolling_adds_up", {0.4, 0.4, 0.4}, {{0x50, held(ROW)}}},
        {"less_than_a_notch", {0.9}, {}},
        {"turned_back_drops_the_rest", {5, -2}, {{0x48, held(2 * ROW)}}},
        {"a_fast_spin_is_cut_short", {100}, {{0x50, held(WheelKeys::MAX_WAITING_NOTCHES * ROW)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WheelKeys wheel(GREY_UP, GREY_DOWN);
        EXPECT_EQ(presses(wheel, c.turns), c.presses);
    }
    // Notches that come while the key is held make the hold longer; a notch the other way lets
    // go at once.
    WheelKeys wheel(GREY_UP, GREY_DOWN);
    emu::VirtualClock clock;
    emu::Keyboard keyboard(clock);
    wheel.turn(1);
    wheel.type_into(keyboard, 0);
    EXPECT_TRUE(wheel.holding());
    wheel.turn(2);
    wheel.type_into(keyboard, held(ROW));
    EXPECT_TRUE(wheel.holding()) << "the hold did not grow";
    wheel.type_into(keyboard, held(3 * ROW) - 1'000'000);
    EXPECT_TRUE(wheel.holding());
    wheel.turn(-1);
    wheel.type_into(keyboard, held(3 * ROW) - 999'999);
    EXPECT_FALSE(wheel.holding());
    EXPECT_EQ(keyboard.keys_down(), 0u);
    EXPECT_EQ(wheel.waiting(), -1);
}

TEST(WheelKeys, WaitsForTheKeyboardAndForHeldKeys)
{
    emu::VirtualClock clock;
    emu::Keyboard keyboard(clock);
    rowscan::WheelKeys wheel(GREY_UP, GREY_DOWN);
    // A key held by the user: the wheel waits rather than releasing it.
    keyboard.press(0x1E);  // A
    wheel.turn(1);
    wheel.type_into(keyboard, clock.now_ns());
    EXPECT_EQ(wheel.waiting(), 1);
    EXPECT_FALSE(wheel.holding());
    keyboard.release(0x1E);
    // Bytes still on their way: the notch waits for them.
    wheel.type_into(keyboard, clock.now_ns());
    EXPECT_EQ(wheel.waiting(), 1);
    EXPECT_EQ(drain(keyboard, clock), (std::vector<uint8_t>{0x1E, 0x9E}));
    wheel.type_into(keyboard, clock.now_ns());
    EXPECT_TRUE(wheel.holding());
    EXPECT_EQ(wheel.waiting(), 0);
    // Let go of at its time (the key would repeat for ever otherwise).
    wheel.type_into(keyboard, clock.now_ns() + rowscan::WheelKeys::hold_frames(16) *
                                                   rowscan::WheelKeys::FRAME_NS);
    EXPECT_FALSE(wheel.holding());
    EXPECT_EQ(drain(keyboard, clock), (std::vector<uint8_t>{0xE0, 0x50, 0xE0, 0xD0}));
}

}  // namespace
