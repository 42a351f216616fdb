// SPDX-License-Identifier: MIT
// What every program shares about files: names printed safely, and the one reader of whole
// files, which takes regular files within a bound and never waits on anything else.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/paths.h"
#include "base/printable_name.h"
#include "base/read_file.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;
using rowscan::files::FileContents;
using rowscan::files::printable_name;
using rowscan::files::read_file;
using rowscan::test_support::BlockedWriter;
using Fault = rowscan::files::ReadError::Fault;

TEST(PrintableName, ControlBytesAndBackslashesAreEscapedTheRestKept)
{
    struct Case {
        std::string name;
        std::string printed;
    };
    const Case cases[] = {
        {"sheet.txt", "sheet.txt"},
        {"caf\xc3\xa9 \xe2\x96\x88.nfo", "caf\xc3\xa9 \xe2\x96\x88.nfo"},  // UTF-8 stays
        {"\x1b]2;owned\a\x1b[2Jx.txt", "\\x1b]2;owned\\x07\\x1b[2Jx.txt"},
        {"a\nb.txt: error: forged", "a\\nb.txt: error: forged"},
        {"tab\there\r", "tab\\there\\r"},
        {"back\\slash", "back\\\\slash"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        // 9Dh is OSC and 9Ch ST to an 8-bit terminal: a title set by a file's name.
        {"\x9d"
         "2;PWNED\x9c.txt",
         "\\x9d2;PWNED\\x9c.txt"},
        {"c1 \x80\x9f", "c1 \\x80\\x9f"},
        // The same controls as UTF-8, U+0080-U+009F, with U+00A0 beside them kept.
        {"\xc2\x9d"
         "2;x\xc2\x9c \xc2\x80\xc2\x85",
         "\\u009d2;x\\u009c \\u0080\\u0085"},
        {"nbsp\xc2\xa0\xc3\xbf", "nbsp\xc2\xa0\xc3\xbf"},
        // Bytes that are not UTF-8: Latin-1, a lone continuation, a cut sequence, an overlong
        // form, a surrogate, past U+10FFFF; a valid four-byte sequence kept.
        {"caf\xe9.txt", "caf\\xe9.txt"},
        {"\xa0x", "\\xa0x"},
        {"cut\xe2\x96", "cut\\xe2\\x96"},
        {"\xe2\x96x", "\\xe2\\x96x"},
        {"\xc0\xaf \xe0\x80\xaf", "\\xc0\\xaf \\xe0\\x80\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(printable_name(c.name), c.printed) << c.printed;
}

// What the watch, the outputs' temporaries and the messages take of a path.
TEST(Paths, APathsLastPartFolderAndParent)
{
    struct Case {
        const char* path;
        const char *last, *folder;
        std::optional<std::string> parent;
    };
    const Case cases[] = {
        {"a/b", "b", "a", "a"},
        {"a/b/", "b", "a/b", "a"},
        {"x", "x", ".", "."},
        {"/x", "x", "/", "/"},
        {"/", "/", "/", std::nullopt},
        {".", ".", ".", std::nullopt},
        {"..", "..", ".", std::nullopt},
        {"a//b", "b", "a", "a"},
        {"./s.txt", "s.txt", ".", "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(rowscan::files::last_part(c.path), c.last);
        EXPECT_EQ(rowscan::files::folder_of(c.path), c.folder);
        EXPECT_EQ(rowscan::files::parent_folder(c.path), c.parent);
    }
}

TEST(QuotedValue, ALongValueIsCutWithItsLength)
{
    struct Case {
        std::string value;
        std::string quoted;
    };
    const std::string sixty_four(64, 'a');
    const Case cases[] = {
        {"light-grey", "'light-grey'"},
        {"", "''"},
        {sixty_four, "'" + sixty_four + "'"},
        {sixty_four + "b", "'" + sixty_four + "...' (65 bytes)"},
        {std::string(100 * 1024, 'a'), "'" + sixty_four + "...' (102400 bytes)"},
        // Escaped as a name; a character is never split at the cut.
        {"\x1b]2;" + std::string(70, 'a'), "'\\x1b]2;" + std::string(60, 'a') + "...' (74 bytes)"},
        {std::string(63, 'a') + "\xe2\x96\x88", "'" + std::string(63, 'a') + "...' (66 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quoted);
        EXPECT_EQ(rowscan::files::quoted_value(c.value), c.quoted);
    }
}

class ReadFile : public rowscan::test_support::ScratchDir {
protected:
    // A read that would wait on a FIFO fails the test instead of hanging it.
    void SetUp() override
    {
        ScratchDir::SetUp();
        ::alarm(20);
    }
    void TearDown() override
    {
        ::alarm(0);
        ScratchDir::TearDown();
    }
};

TEST_F(ReadFile, TakesARegularFileWithinTheBound)
{
    rowscan::test_support::spit(dir / "ten", "0123456789");
    rowscan::test_support::spit(dir / "empty", "");
    fs::create_symlink("ten", dir / "link");
    struct Case {
        const char* name;
        std::uintmax_t max_bytes;
        std::string bytes;
    };
    const Case cases[] = {
        {"ten", 10, "0123456789"},
        {"ten", 1 << 20, "0123456789"},
        {"empty", 0, ""},
        {"link", 10, "0123456789"},  // a symbolic link is followed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileContents file = read_file(dir / c.name, c.max_bytes);
        ASSERT_TRUE(file.ok()) << file.error->message();
        EXPECT_EQ(file.bytes, c.bytes);
    }
    // A file in /proc says it is empty and is not: it is read to its end all the same.
    const FileContents status = read_file("/proc/self/status", 1 << 20);
    ASSERT_TRUE(status.ok()) << status.error->message();
    EXPECT_EQ(status.bytes.rfind("Name:", 0), 0u) << status.bytes;
}

// Everything else is refused at once with the reason, and nothing is opened that could wait or
// act on being opened.
TEST_F(ReadFile, RefusesAllButARegularFileAtOnce)
{
    rowscan::test_support::spit(dir / "eleven", "01234567890");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.txt");
    fs::create_symlink("fifo", dir / "fifo.txt");
    fs::create_symlink("nowhere", dir / "dangling");
    fs::create_directory(dir / "folder");
    struct Case {
        std::string path;
        Fault fault;
        std::string reason;
    };
    const Case cases[] = {
        {"missing", Fault::cannot_open, "No such file or directory"},
        {"dangling", Fault::cannot_open, "No such file or directory"},
        {"eleven/x", Fault::cannot_open, "Not a directory"},
        {"folder", Fault::not_regular, "a directory, not a regular file"},
        {"fifo", Fault::not_regular, "a FIFO, not a regular file"},
        {"fifo.txt", Fault::not_regular, "a FIFO, not a regular file"},
        {"zero.txt", Fault::not_regular, "a device, not a regular file"},
        {"/dev/null", Fault::not_regular, "a device, not a regular file"},
        {"eleven", Fault::too_large, "too large (11 bytes; at most 10)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const fs::path path = c.path[0] == '/' ? fs::path(c.path) : dir / c.path;
        const FileContents file = read_file(path, 10);
        ASSERT_FALSE(file.ok());
        EXPECT_TRUE(file.bytes.empty());
        EXPECT_EQ(file.error->fault, c.fault);
        EXPECT_EQ(file.error->reason(), c.reason);
        EXPECT_EQ(file.error->message(), "cannot read " + path.string() + ": " + c.reason);
    }
    EXPECT_EQ(read_file(dir / "folder", 10).error->reason("a sheet file"),
              "a directory, not a sheet file");
}

// A writer waiting for a reader to open the FIFO is not let go (to write into nothing and be
// killed by SIGPIPE): the FIFO is never opened.
TEST_F(ReadFile, LeavesAFifosWriterWaiting)
{
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const BlockedWriter writer(dir / "fifo");
    ASSERT_TRUE(writer.still_blocked());
    const FileContents file = read_file(dir / "fifo", 1 << 20);
    EXPECT_FALSE(file.ok());
    ::usleep(50'000);
    EXPECT_TRUE(writer.still_blocked()) << "the read opened the FIFO";
}

// A head read keeps the bytes up to the bound and says how many there were; within the bound it
// is read_file. What is no regular file is refused as read_file refuses it.
TEST_F(ReadFile, AHeadReadKeepsTheBytesUpToTheBound)
{
    rowscan::test_support::spit(dir / "ten", "0123456789");
    const struct {
        std::uintmax_t max_bytes;
        std::string bytes;
        std::uintmax_t cut_from;
    } cases[] = {
        {4, "0123", 10},
        {10, "0123456789", 0},
        {0, "", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.max_bytes);
        const FileContents file = rowscan::files::read_file_head(dir / "ten", c.max_bytes);
        ASSERT_TRUE(file.ok()) << file.error->message();
        EXPECT_EQ(file.bytes, c.bytes);
        EXPECT_EQ(file.cut_from, c.cut_from);
    }
    // A file that says it is empty: as many as were read, at least.
    const FileContents status = rowscan::files::read_file_head("/proc/self/status", 16);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status.bytes.size(), 16u);
    EXPECT_EQ(status.cut_from, 17u);
    EXPECT_EQ(rowscan::files::read_file_head("/dev/null", 16).error->fault, Fault::not_regular);
}

// A file that grows past the bound after it was looked at is refused all the same: /proc's
// files say they are empty, and hold more than the bound.
TEST_F(ReadFile, RefusesAFileThatPassesTheBoundWhileRead)
{
    const FileContents file = read_file("/proc/self/status", 16);
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error->fault, Fault::too_large);
    EXPECT_GT(file.error->size, 16u);
    EXPECT_EQ(file.error->max_bytes, 16u);
}

TEST_F(ReadFile, NamesTheFileSafely)
{
    const fs::path name = dir / "\x1b]2;owned\a\nx.txt: forged";
    const FileContents file = read_file(name, 10);
    ASSERT_FALSE(file.ok());
    const std::string message = file.error->message();
    EXPECT_EQ(message,
              "cannot read " + printable_name(name.string()) + ": No such file or directory");
    EXPECT_EQ(message.find_first_of("\x1b\a\n"), std::string::npos) << message;
}

}  // namespace
