// SPDX-License-Identifier: MIT
// The ANSI reader: small inputs to the two planes they must give (a row's characters, and the
// attributes of its first cells), every warning located; and ansilove's own example files.
#include "authoring/ansi_reader.h"
#include "authoring/sauce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
namespace ar = ansi_reader;

// Checks the ANSI reader in two ways: a table of short inputs, and separate tests for limits,
// plane layout, detection and real example files. A table entry runs through read_ansi with its
// own options; the resulting rows, attributes and warnings are then compared with the entry's,
// after both expected planes are padded to 80 cells a row. The expected attributes are written as
// hex text and expanded by hex_bytes, and the entry's description also becomes the test's name
// through case_name. The example files take their iCE setting from their SAUCE record, if they
// have one, before they are read.
struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> rows;  // each row's characters, padded with spaces to 80
    // Each row's first attributes, in hex ("0C 1F"); the rest of the row is 07h, or the last
    // one given where it ends in '*' ("07 17*").
    std::vector<std::string> attributes;
    std::vector<std::string> warnings = {};  // "LINE:COLUMN: part of the message"
    // Goes to the reader as an option and is expected back in the sheet. The attribute byte for
    // ESC[5;44mX is 97h with or without it: blue background 10h, blink bit 80h and default
    // foreground 07h.
    bool ice = false;
    std::size_t width = 80;
    std::size_t max_rows = ar::MAX_WINDOW_ROWS;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as Case. Without it a failing case would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Holds the bracket as well as the escape byte, so cases that need a lone ESC spell out \x1B. It
// must stay above CASES: these objects are initialised in the order they are defined, and the
// table is built from them.
const std::string ESC = "\x1B[";
// Exactly one row wide, so the wrap at column 80 is tested at its boundary; the same string is
// both the input and the expected row.
const std::string FULL_ROW(80, 'x');

