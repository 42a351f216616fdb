// SPDX-License-Identifier: MIT
// SAUCE records: found at the file's end whatever FileSize says, every field read, comments
// found by their block, and every kind of damage a warning rather than a refusal.
#include "authoring/sauce.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace {

using namespace std::string_literals;

// A SAUCE record built field by field, as a writer lays it out.
struct RecordBytes {
    std::string version = "00";
    std::string title = "Title", author = "Author", group = "Group", date = "19960504";
    std::uint32_t file_size = 0;
    std::uint8_t data_type = 1, file_type = 0;
    std::uint16_t tinfo[4] = {80, 25, 0, 0};
    std::uint8_t comments = 0, flags = 0;
    std::string font = "IBM VGA";
    char pad = ' ';

    std::string bytes() const
    {
        std::string r = "SAUCE" + version;
        const auto text = [&r, this](const std::string& value, std::size_t size) {
            r += value.substr(0, size) + std::string(size - std::min(size, value.size()), pad);
        };
        const auto word = [&r](std::uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i) r += static_cast<char>(value >> (8 * i) & 0xFF);
        };
        text(title, 35);
        text(author, 20);
        text(group, 20);
        text(date, 8);
        word(file_size, 4);
        r += static_cast<char>(data_type);
        r += static_cast<char>(file_type);
        for (const std::uint16_t t : tinfo) word(t, 2);
        r += static_cast<char>(comments);
        r += static_cast<char>(flags);
        r += font.substr(0, 22) + std::string(22 - std::min<std::size_t>(22, font.size()), '\0');
        return r;
    }
};

std::string comment_block(const std::vector<std::string>& lines)
{
    std::string block = "COMNT";
    for (const std::string& line : lines) block += line + std::string(64 - line.size(), ' ');
    return block;
}

constexpr char TEXT[] = "Hello, reader.\r\nSecond line.\r\n";
const std::size_t TEXT_BYTES = sizeof TEXT - 1;

RecordBytes record_with(void (*change)(RecordBytes&))
{
    RecordBytes r;
    r.file_size = static_cast<std::uint32_t>(TEXT_BYTES);
    change(r);
    return r;
}

struct Case {
    const char* name;
    std::string file;
    bool has_record;
    std::size_t data_bytes;
    bool eof_mark;
    std::string title, author, group;
    std::vector<std::string> comments;
    // A part of each warning's message, in order; no others.
    std::vector<std::string> warnings;
};

