// SPDX-License-Identifier: MIT
// The ANSI reader: small inputs to the two planes they must give (a row's characters, and the
// attributes of its first cells), every warning located; and ansilove's own example files.
#include "authoring/ansi_reader.h"
#include "authoring/sauce.h"
#include "authoring/vga_colours.h"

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
namespace sr = sheet_reader;

// The rows the window holds.
constexpr std::size_t WINDOW_ROWS = sr::MAX_SHEET_BYTES / 80;

struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> rows;  // each row's characters, padded with spaces to 80
    // Each row's first attributes, in hex ("0C 1F"); the rest of the row is 07h, or the last
    // one given where it ends in '*' ("07 17*").
    std::vector<std::string> attributes;
    std::vector<std::string> warnings = {};  // "LINE:COLUMN: part of the message"
    bool ice = false;
    std::size_t width = 80;
    std::size_t max_rows = WINDOW_ROWS;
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

std::string repeated(const std::string& unit, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += unit;
    return out;
}

// A SAUCE record counting comment_lines, preceded by a comment block of that many lines whose
// text is an escape sequence: a reader that read into either would show it.
std::string sauce_tail(std::size_t comment_lines)
{
    std::string record = "SAUCE00" + std::string(97, ' ');
    record += std::string(1, static_cast<char>(comment_lines));
    record += std::string(128 - record.size(), '\0');
    std::string block;
    if (comment_lines > 0) block = "COMNT";
    for (std::size_t i = 0; i < comment_lines; ++i) block += ESC + "31mX" + std::string(58, ' ');
    return block + record;
}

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
    {"the text ends where a SAUCE record begins, without a 1Ah before it",
     ESC + "32mA\r\n" + sauce_tail(0),
     {"A"},
     {"02"}},
    {"the text ends where a SAUCE comment block begins, without a 1Ah before it",
     ESC + "32mA\r\n" + sauce_tail(2),
     {"A"},
     {"02"}},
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
    {"the unknown values of an SGR are one warning, the rest of it taken",
     ESC + "4;99;3;99;31mX",
     {"X"},
     {"04"},
     {"1:1: SGR 4, 99 and 3 in ESC[4;99;3;99;31m are not ones ANSI.SYS knows (4 values)"}},
    {"more unknown SGR values than are named",
     "A" + ESC + "2;3;4;6;8;1mX",
     {"AX"},
     {"07 0F"},
     {"1:2: SGR 2, 3, 4, 6 and others in ESC[2;3;4;6;8;1m are not ones ANSI.SYS knows (5 "
      "values)"}},
    {"an unknown 38 or 48 ends its SGR", ESC + "38;31mX", {"X"}, {"07"}, {"1:1: SGR 38 in"}},
    {"a long sequence is quoted by its ends and its length",
     ESC + repeated("1;", 40) + "31z",
     {},
     {},
     {"1:1: ESC[1;1;1;1;1;1;1;1;1;1;1;...;31z (85 bytes) is not one ANSI.SYS knows"}},
    {"a long unfinished sequence is quoted by its ends and its length",
     "A" + ESC + repeated("12;", 20) + "\x01",
     {"A\x01"},
     {"07 07"},
     {"1:2: ESC[12;12;12;12;12;12;12;1...;12; (62 bytes) is not finished"}},
    {"rows drawn before a 2J are blank though not drawn again",
     "AAA\r\nBBB\r\nCCC" + ESC + "2J" + ESC + "3BX",
     {"", "", "", "X"},
     {"", "", "", "07"}},
    {"a row drawn between two 2Js is blank",
     "AB\r\nCD" + ESC + "2JX" + ESC + "2J" + ESC + "2BY",
     {"", "", "Y"},
     {"", "", "07"}},
    {"K after a 2J erases in a row cleared of what it held",
     "ABCDE" + ESC + "2J" + ESC + "44m" + ESC + "3C" + ESC + "K",
     {""},
     {"07 07 07 17*"}},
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
    // #FF0000 is nearer light red (FF5555) than red (AA0000) to the eye (CIEDE2000 11.9 against
    // 17.8); the nearest by RGB distance was red.
    {"256 colours: the nearest of 16, backgrounds of 8, one warning",
     ESC + "38;5;196mX" + ESC + "48;5;21mY" + ESC + "38;5;2mZ",
     {"XYZ"},
     {"0C 1C 12"},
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
    // aixterm's bright colours: foregrounds 8-15, and backgrounds 8-15 where the sheet is iCE;
    // elsewhere bit 7 would blink, so the background stays dark, told once.
    {"bright foregrounds 90-97",
     ESC + "91mR" + ESC + "94mB" + ESC + "97;39mW",
     {"RBW"},
     {"0C 09 07"}},
    {"iCE: bright backgrounds 100-107",
     ESC + "101mR" + ESC + "104;93mB" + ESC + "49mN",
     {"RBN"},
     {"C7 9E 0E"},
     {},
     true},
    {"bright backgrounds without iCE stay dark, told once",
     ESC + "101mR" + ESC + "104;93mB",
     {"RB"},
     {"47 1E"},
     {"1:1: bright backgrounds (SGR 100-107) are shown as their dark colours"}},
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
     {"3:1: shows rows 1-2 of 4"},
     false,
     80,
     2},
    {"the rows cut are told in file order, before what comes after the cut",
     "A\r\nB\r\nC\r\n" + ESC + "3A" + ESC + "99mX",
     {"X", "B"},
     {"07", "07"},
     {"3:1: shows rows 1-2 of 3", "4:5: SGR 99 in ESC[99m"},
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
    // As the format table hands it over: the text without its SAUCE record.
    const sr::Sheet sheet = ar::read_ansi(
        std::string_view(c.input).substr(0, sauce::find(c.input).data_bytes), options);
    ASSERT_EQ(sheet.rows_shown, c.rows.size());
    ASSERT_EQ(sheet.text.size(), sheet.rows_shown * 80);
    ASSERT_EQ(sheet.attributes.size(), sheet.rows_shown * 80);
    EXPECT_EQ(sheet.ice, c.ice);
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        std::string row = c.rows[r];
        row.resize(80, ' ');
        EXPECT_EQ(std::string(sheet.text.begin() + static_cast<long>(r * 80),
                              sheet.text.begin() + static_cast<long>((r + 1) * 80)),
                  row);
        std::vector<std::uint8_t> attributes = hex_bytes(c.attributes.at(r));
        attributes.resize(80, ar::BLANK_ATTRIBUTE);
        EXPECT_EQ(
            std::vector<std::uint8_t>(sheet.attributes.begin() + static_cast<long>(r * 80),
                                      sheet.attributes.begin() + static_cast<long>((r + 1) * 80)),
            attributes);
    }
    ASSERT_EQ(sheet.warnings.size(), c.warnings.size()) << sr::format_messages("in", sheet);
    for (std::size_t i = 0; i < c.warnings.size(); ++i) {
        const std::string told = sr::format_warning("in", sheet.warnings[i]);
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

// The nearest VGA colour of each of xterm's 256, by CIEDE2000: the table made by a reading of
// its own (Sharma, Wu and Dalal's formulas in Python, checked against their test pairs), one hex
// digit a colour; and as a background while bit 7 blinks, of the first eight.
TEST(VgaColours, NearestOfXterms256)
{
    const std::string nearest_of_16 =
        "042615378CAE9DBF011111888999233399223333AAABBBAAAABB451119888999"   // 0-63
        "223999223337AAABBBAAAABB455559685599277799222377AAABBBAAAABB4555"   // 64-127
        "556C55DD667DDDE27777EAAABFAAAABB4C555D6CCDDD6CCDDDEE777DEEEFFFEE"   // 128-191
        "EAFFCCCDDDCCCDDD6CCDDDE7CCDDEEEFFFEEEEFF000088888888777777777FFF";  // 192-255
    const std::string nearest_of_8 =
        "0426153704225537011111231111233337223333222333222233451111665555"   // 0-63
        "2237772233372223332222334555556455552777772223772223372222334555"   // 64-127
        "5564555566777722777722277722223345555564555566777777777722777722"   // 128-191
        "2277445555667555667777777777777777227777000000000777777777777777";  // 192-255
    ASSERT_EQ(nearest_of_16.size(), 256u);
    for (std::size_t n = 0; n < 256; ++n) {
        SCOPED_TRACE("xterm colour " + std::to_string(n));
        const vga_colours::Rgb rgb = vga_colours::xterm_256(n);
        EXPECT_EQ(vga_colours::nearest_vga(rgb, 16),
                  std::stoi(nearest_of_16.substr(n, 1), nullptr, 16));
        EXPECT_EQ(vga_colours::nearest_vga(rgb, 8),
                  std::stoi(nearest_of_8.substr(n, 1), nullptr, 16));
    }
    // 63, #5F5FFF, a blue that the RGB distance made light grey, is light blue.
    EXPECT_EQ(vga_colours::nearest_vga(vga_colours::xterm_256(63), 16), 9);
}

// CIEDE2000 against pairs of Sharma, Wu and Dalal's test data (their table 1).
TEST(VgaColours, DeltaE2000MatchesThePublishedPairs)
{
    const struct {
        vga_colours::Lab one, other;
        double delta_e;
    } pairs[] = {
        {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
        {{50, 0, 0}, {50, -1, 2}, 2.3669},
        {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
    };
    for (const auto& p : pairs)
        EXPECT_NEAR(vga_colours::delta_e_2000(p.one, p.other), p.delta_e, 5e-5);
    const vga_colours::Lab white = vga_colours::lab_of({255, 255, 255});
    EXPECT_NEAR(white.lightness, 100, 0.01);
    EXPECT_NEAR(white.a, 0, 0.01);
}

// Art is read as CP437 unless it is UTF-8, and a note says so where it is not ASCII; UTF-16 art
// asked for is made UTF-8 first.
TEST(AnsiReader, SaysHowItReadTheArt)
{
    const sr::Sheet cp437 = ar::read_ansi(ESC + "31m\xDB\xDB");
    ASSERT_EQ(cp437.notes.size(), 1u);
    EXPECT_EQ(
        cp437.notes[0].message,
        "read as CP437, as ANSI art is unless it is UTF-8: not UTF-8 at 1:6; --encoding utf-8 "
        "reads it as UTF-8");
    EXPECT_TRUE(ar::read_ansi(ESC + "31m\u2588").notes.empty());
    EXPECT_TRUE(ar::read_ansi(ESC + "31mX").notes.empty());
    ar::Options utf16;
    utf16.encoding = sheet_reader::Encoding::utf16;
    const std::string wide = "\xFF\xFE\x1B\0[\0003\0\x31\0m\0\x88\x25"s;
    const sr::Sheet art = ar::read_ansi(wide, utf16);
    ASSERT_EQ(art.text.size(), 80u);
    EXPECT_EQ(art.text[0], 0xDB);
    EXPECT_EQ(art.attributes[0], 0x04);
}

TEST(AnsiReader, WarningsPastTheCapAreCounted)
{
    std::string input;
    for (int i = 0; i < 25; ++i) input += "x" + ESC + "9z";
    const sr::Sheet sheet = ar::read_ansi(input);
    EXPECT_EQ(sheet.warnings.size(), sr::MAX_REPORTED_WARNINGS);
    EXPECT_EQ(sheet.warning_count(), 25u);
    const std::string told = sr::format_messages("f.ans", sheet);
    EXPECT_NE(told.find("f.ans: and 5 more warnings: 5 escape sequences skipped\n"),
              std::string::npos)
        << told;
}

// The longest a warning's message gets, whatever the file: a line of a terminal or two.
constexpr std::size_t LONGEST_MESSAGE = 200;

// Files made to hurt: each gives its warnings, counted right past the cap, every one a bounded
// line, and a sheet of its rows. The reader once spelled a whole sequence into a warning for
// each unknown value of it (a 256 KiB SGR, 87,382 warnings of 262,147 bytes each).
TEST(AnsiReader, HostileShapesGiveBoundedWarnings)
{
    constexpr std::size_t SIZE = 256u << 10;
    struct Shape {
        const char* name;
        std::string head, unit, tail;  // the file: head, unit as often as fits SIZE, tail
        std::size_t fixed, per_unit;   // warning_count(): fixed + per_unit for each unit
        std::string first;             // part of the first warning's message
        sheet_reader::Encoding encoding = sheet_reader::Encoding::automatic;
    };
    const Shape shapes[] = {
        {"one SGR of unknown values", ESC, "99;", "99mX\n", 1, 0,
         "SGR 99 in ESC[99;99;99;99;99;99;99;9...;99m (262,142 bytes) are not ones ANSI.SYS "
         "knows (87,380 values)"},
        {"one SGR of known and unknown values", ESC, "1;99;2;", "31mX\n", 1, 0,
         "SGR 99 and 2 in ESC[1;99;2;1;99;2;1;99;2;1...;31m"},
        {"an unknown SGR a character", "", ESC + "99mX", "", 0, 1, "SGR 99 in ESC[99m is not"},
        {"a long unknown sequence", ESC, "1;", "z", 1, 0, "...;1;z (262,143 bytes) is not one"},
        {"a long unfinished sequence", ESC, "1;", "\n", 1, 0, "(262,142 bytes) is not finished"},
        {"a giant number that climbs", "X\n" + ESC, "9", "AX", 1, 0,
         "ESC[9999999999999999999999...999A (262,141 bytes) climbs above the first row"},
        {"huge cursor moves", "", ESC + "99999999C" + ESC + "65535BX", "", 1, 0,
         "shows rows 1-817 of 1,000,001"},
        {"cursor climbs", "X", ESC + "65535A", "", 0, 1, "ESC[65535A climbs above the first row"},
        {"saves and restores", "", ESC + "s" + ESC + "uX", "", 0, 0, ""},
        {"clears and draws far down", "", ESC + "2J" + ESC + "816BX", "", 0, 0, ""},
        {"escapes alone", "", "\x1B", "", 0, 1, "an ESC that starts no escape"},
        {"a giant line", ESC + "31m", "x", "", 1, 0, "shows rows 1-817 of 3,277"},
        {"characters CP437 lacks", ESC + "31m", "\U0001F600", "", 1, 1, "U+1F600 has no character"},
        {"bytes not UTF-8", ESC + "31m", "\xFF", "", 1, 1, "the byte FFh is not UTF-8",
         sheet_reader::Encoding::utf8},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::size_t units =
            (SIZE - shape.head.size() - shape.tail.size()) / shape.unit.size();
        const std::string text = shape.head + repeated(shape.unit, units) + shape.tail;
        const std::size_t warnings = shape.fixed + shape.per_unit * units;
        ar::Options options;
        options.encoding = shape.encoding;
        const sr::Sheet sheet = ar::read_ansi(text, options);
        EXPECT_EQ(sheet.warning_count(), warnings);
        // The rows left out are kept past the cap.
        const auto leading = static_cast<std::size_t>(
            std::count_if(sheet.warnings.begin(), sheet.warnings.end(),
                          [](const sr::SheetMessage& w) { return w.leading; }));
        EXPECT_EQ(sheet.warnings.size(),
                  std::min(warnings - leading, sr::MAX_REPORTED_WARNINGS) + leading);
        if (!sheet.warnings.empty()) {
            EXPECT_NE(sheet.warnings[0].message.find(shape.first), std::string::npos)
                << sheet.warnings[0].message.substr(0, 400);
        }
        for (const sr::SheetMessage& w : sheet.warnings)
            EXPECT_LE(w.message.size(), LONGEST_MESSAGE) << w.message.substr(0, 400);
        EXPECT_LE(sheet.rows_shown, WINDOW_ROWS);
        // Past the cap, counted in the one line that closes the warnings.
        if (warnings > sr::MAX_REPORTED_WARNINGS) {
            const std::string told = sr::format_messages("f.ans", sheet);
            const std::size_t past = warnings - sheet.warnings.size();
            EXPECT_NE(told.find("f.ans: and " + sr::with_commas(past) + " more warning" +
                                (past == 1 ? ": " : "s: ")),
                      std::string::npos);
        }
    }
}

// The largest file a door takes, one line of one unfinished sequence: its warning quotes a few
// dozen bytes of it and says how long it is.
TEST(AnsiReader, AWarningQuotesAFourMiBSequenceByItsEnds)
{
    const std::string text = ESC + std::string(sheet_reader::MAX_FILE_BYTES - 2, '1');
    const sr::Sheet sheet = ar::read_ansi(text);
    ASSERT_EQ(sheet.warnings.size(), 1u);
    EXPECT_EQ(sheet.warnings[0].message, "the escape sequence ESC[" + std::string(22, '1') +
                                             "...1111 (4,194,304 bytes) is not finished; skipped");
}

// Code points CP437 lacks are named by all their digits, at least four.
TEST(AnsiReader, CodePointsAreNamedInFull)
{
    const std::pair<std::string, std::string> names[] = {
        {"\u20AC", "U+20AC"},      {"\uFFFD", "U+FFFD"},      {"\U0001F600", "U+1F600"},
        {"\U0001D11E", "U+1D11E"}, {"\U000E0041", "U+E0041"}, {"\U0010FFFF", "U+10FFFF"},
        {"\xCB\x90", "U+02D0"},
    };
    for (const auto& [text, name] : names) {
        const sr::Sheet sheet = ar::read_ansi(ESC + "m" + text);
        ASSERT_EQ(sheet.warnings.size(), 1u) << name;
        EXPECT_EQ(sheet.warnings[0].message,
                  name + " has no character in code page 437; shown as '?'");
    }
}

// Art in Unicode is shown in the code page that holds it: Cyrillic in 866, without a warning a
// letter; what that page lacks is one warning a script, with the count.
TEST(AnsiReader, UnicodeArtIsShownInTheCodePageThatHoldsIt)
{
    const std::string cyrillic = ESC + "1;33m\u041F\u0440\u0438\u0432\u0435\u0442 \u2588\u2591";
    std::string long_cyrillic;
    for (int i = 0; i < 500; ++i)
        long_cyrillic += ESC + "3" + std::to_string(i % 8) + "m\u0416\u0443\u043A ";
    const struct {
        const char* name;
        std::string text;
        unsigned code_page;
        std::string first_cells;
        std::vector<std::string> warnings;  // every one, a part of each
    } cases[] = {
        {"cyrillic", cyrillic, 866, "\x8F\xE0\xA8\xA2\xA5\xE2 \xDB\xB0", {}},
        {"many cyrillic letters, no warning", long_cyrillic, 866, "\x86\xE3\xAA ", {}},
        {"hebrew in cyrillic art",
         cyrillic + " \u05E9\u05DC\u05D5\u05DD \u05E9",
         866,
         "\x8F\xE0\xA8\xA2\xA5\xE2 \xDB\xB0 ???? ?",
         {"5 Hebrew letters (the first U+05E9) have no character in code page 866; shown as '?'"}},
        {"a euro beside them is its own warning",
         cyrillic + "\u20AC",
         866,
         "\x8F\xE0\xA8\xA2\xA5\xE2 \xDB\xB0?",
         {"U+20AC has no character in code page 866; shown as '?'"}},
        {"greek",
         ESC + "m\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1",
         737,
         "\x89\x98\xA2\x9E\xA3\xE2\xA8\x98",
         {}},
        {"cp437 art stays", ESC + "m\u2554\u2550\u00E9", 437, "\xC9\xCD\x82", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sr::Sheet sheet = ar::read_ansi(c.text);
        EXPECT_EQ(sheet.code_page, c.code_page);
        EXPECT_EQ(std::string(sheet.text.begin(),
                              sheet.text.begin() + static_cast<long>(c.first_cells.size())),
                  c.first_cells);
        ASSERT_EQ(sheet.warning_count(), c.warnings.size()) << sr::format_messages("art", sheet);
        for (std::size_t i = 0; i < c.warnings.size(); ++i)
            EXPECT_NE(sheet.warnings[i].message.find(c.warnings[i]), std::string::npos)
                << sheet.warnings[i].message;
        if (c.code_page != 437) {
            ASSERT_EQ(sheet.notes.size(), 1u);
            EXPECT_EQ(sheet.notes[0].message.rfind(
                          "read as UTF-8; shown in code page " + std::to_string(c.code_page), 0),
                      0u);
        }
    }
}

TEST(AnsiReader, AVeryFarCursorStoresNothingPastTheLimit)
{
    // A sequence that asks for row 999,999 is cut, not a gigabyte of blank rows.
    const sr::Sheet sheet = ar::read_ansi("A" + ESC + "999999;1HB");
    EXPECT_EQ(sheet.rows_shown, WINDOW_ROWS);
    EXPECT_EQ(sheet.rows, 999999u);
    EXPECT_EQ(sheet.text.size(), WINDOW_ROWS * 80);
}

TEST(AnsiReader, ThePlanesAreTheSheetBufferAndAnAttributeForEachOfItsBytes)
{
    const sr::Sheet sheet = ar::read_ansi(ESC + "1;31mAB");
    const std::vector<std::uint8_t> buffer = sheet.buffer();
    const std::vector<std::uint8_t> attributes = sheet.attribute_plane();
    ASSERT_EQ(buffer.size(), 80u + 161u);
    ASSERT_EQ(attributes.size(), buffer.size());
    EXPECT_EQ(buffer[0], 'A');
    EXPECT_EQ(buffer[80], 0);  // the NUL ends the sheet
    EXPECT_EQ(attributes[1], 0x0C);
    EXPECT_EQ(attributes[2], ar::BLANK_ATTRIBUTE);
    EXPECT_EQ(attributes.back(), ar::BLANK_ATTRIBUTE);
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
        std::ifstream in(std::string(ANSI_FIXTURES) + "/" + e.path, std::ios::binary);
        ASSERT_TRUE(in);
        const std::string file((std::istreambuf_iterator<char>(in)), {});
        if (const auto record = sauce::find(file).record) {
            EXPECT_EQ(record->width(), 80);
            EXPECT_EQ(record->height(), e.rows);  // the height the editor recorded
        }
        // As every door reads it: its format told, its SAUCE record's iCE flag taken.
        const sr::Sheet sheet = sr::read_sheet(file);
        EXPECT_STREQ(sheet.format, "ANSI art");
        EXPECT_EQ(sheet.warning_count(), 0u) << sr::format_messages(e.path, sheet);
        EXPECT_EQ(sheet.rows, e.rows);
        EXPECT_EQ(sheet.ice, e.ice);
        EXPECT_EQ(sheet.encoding, sheet_reader::Encoding::cp437);
        // Art, not text: block characters, and more than a few colours.
        std::vector<bool> seen(256);
        for (const std::uint8_t a : sheet.attributes) seen[a] = true;
        EXPECT_GT(std::count(seen.begin(), seen.end(), true), 8);
        EXPECT_GT(std::count(sheet.text.begin(), sheet.text.end(), 0xDB), 20);
    }
}

}  // namespace

namespace {

// A SAUCE record of ANSI art (DataType 1, FileType 1) giving a width of `width` columns.
std::string ansi_record(char width)
{
    std::string record = "SAUCE00" + std::string(87, ' ');
    record += "\x01\x01";
    record += width;
    record += std::string(128 - record.size(), '\0');
    return record;
}

// What DOS showed of such art, whatever its record says: at 80 columns, in CP437.
TEST(AnsiReader, ASauceRecordNeitherNarrowsTheArtNorMakesItUtf8)
{
    const sr::Sheet narrow = sr::read_sheet(ESC + "0mHELLO world\x1A" + ansi_record(1));
    EXPECT_EQ(narrow.rows, 1u) << "a width of 1 made it a row a letter";
    EXPECT_EQ(std::string(narrow.text.begin(), narrow.text.begin() + 11), "HELLO world");

    // C3h A9h are ├ and ⌐ to the art, é to UTF-8.
    const std::string bytes = ESC + "0m\xC3\xA9";
    const sr::Sheet art = sr::read_sheet(bytes + "\x1A" + ansi_record(80));
    EXPECT_EQ(art.encoding, sr::Encoding::cp437);
    EXPECT_EQ(art.text[0], 0xC3);
    EXPECT_EQ(art.text[1], 0xA9);
    const sr::Sheet text = sr::read_sheet(bytes);
    EXPECT_EQ(text.encoding, sr::Encoding::utf8);
    EXPECT_EQ(text.text[0], 0x82);  // é
}

}  // namespace