// Fields left out at the end of an entry take their defaults, so an entry without warnings demands
// that there are none. As an example of the attributes, 1;7;32;41 is bold, inverted, green on red:
// the swap gives foreground 4 and background 2, bold adds 8 to the foreground, hence 2C. Then 22
// drops the bold (24), 27 the swap (42), 39 restores foreground 7 (47) and 49 background 0 (07).
const Case CASES[] = {
    {"plain text, CR LF", "AB\r\nC", {"AB", "C"}, {"07 07", "07"}},
    {"foreground colours in ANSI's order",
     ESC + "31mR" + ESC + "34mB" + ESC + "33mY",
     {"RBY"},
     {"04 01 06"}},
    {"bold brightens the foreground, 22 takes it back",
     ESC + "1;32mG" + ESC + "22mg" + ESC + "32;1mH" + ESC + "1;1mI",
     {"GgHI"},
     {"0A 02 0A 0A"}},
    {"background and foreground", ESC + "44;33mX", {"X"}, {"16"}},
    {"blink is bit 7; 25 clears it", ESC + "5;37;40mX" + ESC + "25mY", {"XY"}, {"87 07"}},
    {"invert swaps the colours and keeps bold in the foreground",
     ESC + "1;31;44;7mX",
     {"X"},
     {"49"}},
    {"22, 27, 39 and 49 each undo one thing",
     ESC + "1;7;32;41mA" + ESC + "22mB" + ESC + "27mC" + ESC + "39mD" + ESC + "49mE",
     {"ABCDE"},
     {"2C 24 42 47 07"}},
    {"SGR 0 and an empty SGR reset everything",
     ESC + "1;5;7;31;42mA" + ESC + "0mB" + ESC + "1;33m" + ESC + "mC",
     {"ABC"},
     {"CA 07 07"}},
    {"cursor forward", "A" + ESC + "5CB", {"A     B"}, {"07 07 07 07 07 07 07"}},
    {"cursor back", "ABC" + ESC + "2DX", {"AXC"}, {"07 07 07"}},
    {"cursor up and down, a count of 0 is 1",
     "A" + ESC + "2BB" + ESC + "0AC",
     {"A", "  C", " B"},
     {"07", "07 07 07", "07 07"}},
    {"cursor up above the first row stops there",
     "A\r\n" + ESC + "3AX",
     {"X"},
     {"07"},
     {"2:1: climbs above the first row"}},
    {"position H: row;column from 1",
     ESC + "3;5HX" + ESC + "HY",
     {"Y", "", "    X"},
     {"07", "", "07 07 07 07 07"}},
    {"position f with the column left out", "AB\r\n" + ESC + "1;fX", {"XB"}, {"07 07"}},
    {"position past the width stops at its last column",
     ESC + "1;99HX",
     {std::string(79, ' ') + "X"},
     {""}},
    {"save and restore", "AB" + ESC + "sCD" + ESC + "uX", {"ABXD"}, {"07 07 07 07"}},
    {"2J clears the sheet and homes the cursor",
     "OLD\r\nOLD\r\n" + ESC + "2JNEW",
     {"NEW"},
     {"07 07 07"}},
    {"K erases to the end of the line in the current colours",
     "ABCDE" + ESC + "3D" + ESC + "44m" + ESC + "K",
     {"AB"},
     {"07 07 17*"}},
    {"the line wraps at 80; CR LF after a full row makes an empty one",
     FULL_ROW + "\r\nY",
     {FULL_ROW, "", "Y"},
     {"07", "", "07"}},
    {"the line wraps at a SAUCE width below 80",
     std::string(45, 'x'),
     {std::string(40, 'x'), std::string(5, 'x')},
     {"07", "07"},
     {},
     false,
     40},
    {"cursor forward stops at the width, and the next character wraps",
     ESC + "100CX",
     {"", "X"},
     {"", "07"}},
    {"a tab moves to the next multiple of 8", "A\tB\tC", {"A       B       C"}, {"07"}},
    {"the text ends at 1Ah",
     "A\x1A"
     "B" +
         ESC + "31m",
     {"A"},
     {"07"}},
    {"LF alone starts a new line in a file without a CR", "AB\nC", {"AB", "C"}, {"07 07", "07"}},
    {"LF only moves down where CR is used", "AB\nC\r\n", {"AB", "  C"}, {"07 07", "07 07 07"}},
    {"a NUL shows as a blank", "A\0B"s, {"A B"}, {"07 07 07"}},
    {"control bytes are the VGA's graphics", "\x01\x03\x7F", {"\x01\x03\x7F"}, {"07 07 07"}},
    {"an unknown sequence is skipped with a warning",
     "A" + ESC + "2;3zX",
     {"AX"},
     {"07 07"},
     {"1:2: ESC[2;3z is not one ANSI.SYS knows"}},
    {"an unknown SGR is skipped, the rest of it taken",
     ESC + "4;31mX",
     {"X"},
     {"04"},
     {"1:1: SGR 4 in ESC[4;31m"}},
    {"2J's siblings are unknown", "A" + ESC + "0JB", {"AB"}, {"07 07"}, {"1:2: ESC[0J is not one"}},
    {"a private mode is set silently", ESC + "?7hX" + ESC + "=3lY", {"XY"}, {"07 07"}},
    {"an ESC without [ is skipped",
     "A\x1B"
     "B",
     {"AB"},
     {"07 07"},
     {"1:2: an ESC that starts no escape sequence"}},
    {"an unfinished sequence is skipped",
     "A" + ESC + "12",
     {"A"},
     {"07"},
     {"1:2: ESC[12 is not finished"}},
    {"256 colours: the nearest of 16, backgrounds of 8, one warning",
     ESC + "38;5;196mX" + ESC + "48;5;21mY" + ESC + "38;5;2mZ",
     {"XYZ"},
     {"04 14 12"},
     {"1:1: colours beyond the VGA's 16"}},
    {"24-bit colour and PabloDraw's",
     ESC + "38;2;0;170;0mX" + ESC + "1;250;250;80tY",
     {"XY"},
     {"02 0E"},
     {"1:1: colours beyond the VGA's 16"}},
    {"iCE: a 256-colour background may be bright",
     ESC + "48;5;12mX",
     {"X"},
     {"97"},
     {"1:1: colours beyond"},
     true},
    {"iCE: blink is a bright background, the same bit", ESC + "5;44mX", {"X"}, {"97"}, {}, true},
    {"UTF-8: block graphics and a control byte's symbol",
     "\u2588\u2593\u263A\u00E9",
     {"\xDB\xB2\x01\x82"},
     {"07 07 07 07"}},
    {"UTF-8: a character CP437 lacks is shown as ?",
     "A\u20ACB",
     {"A?B"},
     {"07 07 07"},
     {"1:2: U+20AC has no character in code page 437"}},
    {"rows past the door's reach are cut with a warning",
     "A\r\nB\r\nC\r\nD",
     {"A", "B"},
     {"07", "07"},
     {"3:1: the sheet has 4 rows; shows rows 1-2 of 4"},
     false,
     80,
     2},
    {"a cursor far down draws the rows between",
     ESC + "3BX",
     {"", "", "", "X"},
     {"", "", "", "07"}},
    {"nothing drawn is no rows", ESC + "31m\r\n" + ESC + "5B", {}, {}},
};