std::vector<Case> cases()
{
    const std::string text = TEXT;
    const std::string good = record_with([](RecordBytes&) {}).bytes();
    const std::string two_comments = record_with([](RecordBytes& r) { r.comments = 2; }).bytes();
    const std::string block = comment_block({"First comment", "Second \xB0\xB1\xB2"});
    return {
        {"plain_text_has_none", text, false, TEXT_BYTES, false, "", "", "", {}, {}},
        {"a_short_file_has_none", "SAUCE", false, 5, false, "", "", "", {}, {}},
        {"the_word_inside_the_text_is_no_record",
         "SAUCE00 is a format." + std::string(200, '.'),
         false,
         220,
         false,
         "",
         "",
         "",
         {},
         {}},
        // Without the mark before it, a signature in the last bytes is the text's own word.
        {"a_cut_short_record_needs_the_mark",
         text + good.substr(0, 46),
         false,
         TEXT_BYTES + 46,
         false,
         "",
         "",
         "",
         {},
         {}},
        {"the_word_without_its_version_or_the_mark_is_text",
         text + record_with([](RecordBytes& r) { r.version = "\x18\x18"; }).bytes(),
         false,
         TEXT_BYTES + 128,
         false,
         "",
         "",
         "",
         {},
         {}},
        {"record_behind_the_mark",
         text + "\x1A" + good,
         true,
         TEXT_BYTES,
         true,
         "Title",
         "Author",
         "Group",
         {},
         {}},
        {"record_without_the_mark",
         text + good,
         true,
         TEXT_BYTES,
         false,
         "Title",
         "Author",
         "Group",
         {},
         {}},
        {"the_record_alone",
         record_with([](RecordBytes& r) { r.file_size = 0; }).bytes(),
         true,
         0,
         false,
         "Title",
         "Author",
         "Group",
         {},
         {}},
        {"comments_before_the_record",
         text + "\x1A" + block + two_comments,
         true,
         TEXT_BYTES,
         true,
         "Title",
         "Author",
         "Group",
         {"First comment", "Second \xB0\xB1\xB2"},
         {}},
        {"nul_padding_is_cut",
         text + "\x1A" + record_with([](RecordBytes& r) {
                             r.pad = '\0';
                             r.group = "";
                         }).bytes(),
         true,
         TEXT_BYTES,
         true,
         "Title",
         "Author",
         "",
         {},
         {}},
        {"a_wrong_file_size_is_not_used",
         text + "\x1A" + record_with([](RecordBytes& r) { r.file_size = 4000; }).bytes(),
         true,
         TEXT_BYTES,
         true,
         "Title",
         "Author",
         "Group",
         {},
         {"FileSize says 4000 bytes, but 30"}},
        {"a_file_size_that_counts_the_record_is_not_used",
         text + "\x1A" + record_with([](RecordBytes& r) { r.file_size = 30 + 129; }).bytes(),
         true,
         TEXT_BYTES,
         true,
         "Title",
         "Author",
         "Group",
         {},
         {"FileSize says 159 bytes"}},
        {"counted_comments_without_a_block",
         text + "\x1A" + record_with([](RecordBytes& r) { r.comments = 3; }).bytes(),
         true,
         TEXT_BYTES,
         true,
         "Title",
         "Author",
         "Group",
         {},
         {"counts 3 comment lines, but no comment block"}},
        {"a_block_of_another_size_than_counted",
         text + "\x1A" + block + record_with([](RecordBytes& r) { r.comments = 1; }).bytes(),
         true,
         TEXT_BYTES,
         true,
         "Title",
         "Author",
         "Group",
         {"First comment", "Second \xB0\xB1\xB2"},
         {"counts 1 comment line, but the comment block before it has 2"}},
        {"a_record_cut_short",
         text + "\x1A" + good.substr(0, 46),
         true,
         TEXT_BYTES,
         true,
         "Title",
         "Auth",
         "",
         {},
         {"cut short: 46 of its 128 bytes"}},
        {"a_date_that_is_no_date",
         text + record_with([](RecordBytes& r) { r.date = "May 1996"; }).bytes(),
         true,
         TEXT_BYTES,
         false,
         "Title",
         "Author",
         "Group",
         {},
         {"date 'May 1996' is not CCYYMMDD"}},
        {"a_month_thirteen",
         text + record_with([](RecordBytes& r) { r.date = "19961304"; }).bytes(),
         true,
         TEXT_BYTES,
         false,
         "Title",
         "Author",
         "Group",
         {},
         {"not CCYYMMDD"}},
        {"another_version",
         text + "\x1A" + record_with([](RecordBytes& r) { r.version = "01"; }).bytes(),
         true,
         TEXT_BYTES,
         true,
         "Title",
         "Author",
         "Group",
         {},
         {"version '01', read as version 00"}},
        {"an_unknown_data_type",
         text + record_with([](RecordBytes& r) { r.data_type = 42; }).bytes(),
         true,
         TEXT_BYTES,
         false,
         "Title",
         "Author",
         "Group",
         {},
         {"data type 42 is none"}},
        {"invalid_spacing_and_aspect_bits",
         text + record_with([](RecordBytes& r) { r.flags = 0x1E; }).bytes(),
         true,
         TEXT_BYTES,
         false,
         "Title",
         "Author",
         "Group",
         {},
         {"letter spacing bits are 11", "aspect ratio bits"}},
        {"every_fault_at_once",
         text + record_with([](RecordBytes& r) {
                    r.file_size = 1;
                    r.comments = 9;
                    r.date = "x";
                }).bytes(),
         true,
         TEXT_BYTES,
         false,
         "Title",
         "Author",
         "Group",
         {},
         {"no comment block", "FileSize says 1 bytes", "date 'x'"}},
    };
}

TEST(Sauce, EachFileIsReadAsFarAsItGoes)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const sauce::Found found = sauce::find(c.file);
        ASSERT_EQ(found.record.has_value(), c.has_record);
        EXPECT_EQ(found.data_bytes, c.data_bytes);
        EXPECT_EQ(found.eof_mark, c.eof_mark);
        ASSERT_EQ(found.warnings.size(), c.warnings.size());
        for (std::size_t i = 0; i < c.warnings.size(); ++i) {
            EXPECT_NE(found.warnings[i].message.find(c.warnings[i]), std::string::npos)
                << found.warnings[i].message;
            EXPECT_LT(found.warnings[i].offset, c.file.size());
        }
        if (!c.has_record) continue;
        EXPECT_EQ(found.record->title, c.title);
        EXPECT_EQ(found.record->author, c.author);
        EXPECT_EQ(found.record->group, c.group);
        EXPECT_EQ(found.record->comments, c.comments);
        // The text is what comes before the record, the comments and the mark.
        EXPECT_EQ(*found.at, c.file.rfind("SAUCE"));
    }
}

