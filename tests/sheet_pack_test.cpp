// SPDX-License-Identifier: MIT
// Folders and zip packs of sheet files: what is listed and in which order, what is left out and
// said so, and the hostile archives (a bomb, names that climb out, links, a hundred thousand
// members, damage) read within their bounds without a byte written to disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "authoring/sheet_reader.h"
#include "host/packs/sheet_pack.h"
#include "tests/support/scratch.h"
#include "tests/support/zip_maker.h"

namespace {

namespace fs = std::filesystem;
using rowscan::packs::MemberContents;
using rowscan::packs::SheetPack;
using rowscan::test_support::make_zip;
using rowscan::test_support::slurp;
using rowscan::test_support::spit;
using rowscan::test_support::ZipMember;

constexpr std::size_t LIMIT = sheet_reader::MAX_FILE_BYTES;

TEST(SheetPack, SheetNamesAreTheClaimedTypesAndPlainText)
{
    const struct {
        const char* name;
        bool sheet;
    } cases[] = {
        {"release.nfo", true},  {"FILE_ID.DIZ", true},   {"ART/ACID-01.ANS", true},
        {"logo.Ice", true},     {"readme.txt", true},    {"game.exe", false},
        {"picture.png", false}, {"notes.nfo.gz", false}, {".nfo", false},
        {"nfo", false},         {"archive.zip", false},  {"key.asc", false},
    };
    for (const auto& c : cases) EXPECT_EQ(rowscan::packs::is_sheet_name(c.name), c.sheet) << c.name;
}

// Every glob of the package's MIME types names a sheet file, so a pack opens what the desktop
// opens rowscan for.
TEST(SheetPack, EveryTypeThePackageClaimsIsASheetInAPack)
{
    const std::string xml = slurp(ROWSCAN_MIME_XML);
    ASSERT_FALSE(xml.empty());
    const std::regex glob("pattern=\"\\*(\\.[a-z]+)\"");
    int globs = 0;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), glob); it != std::sregex_iterator();
         ++it, ++globs) {
        EXPECT_TRUE(rowscan::packs::is_sheet_name("A" + (*it)[1].str())) << (*it)[1];
    }
    EXPECT_GE(globs, 3);
}

class SheetPackFiles : public rowscan::test_support::ScratchDir {};

TEST_F(SheetPackFiles, APackIsAFolderOrAZipByItsBytesNeverAFifoOrASheet)
{
    fs::create_directory(dir / "folder");
    spit(dir / "renamed.txt", make_zip({{"a.nfo", "A\n"}}));
    spit(dir / "empty.zip", make_zip({}));
    spit(dir / "sheet.nfo", "PK but no zip\n");
    ASSERT_EQ(::mkfifo(in_dir("fifo").c_str(), 0600), 0);
    rowscan::test_support::BlockedWriter writer(dir / "fifo");
    EXPECT_TRUE(rowscan::packs::is_pack(in_dir("folder")));
    EXPECT_TRUE(rowscan::packs::is_pack(in_dir("renamed.txt")));
    EXPECT_TRUE(rowscan::packs::is_pack(in_dir("empty.zip")));
    EXPECT_FALSE(rowscan::packs::is_pack(in_dir("sheet.nfo")));
    EXPECT_FALSE(rowscan::packs::is_pack(in_dir("fifo")));
    EXPECT_FALSE(rowscan::packs::is_pack(in_dir("missing.zip")));
    EXPECT_TRUE(writer.still_blocked());
}

TEST_F(SheetPackFiles, AFolderListsItsSheetFilesByNameAndReadsThemAsFiles)
{
    const fs::path folder = dir / "month";
    fs::create_directories(folder / "sub.nfo");  // a folder, whatever its name
    spit(folder / "b.ans", "B");
    spit(folder / "A.NFO", "A");
    spit(folder / "c.txt", "C");
    spit(folder / "tool.exe", "MZ");
    ASSERT_EQ(::mkfifo((folder / "pipe.nfo").c_str(), 0600), 0);
    std::string error;
    std::optional<SheetPack> pack = SheetPack::open(folder.string() + "/", &error);
    ASSERT_TRUE(pack) << error;
    EXPECT_EQ(pack->kind(), SheetPack::Kind::folder);
    ASSERT_EQ(pack->size(), 3u);
    EXPECT_EQ(pack->name(0), "A.NFO");
    EXPECT_EQ(pack->name(1), "b.ans");
    EXPECT_EQ(pack->name(2), "c.txt");
    EXPECT_EQ(pack->label(1), folder.string() + "/b.ans");
    EXPECT_EQ(pack->file_path(2), folder.string() + "/c.txt");
    EXPECT_EQ(pack->read(1, LIMIT).bytes, "B");
    EXPECT_EQ(pack->notes(), folder.string() + ": pipe.nfo: skipped: not a regular file\n");
    pack->drop(0);
    EXPECT_EQ(pack->name(0), "b.ans");
}