// Reads the words as hex bytes and leaves padding to the caller, unless the text ends in '*'. An
// empty text gives an empty vector.
std::vector<std::uint8_t> hex_bytes(const std::string& text)
{
    std::vector<std::uint8_t> out;
    std::istringstream in(text);
    std::string word;
    while (in >> word) out.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    // The '*' needs no stripping, since stoul stops at the first character that is no hex digit:
    // "17*" reads as 17h. So "07 07 17*" becomes two cells of 07h and 78 of 17h.
    if (!text.empty() && text.back() == '*') out.resize(80, out.back());
    return out;
}

class AnsiTable : public ::testing::TestWithParam<Case> {};

TEST_P(AnsiTable, GivesItsPlanesAndWarnings)
{
    const Case& c = GetParam();
    ar::Options options;
    options.ice = c.ice;
    options.width = c.width;
    options.max_rows = c.max_rows;
    const ar::ColourSheet sheet = ar::read_ansi(c.input, options);
    // These three size checks are ASSERTs because the loop below slices both planes by row; with a
    // wrong size it would run past their ends.
    ASSERT_EQ(sheet.rows, c.rows.size());
    ASSERT_EQ(sheet.characters.size(), sheet.rows * 80);
    ASSERT_EQ(sheet.attributes.size(), sheet.rows * 80);
    EXPECT_EQ(sheet.ice, c.ice);
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        std::string row = c.rows[r];
        row.resize(80, ' ');
        EXPECT_EQ(std::string(sheet.characters.begin() + static_cast<long>(r * 80),
                              sheet.characters.begin() + static_cast<long>((r + 1) * 80)),
                  row);
        // A case needs an attribute entry for each of its rows, if only an empty one: at() throws
        // when it is missing.
        std::vector<std::uint8_t> attributes = hex_bytes(c.attributes.at(r));
        // Changes nothing for a row that ended in '*', which is 80 long already.
        attributes.resize(80, ar::BLANK_ATTRIBUTE);
        EXPECT_EQ(
            std::vector<std::uint8_t>(sheet.attributes.begin() + static_cast<long>(r * 80),
                                      sheet.attributes.begin() + static_cast<long>((r + 1) * 80)),
            attributes);
    }
    // The count has to match before the loop pairs warnings by index. On a mismatch all the
    // reader's warnings are printed, which shows the one that is extra or missing.
    ASSERT_EQ(sheet.warnings.size(), c.warnings.size()) << ar::format_warnings("in", sheet);
    for (std::size_t i = 0; i < c.warnings.size(); ++i) {
        const std::string told = ar::format_warning("in", sheet.warnings[i]);
        // Splits the expected text at its first space: "2:1: climbs above the first row" gives the
        // place "2:1:" and the message part after it. The place must open the formatted warning,
        // as in "in:2:1: warning: ", while the message part may stand anywhere in it.
        const std::string where = c.warnings[i].substr(0, c.warnings[i].find(' '));
        EXPECT_EQ(told.find("in:" + where + " warning: "), 0u) << told;
        EXPECT_NE(told.find(c.warnings[i].substr(where.size() + 1)), std::string::npos) << told;
    }
}

// GoogleTest accepts only letters, digits and underscores in a parameterised test's name, and no
// name twice. A run of other characters becomes one underscore, and none is put at the front:
// "plain text, CR LF" becomes plain_text_CR_LF. Two descriptions that differ only in punctuation
// would therefore collide.
std::string case_name(const ::testing::TestParamInfo<Case>& info)
{
    std::string name;
    for (const char c : std::string(info.param.name)) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold.
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, AnsiTable, ::testing::ValuesIn(CASES), case_name);

TEST(AnsiReader, WarningsPastTheCapAreCounted)
{
    std::string input;
    // ESC[9z is a sequence the reader does not know, so each of the 25 rounds adds one warning.
    for (int i = 0; i < 25; ++i) input += "x" + ESC + "9z";
    const ar::ColourSheet sheet = ar::read_ansi(input);
    EXPECT_EQ(sheet.warnings.size(), ar::MAX_REPORTED_WARNINGS);
    EXPECT_EQ(sheet.warning_count(), 25u);
    const std::string told = ar::format_warnings("f.ans", sheet);
    // The 5 is what remains of 25 after the cap, so this text holds for a cap of 20 and has to
    // change along with MAX_REPORTED_WARNINGS.
    EXPECT_NE(told.find("f.ans: warning: and 5 more warnings\n"), std::string::npos) << told;
}

TEST(AnsiReader, AVeryFarCursorStoresNothingPastTheLimit)
{
    // A sequence that asks for row 999,999 is cut, not a gigabyte of blank rows.
    const ar::ColourSheet sheet = ar::read_ansi("A" + ESC + "999999;1HB");
    EXPECT_EQ(sheet.rows, ar::MAX_WINDOW_ROWS);
    // The rows the file asks for are still counted in full, although only those up to the limit
    // are stored; B, in row 999,999, is not among them.
    EXPECT_EQ(sheet.rows_in_file, 999999u);
    EXPECT_EQ(sheet.characters.size(), ar::MAX_WINDOW_ROWS * 80);
}