TEST(Sauce, EveryFieldOfAFullRecord)
{
    RecordBytes r;
    r.title = std::string(35, 'T');
    r.author = "A. Uthor";
    r.group = "Gr";
    r.date = "20240229";
    r.file_size = 0x01020304;
    r.data_type = 1;
    r.file_type = 1;
    r.tinfo[0] = 132;
    r.tinfo[1] = 500;
    r.tinfo[2] = 0x1234;
    r.tinfo[3] = 0xFFFF;
    r.comments = 0;
    r.flags = 0x01 | (2 << 1) | (1 << 3);  // iCE colour, 9-pixel letters, legacy aspect
    r.font = "IBM VGA50 437";
    const sauce::Found found = sauce::find(r.bytes());
    ASSERT_TRUE(found.record);
    const sauce::Record& s = *found.record;
    EXPECT_EQ(s.version, "00");
    EXPECT_EQ(s.title, std::string(35, 'T'));
    EXPECT_EQ(s.author, "A. Uthor");
    EXPECT_EQ(s.date, "20240229");
    EXPECT_EQ(s.file_size, 0x01020304u);
    EXPECT_EQ(s.file_type, 1);
    EXPECT_EQ(s.tinfo[2], 0x1234);
    EXPECT_EQ(s.tinfo[3], 0xFFFF);
    EXPECT_EQ(s.width(), 132);
    EXPECT_EQ(s.height(), 500);
    EXPECT_TRUE(s.has_text_flags());
    EXPECT_TRUE(s.ice_colour());
    EXPECT_EQ(s.letter_spacing(), sauce::LetterSpacing::nine_pixels);
    EXPECT_EQ(s.aspect_ratio(), sauce::AspectRatio::legacy);
    EXPECT_EQ(s.font_name, "IBM VGA50 437");
    // FileSize is wrong here (0 bytes come before the record), and said so.
    ASSERT_EQ(found.warnings.size(), 1u);
    EXPECT_EQ(found.warnings[0].offset, 90u);
}

TEST(Sauce, WidthAndHeightOnlyWhereTheFileTypeGivesThem)
{
    struct Dims {
        const char* what;
        std::uint8_t data_type, file_type;
        std::uint16_t width, height;
        bool text_flags;
    };
    const Dims table[] = {
        {"ASCII", 1, 0, 80, 25, true},
        {"ANSi", 1, 1, 80, 25, true},
        {"RIP: pixels, not columns", 1, 3, 0, 0, false},
        {"HTML", 1, 6, 0, 0, false},
        {"TundraDraw", 1, 8, 80, 25, false},
        {"binary text: twice its type", 5, 40, 80, 0, true},
        {"XBin", 6, 0, 80, 25, false},
        {"bitmap", 2, 10, 0, 0, false},
        {"none", 0, 0, 0, 0, false},
    };
    for (const Dims& d : table) {
        RecordBytes r;
        r.data_type = d.data_type;
        r.file_type = d.file_type;
        const sauce::Found found = sauce::find(r.bytes());
        ASSERT_TRUE(found.record) << d.what;
        EXPECT_EQ(found.record->width(), d.width) << d.what;
        EXPECT_EQ(found.record->height(), d.height) << d.what;
        EXPECT_EQ(found.record->has_text_flags(), d.text_flags) << d.what;
    }
}