TEST_F(SheetPackFiles, NothingToShowIsAnErrorThatSaysWhy)
{
    fs::create_directory(dir / "empty");
    spit(dir / "pictures.zip", make_zip({{"a.png", "x"}, {"link.nfo", "/etc/passwd", 0, true}}));
    std::string error;
    EXPECT_FALSE(SheetPack::open(in_dir("empty"), &error));
    EXPECT_EQ(error,
              in_dir("empty") + ": error: no sheet files in it (.nfo, .diz, .ans, .ice or .txt)");
    EXPECT_FALSE(SheetPack::open(in_dir("pictures.zip"), &error));
    EXPECT_EQ(error, in_dir("pictures.zip") + ": link.nfo: skipped: a symbolic link\n" +
                         in_dir("pictures.zip") +
                         ": error: no sheet files in it (.nfo, .diz, .ans, .ice or .txt)");
    EXPECT_FALSE(SheetPack::open(in_dir("missing.zip"), &error));
    EXPECT_EQ(error, "cannot read " + in_dir("missing.zip") + ": No such file or directory");
}

// A member of a zip goes through the one reading as a file would: its SAUCE record and format.
TEST_F(SheetPackFiles, AMembersBytesAreTheOneReadingsInput)
{
    const std::string art = "\x1b[1;31mRED\x1b[0m\r\n";
    spit(dir / "p.zip", make_zip({{"ART/red.ans", art}, {"info.nfo", "plain\n", 0, false, true}}));
    std::string error;
    const std::optional<SheetPack> pack = SheetPack::open(in_dir("p.zip"), &error);
    ASSERT_TRUE(pack) << error;
    ASSERT_EQ(pack->size(), 2u);
    EXPECT_EQ(pack->label(0), in_dir("p.zip") + "(ART/red.ans)");
    EXPECT_FALSE(pack->file_path(0));
    const MemberContents red = pack->read(0, LIMIT);
    ASSERT_TRUE(red.ok()) << *red.error;
    EXPECT_EQ(red.bytes, art);
    const sheet_reader::Sheet sheet = sheet_reader::read_sheet(red.bytes);
    EXPECT_TRUE(sheet.colour());
    EXPECT_EQ(pack->read(1, LIMIT).bytes, "plain\n");
}