TEST(AnsiReader, ThePlanesAreTheSheetBufferAndAnAttributeForEachOfItsBytes)
{
    const ar::ColourSheet sheet = ar::read_ansi(ESC + "1;31mAB");
    const ar::Planes planes = ar::colour_planes(sheet);
    // The buffer goes on for 161 bytes after the one row of 80, and the attribute plane is just as
    // long, so one index serves both. The size is an ASSERT because the checks below index into
    // the planes.
    ASSERT_EQ(planes.buffer.size(), 80u + 161u);
    ASSERT_EQ(planes.attributes.size(), planes.buffer.size());
    EXPECT_EQ(planes.buffer[0], 'A');
    EXPECT_EQ(planes.buffer[80], 0);  // the NUL ends the sheet
    // Red is 04h in the VGA's order and bold adds 08h.
    EXPECT_EQ(planes.attributes[1], 0x0C);
    // The first cell nothing was drawn in stays blank, even though bold red is still in force when
    // the input ends.
    EXPECT_EQ(planes.attributes[2], ar::BLANK_ATTRIBUTE);
    EXPECT_EQ(planes.attributes.back(), ar::BLANK_ATTRIBUTE);
}

TEST(AnsiReader, LooksLikeAnsiByAnEscapeSequenceBeforeTheEndOfFile)
{
    struct Probe {
        std::string text;
        bool ansi;
    };
    // The string is split after \x1B because a hex escape takes in all the hex digits that follow,
    // and the A would become part of it.
    const Probe probes[] = {
        {"plain\r\ntext\r\n", false},
        {"A" + ESC + "0m", true},
        {"\x1B"
         "A",
         false},  // ESC alone starts no sequence
        {"text\x1A"
         "SAUCE00" +
             ESC + "m",
         false},  // behind the end-of-file mark
    };
    for (const Probe& p : probes) EXPECT_EQ(ar::looks_like_ansi(p.text), p.ansi) << p.text;
}

// ansilove's example files: each reads without a warning, to as many rows as its SAUCE record
// says the artist drew (where it has one), in CP437, with the iCE flag its record carries.
TEST(AnsiReader, AnsiloveExamplesReadWholeAndClean)
{
    struct Example {
        const char* path;
        std::size_t rows;
        bool ice;
    };
    const Example examples[] = {
        {"burps/bs-alove.ans", 59, false},   {"burps/bs-ansilove.ans", 23, true},
        {"cleaner/cl!-al05.ans", 25, false}, {"nail/n-silove.ans", 34, false},
        {"cleaner/cl!-al02.ans", 29, false},  // no SAUCE record: its rows as drawn
    };
    for (const Example& e : examples) {
        SCOPED_TRACE(e.path);
        // Binary mode keeps CR LF pairs and the 1Ah end mark as they are in the file, on systems
        // where text mode would alter them.
        std::ifstream in(std::string(ANSI_FIXTURES) + "/" + e.path, std::ios::binary);
        ASSERT_TRUE(in);
        // The extra parentheses around the first argument keep this from being parsed as a
        // function declaration; the empty braces make the end-of-stream iterator.
        const std::string file((std::istreambuf_iterator<char>(in)), {});
        ar::Options options;
        // A file without a record skips these checks and is read with the default options. The iCE
        // flag has to be set before read_ansi, which gets it only through the options.
        if (const auto record = sauce::find(file).record) {
            EXPECT_EQ(record->width(), 80);
            EXPECT_EQ(record->height(), e.rows);  // the height the editor recorded
            options.ice = record->ice_colour();
        }
        const ar::ColourSheet sheet = ar::read_ansi(file, options);
        EXPECT_EQ(sheet.warning_count(), 0u) << ar::format_warnings(e.path, sheet);
        EXPECT_EQ(sheet.rows, e.rows);
        EXPECT_EQ(sheet.ice, e.ice);
        EXPECT_EQ(sheet.encoding, sheet_reader::Encoding::cp437);
        // Art, not text: block characters, and more than a few colours.
        std::vector<bool> seen(256);
        // An attribute is one byte, so 256 flags cover its whole range. What is counted is
        // distinct pairs of foreground and background, the blank cells' included.
        for (const std::uint8_t a : sheet.attributes) seen[a] = true;
        EXPECT_GT(std::count(seen.begin(), seen.end(), true), 8);
        // DBh is the full block in code page 437. The comparison is made as int, so it relies on
        // the characters being stored unsigned; a signed char could never equal 219.
        EXPECT_GT(std::count(sheet.characters.begin(), sheet.characters.end(), 0xDB), 20);
    }
}

}  // namespace