TEST(Sauce, TheTailOfALargeFileGivesTheSameOffsets)
{
    const std::string big(100'000, 'x');
    const std::string file = big + "\x1A" + comment_block({"c"}) +
                             record_with([](RecordBytes& r) { r.comments = 1; }).bytes();
    const sauce::Found whole = sauce::find(file);
    const std::string_view tail =
        std::string_view(file).substr(file.size() - sauce::MAX_TAIL_BYTES);
    const sauce::Found from_tail = sauce::find(tail, file.size());
    EXPECT_EQ(whole.data_bytes, 100'000u);
    EXPECT_EQ(from_tail.data_bytes, whole.data_bytes);
    EXPECT_EQ(from_tail.at, whole.at);
    EXPECT_EQ(from_tail.comments_at, whole.comments_at);
    ASSERT_EQ(from_tail.warnings.size(), 1u);  // FileSize (30) is wrong for this text
    EXPECT_EQ(from_tail.warnings[0].offset, whole.warnings[0].offset);
}

class SauceFile : public rowscan::test_support::ScratchDir {};

TEST_F(SauceFile, ReadTailReadsTheEndOfARegularFileOnly)
{
    const std::string file = std::string(20'000, 'y') + "\x1A" + RecordBytes{}.bytes();
    const std::string path = in_dir("art.nfo");
    rowscan::test_support::spit(path, file);
    std::string error;
    const std::optional<sauce::Tail> tail = sauce::read_tail(path, &error);
    ASSERT_TRUE(tail) << error;
    EXPECT_EQ(tail->file_size, file.size());
    EXPECT_EQ(tail->bytes, file.substr(file.size() - sauce::MAX_TAIL_BYTES));
    EXPECT_EQ(sauce::find(tail->bytes, tail->file_size).data_bytes, 20'000u);

    EXPECT_FALSE(sauce::read_tail(in_dir("missing"), &error));
    EXPECT_NE(error.find("missing: cannot read: No such file"), std::string::npos) << error;
    EXPECT_FALSE(sauce::read_tail(dir.string(), &error));
    EXPECT_NE(error.find("a directory"), std::string::npos) << error;
}

TEST(Sauce, TheTitleLineLeavesEmptyFieldsOut)
{
    struct Line {
        std::string title, author, group, expected;
    };
    const Line table[] = {
        {"Art", "Me", "Crew", "Art by Me / Crew"},
        {"Art", "", "Crew", "Art / Crew"},
        {"Art", "Me", "", "Art by Me"},
        {"Art", "", "", "Art"},
        {"", "Me", "Crew", ""},
        {"\x01 R\x82sum\x82", "", "", "\u263A R\u00E9sum\u00E9"},  // CP437 as the VGA draws it
    };
    for (const Line& l : table) {
        sauce::Record r;
        r.title = l.title;
        r.author = l.author;
        r.group = l.group;
        EXPECT_EQ(sauce::title_line(r), l.expected) << l.title << "|" << l.author << "|" << l.group;
    }
}

TEST(Sauce, InfoNamesEveryFieldAndWhatRowscanDoesWithIt)
{
    RecordBytes r;
    r.comments = 1;
    r.flags = 0x01 | (1 << 1) | (2 << 3);
    r.file_size = 99;
    const sauce::Found found =
        sauce::find(std::string(TEXT) + "\x1A" + comment_block({"Greets \x03"}) + r.bytes());
    const std::string info = sauce::describe("dir/art.nfo", found);
    const std::string first_line =
        "dir/art.nfo: a SAUCE record at byte 100, its comments at byte 31; the text is the 30 "
        "bytes before the end-of-file mark (1Ah)";
    for (const char* part :
         {first_line.c_str(), "title             Title", "author            Author",
          "group             Group", "date              1996-05-04",
          "file size         99 (not used", "data type         1, character",
          "file type         0, ASCII", "TInfo1-4          80 25 0 0",
          ("width             80 columns: rowscan shows 80 columns, as DOS did, narrower art as "
           "written and a longer row wrapped at 80"),
          "height            25 rows", "flags             13h",
          "iCE colour      on (bright backgrounds, no blinking)",
          ("rowscan turns blinking off for ANSI art and shows attribute bit 7 as a bright "
           "background"),
          "letter spacing  8 pixels: rowscan draws cells of 9 pixels, as the VGA's text mode",
          "aspect ratio    square pixels: rowscan always draws at 4:3",
          "font              IBM VGA: code page 437, 16 lines",
          "comments          1 line\n    Greets \u2665\n", "warnings          1"}) {
        EXPECT_NE(info.find(part), std::string::npos) << part << "\n" << info;
    }
    EXPECT_EQ(sauce::format_warnings("dir/art.nfo", found),
              "dir/art.nfo: warning: byte 190: the SAUCE record's FileSize says 99 bytes, but 30 "
              "come before it (FileSize is not used)\n");
    EXPECT_EQ(sauce::describe("plain.txt", sauce::find("just text")),
              "plain.txt: no SAUCE record (9 bytes of text)\n");
}

}  // namespace