// The hostile archives: what each lists, what it says of what it left out, and what reading
// every member listed gives, all without writing anything anywhere.
TEST_F(SheetPackFiles, HostileArchivesAreReadWithinTheirBoundsAndWriteNothing)
{
    // A zip whose central directory's first entry is overwritten.
    const auto damaged_directory = [] {
        std::string zip = make_zip({{"a.nfo", "A\n"}, {"b.nfo", "B\n"}, {"c.nfo", "C\n"}});
        const size_t directory = zip.find("PK\x01\x02");
        zip.replace(directory, 8, "XXXXXXXX");
        return zip;
    };
    // One cut off in its second member's data: no central directory at all.
    const auto truncated = [] {
        std::string zip = make_zip({{"a.nfo", std::string(3000, 'A')},
                                    {"b.nfo", std::string(3000, 'B'), 0, false, true},
                                    {"c.nfo", "C"}});
        return zip.substr(0, zip.find("PK\x03\x04", 10) + 1000);
    };
    const auto many = [] {
        std::vector<ZipMember> members;
        members.reserve(100'000);
        for (int i = 0; i < 100'000; ++i)
            members.push_back({"m" + std::to_string(100'000 + i) + ".txt", "x", 0, false, true});
        return make_zip(members);
    };
    struct Case {
        const char* name;
        std::function<std::string()> zip;
        std::vector<std::string> listed;  // the first few, in order
        size_t count;                     // how many are listed
        std::vector<std::string> notes;   // patterns, in order, one a line
        std::vector<std::string> reads;   // each listed one's read: its bytes, or "!" + error
    };
    const Case cases[] = {
        {"bomb",
         [] {
             return make_zip({{"bomb.nfo", "", 16u << 20}, {"small.nfo", "S"}});
         },
         {"bomb.nfo", "small.nfo"},
         2,
         {},
         {"!larger than 4194304 bytes", "S"}},
        {"names_that_climb_out",
         [] {
             return make_zip({{"../../x.nfo", "X"},
                              {"/etc/cron.d/x.nfo", "X"},
                              {"ok/../../up.nfo", "X"},
                              {"C:\\x.nfo", "X"},
                              {"..\\x.nfo", "X"},
                              {"fine..nfo", "F"}});
         },
         {"fine..nfo"},
         1,
         {": \\.\\./\\.\\./x\\.nfo: skipped: its name leads out of the pack$",
          ": /etc/cron\\.d/x\\.nfo: skipped: its name leads out of the pack$",
          ": ok/\\.\\./\\.\\./up\\.nfo: skipped: its name leads out of the pack$",
          // libarchive reads a DOS tool's backslashes as slashes.
          ": C:/x\\.nfo: skipped: its name leads out of the pack$",
          ": \\.\\./x\\.nfo: skipped: its name leads out of the pack$"},
         {"F"}},
        {"links",
         [] {
             return make_zip({{"passwd.nfo", "/etc/passwd", 0, true},
                              {"up.txt", "../../../x", 0, true},
                              {"real.txt", "R"}});
         },
         {"real.txt"},
         1,
         {": passwd\\.nfo: skipped: a symbolic link$", ": up\\.txt: skipped: a symbolic link$"},
         {"R"}},
        {"damaged_central_directory",
         damaged_directory,
         {"a.nfo", "b.nfo", "c.nfo"},
         3,
         {": note: its directory cannot be read \\(.*\\): read by its members' own headers$"},
         {"A\n", "B\n", "C\n"}},
        {"truncated",
         truncated,
         {"a.nfo", "b.nfo"},
         2,
         {": note: its directory cannot be read \\(.*\\): read by its members' own headers$",
          ": note: damaged past its 2 sheets \\(.*\\): the rest are left out$"},
         {std::string(3000, 'A'), "!.+"}},
        {"a_hundred_thousand_members",
         many,
         {"m100000.txt", "m100001.txt"},
         rowscan::packs::MAX_MEMBERS,
         {": note: holds more than 65536 members: the rest are left out$"},
         {}},
    };
    const fs::path unpack_here = dir / "deep" / "er";
    fs::create_directories(unpack_here);
    const fs::path before = fs::current_path();
    fs::current_path(unpack_here);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = in_dir(std::string(c.name) + ".zip");
        spit(path, c.zip());
        std::string error;
        std::optional<SheetPack> pack = SheetPack::open(path, &error);
        ASSERT_TRUE(pack) << error;
        ASSERT_EQ(pack->size(), c.count);
        for (size_t i = 0; i < c.listed.size(); ++i) EXPECT_EQ(pack->name(i), c.listed[i]);
        std::vector<std::string> lines;
        std::istringstream notes(pack->notes());
        for (std::string line; std::getline(notes, line);) lines.push_back(line);
        ASSERT_EQ(lines.size(), c.notes.size()) << pack->notes();
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].rfind(path + ":", 0), 0u) << lines[i];
            EXPECT_TRUE(std::regex_search(lines[i], std::regex(c.notes[i])))
                << lines[i] << " against " << c.notes[i];
        }
        for (size_t i = 0; i < c.reads.size(); ++i) {
            const MemberContents read = pack->read(i, LIMIT);
            if (c.reads[i][0] == '!') {
                ASSERT_FALSE(read.ok()) << i;
                EXPECT_TRUE(std::regex_match(*read.error, std::regex(c.reads[i].substr(1))))
                    << *read.error;
            } else {
                ASSERT_TRUE(read.ok()) << i << ": " << *read.error;
                EXPECT_EQ(read.bytes, c.reads[i]);
            }
        }
        // The bomb stops at the bound: no more inflated than the bound and a block.
        EXPECT_LE(pack->bytes_inflated(), LIMIT + 64 * 1024 + 6000);
        if (c.count > 2) {
            // The last member of a large pack reads as well as the first.
            EXPECT_TRUE(pack->read(pack->size() - 1, LIMIT).ok());
        }
    }
    fs::current_path(before);
    EXPECT_TRUE(fs::is_empty(unpack_here));
    EXPECT_FALSE(fs::exists(dir / "x.nfo"));
    EXPECT_FALSE(fs::exists(dir / "up.nfo"));
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_TRUE(entry.path().extension() == ".zip" || entry.path().filename() == "deep")
            << entry.path();
}

// Past MAX_NOTES members left out, the rest are counted on one line.
TEST_F(SheetPackFiles, ManyMembersLeftOutAreToldTwentyAndCounted)
{
    std::vector<ZipMember> members;
    members.reserve(31);
    for (int i = 0; i < 30; ++i)
        members.push_back({"l" + std::to_string(i) + ".nfo", "t", 0, true});
    members.push_back({"ok.nfo", "O"});
    spit(dir / "links.zip", make_zip(members));
    std::string error;
    const std::optional<SheetPack> pack = SheetPack::open(in_dir("links.zip"), &error);
    ASSERT_TRUE(pack) << error;
    const std::string& notes = pack->notes();
    EXPECT_EQ(std::count(notes.begin(), notes.end(), '\n'), 21);
    EXPECT_NE(notes.find(in_dir("links.zip") + ": note: and 10 more members skipped\n"),
              std::string::npos)
        << notes;
}

// A pack replaced after it was listed is not read as if it were the one listed.
TEST_F(SheetPackFiles, APackReplacedSinceItWasListedIsNotRead)
{
    spit(dir / "p.zip", make_zip({{"a.nfo", "A"}}));
    std::string error;
    const std::optional<SheetPack> pack = SheetPack::open(in_dir("p.zip"), &error);
    ASSERT_TRUE(pack) << error;
    spit(dir / "q.zip", make_zip({{"a.nfo", "EVIL"}}));
    fs::rename(dir / "q.zip", dir / "p.zip");
    const MemberContents read = pack->read(0, LIMIT);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(*read.error, "the pack was replaced since it was opened");
}

}  // namespace
