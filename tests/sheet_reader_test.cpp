// SPDX-License-Identifier: MIT
// The sheet reader: its CP437 tables, the row rules, the encodings, the lenient reading with every
// warning located and capped, and the files it refuses to read.

#include "authoring/sheet_reader.h"
#include "authoring/code_pages.h"
#include "base/cp437.h"
#include "tests/support/scratch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#if __has_include(<iconv.h>)
#include <iconv.h>
#define SHEETCONV_HAVE_ICONV 1
#endif

namespace {

namespace fs = std::filesystem;
using sheet_reader::Encoding;
namespace sr = sheet_reader;
using namespace std::string_literals;

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A full row: the text padded with spaces to 80 columns.
std::string row(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

// A SAUCE record counting comment_lines, preceded by a comment block of that many lines: both
// are text a reader that read into them would show, and bytes that are not UTF-8.
std::string sauce_tail(std::size_t comment_lines)
{
    std::string record = "SAUCE00Title\xFF" + std::string(91, ' ');
    record += std::string(1, static_cast<char>(comment_lines));
    record += std::string(128 - record.size(), '\0');
    std::string block;
    if (comment_lines > 0) block = "COMNT";
    for (std::size_t i = 0; i < comment_lines; ++i) block += "Greets\xFF" + std::string(57, ' ');
    return block + record;
}

// ---- CP437 tables --------------------------------------------------------------

#ifdef SHEETCONV_HAVE_ICONV
// glibc's CP437 converter is an independent copy of the table to check ours against.
#ifdef SHEETCONV_HAVE_ICONV
// glibc's conversion of a whole text, for the readings to be held to.
bool iconv_whole(const char* to, const char* from, std::string in, std::string* out)
{
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    out->assign(in.size() * 4 + 4, '\0');
    char* in_ptr = in.data();
    char* out_ptr = out->data();
    std::size_t in_left = in.size(), out_left = out->size();
    const bool done =
        iconv(converter, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1);
    iconv_close(converter);
    out->resize(out->size() - out_left);
    return done;
}
#endif

TEST(Cp437Table, HighHalfAgreesWithIconv)
{
    iconv_t converter = iconv_open("UTF-32LE", "CP437");
    if (converter == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "iconv has no CP437";
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        char in = static_cast<char>(byte);
        unsigned char out[4] = {};
        char* in_ptr = &in;
        char* out_ptr = reinterpret_cast<char*>(out);
        std::size_t in_left = 1, out_left = sizeof out;
        ASSERT_NE(iconv(converter, &in_ptr, &in_left, &out_ptr, &out_left),
                  static_cast<std::size_t>(-1));
        const char32_t expected = char32_t{out[0]} | char32_t{out[1]} << 8 |
                                  char32_t{out[2]} << 16 | char32_t{out[3]} << 24;
        EXPECT_EQ(rowscan::unicode_from_cp437(static_cast<std::uint8_t>(byte)), expected)
            << "byte 0x" << std::hex << byte;
    }
    iconv_close(converter);
}
#endif

#ifdef SHEETCONV_HAVE_ICONV
// The same for the Latin-1 decoder, which reads Windows-1252. glibc leaves the five bytes
// Windows-1252 does not define undecoded; ours reads them as ISO 8859-1 does, as C1 controls.
TEST(Latin1Decoder, AgreesWithIconvsWindows1252)
{
    iconv_t converter = iconv_open("UTF-32LE", "WINDOWS-1252");
    if (converter == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "iconv has no WINDOWS-1252";
    const sr::Decoder decode = sr::encoding_info(Encoding::latin1).decode;
    int undefined = 0;
    for (int byte = 0x00; byte <= 0xFF; ++byte) {
        char in = static_cast<char>(byte);
        unsigned char out[4] = {};
        char* in_ptr = &in;
        char* out_ptr = reinterpret_cast<char*>(out);
        std::size_t in_left = 1, out_left = sizeof out;
        const sr::Decoded decoded = decode(std::string_view(&in, 1), 0);
        EXPECT_EQ(decoded.length, 1u);
        EXPECT_FALSE(decoded.code_page_byte);
        if (iconv(converter, &in_ptr, &in_left, &out_ptr, &out_left) ==
            static_cast<std::size_t>(-1)) {
            ++undefined;
            EXPECT_EQ(decoded.code_point, char32_t(byte)) << "byte 0x" << std::hex << byte;
            continue;
        }
        const char32_t expected = char32_t{out[0]} | char32_t{out[1]} << 8 |
                                  char32_t{out[2]} << 16 | char32_t{out[3]} << 24;
        EXPECT_EQ(decoded.code_point, expected) << "byte 0x" << std::hex << byte;
    }
    EXPECT_LE(undefined, 5);
    iconv_close(converter);
}
#endif

#ifdef SHEETCONV_HAVE_ICONV
// The code point glibc's converter gives a byte, or nothing where it leaves the byte undefined.
std::optional<char32_t> iconv_code_point(const char* encoding, std::uint8_t byte)
{
    iconv_t converter = iconv_open("UTF-32LE", encoding);
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    char in = static_cast<char>(byte);
    unsigned char out[4] = {};
    char* in_ptr = &in;
    char* out_ptr = reinterpret_cast<char*>(out);
    std::size_t in_left = 1, out_left = sizeof out;
    const bool done =
        iconv(converter, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1);
    iconv_close(converter);
    if (!done) return std::nullopt;
    return char32_t{out[0]} | char32_t{out[1]} << 8 | char32_t{out[2]} << 16 |
           char32_t{out[3]} << 24;
}

// Each single-byte table against glibc's, byte for byte.
TEST(SingleByteDecoders, AgreeWithIconv)
{
    const struct {
        Encoding encoding;
        const char* iconv_name;
        // Where ours follows the encoding's owner instead: Apple's table has C6h as U+2206
        // (increment) and F0h, its logo, as U+F8FF, glibc U+0394 and U+E01E.
        std::set<int> owners_bytes = {};
    } cases[] = {
        {Encoding::iso8859_2, "ISO-8859-2"},
        {Encoding::koi8r, "KOI8-R"},
        {Encoding::macroman, "MACINTOSH", {0xC6, 0xF0}},
        {Encoding::windows1252, "WINDOWS-1252"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iconv_name);
        if (!iconv_code_point(c.iconv_name, 'A')) GTEST_SKIP() << "iconv has no " << c.iconv_name;
        const sr::Decoder decode = sr::encoding_info(c.encoding).decode;
        for (int byte = 0x00; byte <= 0xFF; ++byte) {
            if (c.owners_bytes.count(byte) != 0) continue;
            const char in = static_cast<char>(byte);
            const sr::Decoded decoded = decode(std::string_view(&in, 1), 0);
            EXPECT_EQ(decoded.length, 1u);
            const auto expected = iconv_code_point(c.iconv_name, static_cast<std::uint8_t>(byte));
            // Windows-1252's five undefined bytes are ISO 8859-1's C1 controls here.
            EXPECT_EQ(decoded.code_point, expected.value_or(char32_t(byte)))
                << "byte 0x" << std::hex << byte;
        }
    }
}
#endif

// UTF-16 and UTF-32 to UTF-8: both byte orders, surrogate pairs, and the units that are no
// character as U+FFFD.
TEST(WideEncodings, TranscodeToUtf8)
{
    const struct {
        const char* name;
        std::string (*transcode)(std::string_view);
        std::string in;
        std::string out;
    } cases[] = {
        {"utf16_le_mark", sr::utf16_to_utf8, "\xFF\xFEH\0\xE9\0"s, "H\u00E9"},
        {"utf16_be_mark", sr::utf16_to_utf8, "\xFE\xFF\0H\x25\x88"s, "H\u2588"},
        {"utf16_be_by_zeros", sr::utf16_to_utf8, "\0H\0i"s, "Hi"},
        {"utf16_surrogate_pair", sr::utf16_to_utf8, "\x3C\xD8\xB5\xDF"s, "\U0001F3B5"},
        {"utf16_lone_surrogate", sr::utf16_to_utf8, "\x3C\xD8H\0"s, "\uFFFDH"},
        {"utf16_odd_byte", sr::utf16_to_utf8, "H\0i"s, "H\uFFFD"},
        {"utf32_le_mark", sr::utf32_to_utf8, "\xFF\xFE\0\0\xB5\xF3\x01\0"s, "\U0001F3B5"},
        {"utf32_be_mark", sr::utf32_to_utf8, "\0\0\xFE\xFF\0\0\0H"s, "H"},
        {"utf32_past_u10ffff", sr::utf32_to_utf8, "\0\0\x11\0"s, "\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.transcode(c.in), c.out) << c.name;
}

TEST(Cp437Table, KnownCodePoints)
{
    struct Case {
        std::uint8_t byte;
        char32_t code_point;
    };
    const Case cases[] = {
        {0x20, U' '},      {0x41, U'A'}, {0x7E, U'~'}, {0x80, U'Ç'}, {0x9E, U'₧'}, {0xA9, U'⌐'},
        {0xB0, U'░'},      {0xBA, U'║'}, {0xC4, U'─'}, {0xC7, U'╟'}, {0xC8, U'╚'}, {0xC9, U'╔'},
        {0xCD, U'═'},      {0xD7, U'╫'}, {0xDB, U'█'}, {0xDC, U'▄'}, {0xDD, U'▌'}, {0xDE, U'▐'},
        {0xDF, U'▀'},      {0xE1, U'ß'}, {0xE6, U'µ'}, {0xF9, U'∙'}, {0xFA, U'·'}, {0xFE, U'■'},
        {0xFF, U'\u00A0'}, {0x01, U'☺'}, {0x1F, U'▼'}, {0x7F, U'⌂'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rowscan::unicode_from_cp437(c.byte), c.code_point)
            << "byte 0x" << std::hex << int(c.byte);
    }
}

// Every printable byte comes back through the reverse lookup, ASCII as itself; the
// control bytes' graphics are recognised as such and never map to a sheet byte.
TEST(Cp437Table, ReverseLookupInvertsTheTable)
{
    for (int value = 0; value <= 0xFF; ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        const char32_t code_point = rowscan::unicode_from_cp437(byte);
        const bool control = value < 0x20 || value == 0x7F;
        if (value >= 0x20 && value < 0x7F) {
            EXPECT_EQ(code_point, char32_t(value));
        }
        if (control) {
            EXPECT_EQ(rowscan::cp437_from_unicode(code_point), std::nullopt) << value;
            if (value != 0) {
                EXPECT_EQ(rowscan::cp437_control_graphic(code_point), byte) << value;
            }
        } else {
            EXPECT_EQ(rowscan::cp437_from_unicode(code_point), byte) << value;
        }
    }
    EXPECT_EQ(rowscan::cp437_from_unicode(U'€'), std::nullopt);
    EXPECT_EQ(rowscan::cp437_from_unicode(U'\u0085'), std::nullopt);
}

TEST(Encoding, Names)
{
    EXPECT_EQ(sr::parse_encoding("auto"), Encoding::automatic);
    EXPECT_EQ(sr::parse_encoding("AUTO"), Encoding::automatic);
    EXPECT_EQ(sr::parse_encoding("utf-8"), Encoding::utf8);
    EXPECT_EQ(sr::parse_encoding("UTF8"), Encoding::utf8);
    EXPECT_EQ(sr::parse_encoding("cp437"), Encoding::cp437);
    for (const char* name : {"latin-1", "Latin1", "ISO-8859-1"})
        EXPECT_EQ(sr::parse_encoding(name), Encoding::latin1) << name;
    const struct {
        const char* name;
        Encoding encoding;
    } named[] = {
        {"windows-1252", Encoding::windows1252},
        {"CP1252", Encoding::windows1252},
        {"iso-8859-2", Encoding::iso8859_2},
        {"Latin2", Encoding::iso8859_2},
        {"KOI8-R", Encoding::koi8r},
        {"koi8r", Encoding::koi8r},
        {"mac-roman", Encoding::macroman},
        {"macintosh", Encoding::macroman},
        {"UTF-16", Encoding::utf16},
        {"utf32", Encoding::utf32},
    };
    for (const auto& n : named) EXPECT_EQ(sr::parse_encoding(n.name), n.encoding) << n.name;
    EXPECT_EQ(sr::parse_encoding("ebcdic"), std::nullopt);
    EXPECT_EQ(sr::parse_encoding("latin"), std::nullopt);
    EXPECT_EQ(sr::parse_encoding("utf-8 utf8"), std::nullopt);
    EXPECT_EQ(sr::parse_encoding(""), std::nullopt);
    for (const sr::EncodingInfo& info : sr::encodings()) {
        EXPECT_EQ(sr::parse_encoding(sr::encoding_name(info.encoding)), info.encoding);
        EXPECT_EQ(&sr::encoding_info(info.encoding), &info);
        EXPECT_EQ(info.decode == nullptr, info.encoding == Encoding::automatic) << info.names;
    }
    EXPECT_EQ(sr::encoding_name(Encoding::latin1), std::string("latin-1"));
    EXPECT_EQ(sr::encoding_names(),
              "auto, utf-8, cp437, latin-1, windows-1252, iso-8859-2, koi8-r, mac-roman, utf-16, "
              "utf-32, windows-1251, cp737, cp775, cp850, cp851, cp852, cp855, cp857, cp858, "
              "cp860, cp861, cp862, cp863, cp865, cp866, cp869 or cp1125");
    // The DOS code pages by the names people type.
    EXPECT_EQ(sr::parse_encoding("IBM866"), Encoding::cp866);
    EXPECT_EQ(sr::parse_encoding("866"), Encoding::cp866);
    EXPECT_EQ(sr::parse_encoding("437"), Encoding::cp437);
    EXPECT_EQ(sr::parse_encoding("cp1251"), Encoding::windows1251);
    EXPECT_EQ(sr::parse_encoding("cp864"), std::nullopt);
}

// What every program's --encoding answers: the encoding, or the names there are.
TEST(Encoding, Option)
{
    using Answer = std::variant<Encoding, std::string>;
    EXPECT_EQ(sr::encoding_option("UTF-8"), Answer(Encoding::utf8));
    EXPECT_EQ(sr::encoding_option("cp437"), Answer(Encoding::cp437));
    EXPECT_EQ(sr::encoding_option("cp1252"), Answer(Encoding::windows1252));
    EXPECT_EQ(sr::encoding_option("latin1"), Answer(Encoding::latin1));
    const std::string names =
        "(auto, utf-8, cp437, latin-1, windows-1252, iso-8859-2, koi8-r, mac-roman, utf-16, "
        "utf-32, windows-1251, cp737, cp775, cp850, cp851, cp852, cp855, cp857, cp858, cp860, "
        "cp861, cp862, cp863, cp865, cp866, cp869 or cp1125)";
    EXPECT_EQ(sr::encoding_option("ebcdic"), Answer("unknown encoding 'ebcdic' " + names));
    EXPECT_EQ(sr::encoding_option(""), Answer("unknown encoding '' " + names));
}

sr::Sheet read(const std::string& input, Encoding encoding)
{
    sr::ReadOptions options;
    options.encoding = encoding;
    return sr::read_sheet(input, options);
}

// ---- Good sheets ---------------------------------------------------------------

struct GoodCase {
    const char* name;
    Encoding encoding;
    std::string input;
    std::string sheet;
};

const std::vector<GoodCase>& good_cases()
{
    static const std::vector<GoodCase> cases = {
        {"empty_file", Encoding::utf8, "", ""},
        {"row_padded", Encoding::utf8, "AB\n", row("AB")},
        // KOI8-R, Windows-1251 and UTF-8 Cyrillic are shown in code page 866, its bytes as they
        // are; Greek in 737, Polish in 852; a DOS code page's bytes stay as they are.
        {"koi8_r_text_as_asked", Encoding::koi8r, "\xF0\xD2\xC9\xD7\xC5\xD4",
         "\x8F\xE0\xA8\xA2\xA5\xE2"},
        {"windows_1251_text_as_asked", Encoding::windows1251, "\xCF\xF0\xE8\xE2\xE5\xF2",
         "\x8F\xE0\xA8\xA2\xA5\xE2"},
        {"utf8_cyrillic_in_866", Encoding::utf8, "Привет, ёж",
         "\x8F\xE0\xA8\xA2\xA5\xE2, \xF1\xA6"},
        {"cp866_bytes_kept", Encoding::cp866, "\x8F\xE0\xA8\xA2\xA5\xE2 \xFC\xB0\xDB",
         "\x8F\xE0\xA8\xA2\xA5\xE2 \xFC\xB0\xDB"},
        {"utf8_greek_in_737", Encoding::utf8, "Καλημέρα", "\x89\x98\xA2\x9E\xA3\xE2\xA8\x98"},
        {"utf8_polish_in_852", Encoding::utf8, "Zażółć gęślą jaźń",
         "Za\xBE\xA2\x88\x86 g\xA9\x98l\xA5 ja\xAB\xE4"},
        {"utf8_accented_capitals_in_850", Encoding::utf8, "À la CRÈME", "\xB7 la CR\xD4ME"},
        {"blank_lines_are_blank_rows", Encoding::utf8, "\n\n", row("") + row("")},
        {"partial_last_row_kept_short", Encoding::utf8, "AB\n ", row("AB") + " "},
        {"full_row_with_and_without_newline", Encoding::utf8,
         std::string(80, 'x') + "\n" + std::string(80, 'y'),
         std::string(80, 'x') + std::string(80, 'y')},
        {"crlf", Encoding::utf8, "A\r\nB\r\nC", row("A") + row("B") + "C"},
        {"bom_dropped", Encoding::utf8, "\xEF\xBB\xBFHi\n", row("Hi")},
        {"bom_only", Encoding::utf8, "\xEF\xBB\xBF", ""},
        {"tab_to_next_stop", Encoding::utf8, "a\tb\t\tc\n", row("a       b               c")},
        {"tab_on_a_stop_moves_a_full_stop", Encoding::utf8, "12345678\tX\n",
         row("12345678        X")},
        {"tab_may_end_at_column_80", Encoding::utf8, std::string(79, '-') + "\t\n",
         std::string(79, '-') + " "},
        {"tab_in_partial_row_not_padded", Encoding::utf8, "a\t", "a       "},
        {"graphics_in_utf8", Encoding::utf8, "█▄▌▐▀║─╟╚╔═╫·■░\n",
         row("\xDB\xDC\xDD\xDE\xDF\xBA\xC4\xC7\xC8\xC9\xCD\xD7\xFA\xFE\xB0")},
        // A multi-byte character takes one column: 80 of them fill the row exactly.
        {"multibyte_characters_count_one_column", Encoding::utf8,
         [] {
             std::string s;
             for (int i = 0; i < 80; ++i) s += "▀";
             return s + "\n";
         }(),
         std::string(80, '\xDF')},
        {"letters_and_nbsp_in_utf8", Encoding::utf8, "Çüé ßµ√ⁿ²\u00A0",
         "\x80\x81\x82 \xE1\xE6\xFB\xFC\xFD\xFF"},
        // auto: valid UTF-8 is read as UTF-8, BOM or not; anything else as CP437 bytes.
        {"auto_reads_utf8", Encoding::automatic, "\xEF\xBB\xBF█ Hi\n", row("\xDB Hi")},
        {"auto_reads_plain_ascii", Encoding::automatic, "Hi", "Hi"},
        {"auto_reads_the_rest_as_cp437", Encoding::automatic, "\xDB\xDC caf\x82\n",
         row("\xDB\xDC caf\x82")},
        {"auto_one_bad_byte_makes_all_cp437", Encoding::automatic, "\xC3\xA9\xFF", "\xC3\xA9\xFF"},
        {"cp437_passthrough", Encoding::cp437, "\xDB\xDC\x80\xFF\t|\r\n\xEF\xBB\xBF",
         row("\xDB\xDC\x80\xFF    |") + "\xEF\xBB\xBF"},
        // DOS text ends at Ctrl-Z; what follows it (a SAUCE record, say) is not read, even when
        // it would not be valid UTF-8 or not a sheet at all.
        {"text_ends_at_dos_end_of_file_mark", Encoding::utf8, "AB\n\x1A", row("AB")},
        {"nothing_after_the_mark_counts", Encoding::automatic,
         "\xE2\x96\x88\n\x1ASAUCE00\xFF\x01" + std::string(200, 'x'), row("\xDB")},
        {"mark_mid_row_ends_the_row_there", Encoding::cp437, "AB\x1A\nCD\n", "AB"},
        // A SAUCE record and its comments end the text with no mark before them too.
        {"sauce_record_without_mark_is_no_text", Encoding::automatic,
         "\xE2\x96\x88\n" + sauce_tail(0), row("\xDB")},
        {"sauce_comments_without_mark_are_no_text", Encoding::automatic,
         "\xE2\x96\x88\n" + sauce_tail(3), row("\xDB")},
        // Latin-1 (read as Windows-1252): each letter CP437 has becomes its CP437 byte.
        {"latin1_letters_cp437_has", Encoding::latin1,
         "Caf\xE9 \xA3"
         "15\r\n\t\xBF\xA1!",
         row("Caf\x82 \x9C"
             "15") +
             "        \xA8\xAD!"},
        {"latin1_high_half", Encoding::latin1,
         "\xC7\xFC\xE2\xE4\xD1\xF1\xAB\xBB\xB0\xB1\xB2\xB5\xB7\xA0\xDF\xF7\xAA\xBA\xBD\xBC"
         "\xAC\xA5\xA2\xC5\xE6",
         "\x80\x81\x83\x84\xA5\xA4\xAE\xAF\xF8\xF1\xFD\xE6\xFA\xFF\xE1\xF6\xA6\xA7\xAB\xAC"
         "\xAA\x9D\x9B\x8F\x91"},
        {"latin1_byte_order_mark_is_three_letters", Encoding::latin1, "\xEF\xBB\xBFx",
         "\x8B\xAF\xA8x"},
        // auto reads high bytes that are letters inside words as Windows-1252.
        {"auto_reads_windows_1252_letters", Encoding::automatic,
         "Caf\xE9 \xA3"
         "15, na\xEFve gar\xE7on",
         "Caf\x82 \x9C"
         "15, na\x8Bve gar\x87on"},
        // Byte order marks: UTF-16 and UTF-32 of either order, read whole; a Ctrl-Z byte inside
        // a unit (U+221A is 1Ah 22h) is no end of file.
        {"auto_reads_utf16le_by_its_mark", Encoding::automatic,
         "\xFF\xFE"
         "A\0\x88\x25\n\0\x1A\x22\r\0\n\0"s,
         row("A\xDB") + row("\xFB")},
        {"auto_reads_utf16be_by_its_mark", Encoding::automatic, "\xFE\xFF\0A\x25\x88\0\n"s,
         row("A\xDB")},
        {"auto_reads_utf32le_by_its_mark", Encoding::automatic, "\xFF\xFE\0\0A\0\0\0\x88\x25\0\0"s,
         "A\xDB"},
        {"auto_reads_utf32be_by_its_mark", Encoding::automatic, "\0\0\xFE\xFF\0\0\0A\0\0\x25\x88"s,
         "A\xDB"},
        {"utf16_without_a_mark_by_its_zero_bytes", Encoding::utf16, "\0H\0i\x25\x88"s, "Hi\xDB"},
        {"utf16_ctrl_z_unit_ends_the_text", Encoding::utf16, "H\0\x1A\0i\0"s, "H"},
        // CR CR LF, a CRLF file whose LFs were made CRLF again, ends its lines as CRLF does.
        {"cr_cr_lf_is_a_line_end", Encoding::utf8, "A\r\r\nB\r\r\n", row("A") + row("B")},
        // The other single-byte encodings, as asked: what CP437 has of each.
        {"iso_8859_2_letters_cp437_has", Encoding::iso8859_2, "\xF3\xE1\xE9\xB0\xDF",
         "\xA2\xA0\x82\xF8\xE1"},
        {"koi8_r_box_drawing", Encoding::koi8r, "\x80\x81\x8B\x8D\x90\xA0\xA1\xBE",
         "\xC4\xB3\xDF\xDB\xB0\xCD\xBA\xCE"},
        {"mac_roman_letters_cp437_has", Encoding::macroman, "\x8E\x8F\x82\x8D\xA7\xC7",
         "\x82\x8A\x80\x87\xE1\xAE"},
        {"largest_sheet", Encoding::utf8,
         [] {
             std::string s;
             for (int i = 0; i < 817; ++i) s += "\n";
             return s + std::string(15, '.');
         }(),
         std::string(817 * 80, ' ') + std::string(15, '.')},
    };
    return cases;
}

void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.name; }

class GoodSheet : public testing::TestWithParam<GoodCase> {};

TEST_P(GoodSheet, ConvertsToTheseBytes)
{
    const GoodCase& c = GetParam();
    const sr::Sheet result = read(c.input, c.encoding);
    ASSERT_TRUE(result.clean()) << sr::format_messages("sheet", result);
    EXPECT_EQ(result.text, bytes(c.sheet));
    EXPECT_NE(result.encoding, Encoding::automatic);
}

INSTANTIATE_TEST_SUITE_P(Table, GoodSheet, testing::ValuesIn(good_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// What auto chose is told, for the caller's messages.
TEST(AutoEncoding, ReportsTheEncodingUsed)
{
    EXPECT_EQ(read("█\n", Encoding::automatic).encoding, Encoding::utf8);
    EXPECT_EQ(read("\xDB\n", Encoding::automatic).encoding, Encoding::cp437);
    EXPECT_EQ(read("", Encoding::automatic).encoding, Encoding::utf8);
    EXPECT_EQ(read("█\n", Encoding::cp437).encoding, Encoding::cp437);
}

// ---- Sheets shown with warnings -------------------------------------------------

struct Expected {
    std::size_t line;
    std::size_t column;
    std::vector<std::string> gist;  // each must appear in the message
};

struct WarnedCase {
    const char* name;
    Encoding encoding;
    std::string input;
    std::vector<Expected> warnings;                   // every warning, in file order
    std::optional<std::string> sheet = std::nullopt;  // what is shown, where the case says
};

const std::string ENCODING_HINT =
    "the file is read as UTF-8 as asked: if it is CP437, use --encoding cp437";

std::string repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

const std::vector<WarnedCase>& warned_cases()
{
    static const std::vector<WarnedCase> cases = {
        // A row wider than 80 columns goes on in the next row, after tabs are expanded.
        {"long_row",
         Encoding::utf8,
         std::string(83, 'x') + "\n",
         {{1, 81, {"row is 83 columns long; columns 81-83 go on in the next row"}}},
         std::string(80, 'x') + row("xxx")},
        {"long_row_by_one",
         Encoding::utf8,
         std::string(81, 'x'),
         {{1, 81, {"row is 81 columns long; column 81 goes on in the next row"}}},
         std::string(81, 'x')},
        {"long_row_by_tab",
         Encoding::utf8,
         "ok\n" + std::string(80, 'x') + "\t",
         {{2, 81, {"row is 88 columns long"}}},
         row("ok") + std::string(88, 'x').replace(80, 8, 8, ' ')},
        {"tab_across_the_row_end",
         Encoding::utf8,
         std::string(78, 'x') + "\ty\n",
         {{1, 81, {"row is 81 columns long"}}},
         std::string(78, 'x') + "  " + row("y")},
        {"long_row_of_graphics",
         Encoding::utf8,
         repeat("█", 81),
         {{1, 81, {"row is 81 columns long"}}},
         std::string(81, '\xDB')},
        {"long_row_cp437",
         Encoding::cp437,
         std::string(81, '\xDB'),
         {{1, 81, {"row is 81 columns long"}}}},
        {"very_long_row_goes_on_in_several",
         Encoding::utf8,
         std::string(562, 'x') + "\nend\n",
         {{1, 81, {"row is 562 columns long; columns 81-562 go on in the next 7 rows"}}},
         std::string(560, 'x') + row("xx") + row("end")},
        {"row_of_160_fills_two_rows",
         Encoding::utf8,
         std::string(160, 'x') + "\n",
         {{1, 81, {"row is 160 columns long; columns 81-160 go on in the next row"}}},
         std::string(160, 'x')},
        // Every warning of a long row is told, before and after column 81, in file order.
        {"fault_and_long_row",
         Encoding::utf8,
         "12345\xC2\x85" + std::string(90, 'x'),
         {{1, 6, {"control character U+0085 is not in CP437, shown as '?'"}},
          {1, 81, {"row is 96 columns long"}}},
         "12345?" + std::string(90, 'x')},
        {"fault_past_column_80",
         Encoding::utf8,
         std::string(85, 'x') + "€",
         {{1, 81, {"row is 86 columns long"}}, {1, 86, {"U+20AC"}}},
         std::string(85, 'x') + "?"},
        {"every_fault_of_a_row",
         Encoding::utf8,
         "a€b\xC2\x9F"
         "c€",
         {{1, 2, {"U+20AC"}}, {1, 4, {"U+009F"}}, {1, 6, {"U+20AC"}}},
         "a?b?c?"},
        {"faults_on_several_lines",
         Encoding::utf8,
         "ok\n€\nok\n" + std::string(81, '-') + "\n\xC2\x80",
         {{2, 1, {"U+20AC"}}, {4, 81, {"row is 81 columns long"}}, {5, 1, {"U+0080"}}}},
        // A carriage return that ends no line is left out; CRLF is a line end.
        {"lone_carriage_return",
         Encoding::utf8,
         "a\rb\r\r\r\n",
         {{1, 2, {"carriage return without a line feed, left out"}},
          {1, 3, {"carriage return without a line feed"}}},
         row("ab")},
        // ANSI escapes show as their characters, ESC as its glyph, with one warning for them all.
        {"escape_codes_utf8",
         Encoding::utf8,
         "ok\n\x1B(Bhi\x1B=\n\x1BM",
         {{2, 1, {"escape code", "ANSI colour", "the file has 3 of them"}}},
         row("ok") + row("\x1B(Bhi\x1B=") + "\x1BM"},
        {"escape_cp437",
         Encoding::cp437,
         "\xDB\x1B(B",
         {{1, 2, {"escape code", "the file has 1 of them"}}},
         "\xDB\x1B(B"},
        {"latin1_control", Encoding::latin1, "a\x1B=", {{1, 2, {"escape code"}}}, "a\x1B="},
        // What CP437 cannot show is '?': from UTF-8, from Latin-1, and the bytes that are not
        // UTF-8 where UTF-8 is asked for.
        {"c1_control_utf8",
         Encoding::utf8,
         "x\u0085",
         {{1, 2, {"control character U+0085 is not in CP437"}}},
         "x?"},
        {"latin1_text",
         Encoding::utf8,
         "caf\xE9\n",
         {{1, 4, {"invalid UTF-8 byte 0xE9, shown as '?'", ENCODING_HINT}}},
         row("caf?")},
        {"cp437_text",
         Encoding::utf8,
         "ok\n\xDB\xDB",
         {{2, 1, {"invalid UTF-8 byte 0xDB", ENCODING_HINT}}, {2, 2, {"invalid UTF-8 byte 0xDB"}}},
         row("ok") + "??"},
        {"stray_continuation", Encoding::utf8, "\x82", {{1, 1, {"invalid UTF-8 byte 0x82"}}}, "?"},
        {"overlong",
         Encoding::utf8,
         "\xC0\xAF",
         {{1, 1, {"invalid UTF-8 byte 0xC0"}}, {1, 2, {"0xAF"}}},
         "??"},
        {"surrogate",
         Encoding::utf8,
         "ab\xED\xA0\x80",
         {{1, 3, {"invalid UTF-8 byte 0xED"}}, {1, 4, {"0xA0"}}, {1, 5, {"0x80"}}},
         "ab???"},
        {"past_u10ffff",
         Encoding::utf8,
         "\xF4\x90\x80\x80",
         {{1, 1, {"0xF4"}}, {1, 2, {"0x90"}}, {1, 3, {"0x80"}}, {1, 4, {"0x80"}}}},
        {"truncated_at_end",
         Encoding::utf8,
         "a\xE2\x96",
         {{1, 2, {"invalid UTF-8 byte 0xE2"}}, {1, 3, {"0x96"}}},
         "a??"},
        {"not_in_cp437",
         Encoding::utf8,
         "price: €",
         {{1, 8, {"character U+20AC is not in CP437, shown as '?'"}}},
         "price: ?"},
        {"bom_not_at_start", Encoding::utf8, "a\xEF\xBB\xBF", {{1, 2, {"U+FEFF"}}}, "a?"},
        {"beyond_bmp",
         Encoding::automatic,
         "note \xF0\x9F\x8E\xB5",
         {{1, 6, {"character U+1F3B5 is not in CP437"}}},
         "note ?"},
        // A UTF-8 file with a few stray bytes is read as UTF-8, each stray run by the single-byte
        // encoding its bytes read best in, told where it is.
        {"auto_reads_utf8_with_a_stray_byte",
         Encoding::automatic,
         repeat("é", 41) + "\n\xFF",
         {{2, 1, {"byte 0xFF not UTF-8, read as CP437"}}},
         std::string(41, '\x82') + std::string(39, ' ') + "\xFF"},
        {"auto_reads_a_latin1_line_in_a_utf8_file",
         Encoding::automatic,
         repeat("═", 12) + "\nCaf\xE9 cr\xE8me, d\xE9j\xE0\n" + repeat("═", 12),
         {{2, 4, {"byte 0xE9 not UTF-8, read as Windows-1252"}},
          {2, 8, {"byte 0xE8"}},
          {2, 14, {"byte 0xE9"}},
          {2, 16, {"byte 0xE0"}}},
         row(std::string(12, '\xCD')) + row("Caf\x82 cr\x8Ame, d\x82j\x85") +
             std::string(12, '\xCD')},
        {"auto_reads_a_stray_run_as_one",
         Encoding::automatic,
         repeat("▀", 6) + " \xDB\xDB\xDB\xDB\xDB\xDB",
         {{1, 8, {"bytes 0xDB 0xDB 0xDB 0xDB ... not UTF-8, read as CP437"}}},
         std::string(6, '\xDF') + " " + std::string(6, '\xDB')},
        // The hints name every other encoding.
        {"invalid_utf8_hint_names_the_other_encodings",
         Encoding::utf8,
         "\xA3"
         "15",
         {{1, 1, {ENCODING_HINT + "; if it is Latin-1, use --encoding latin-1"}}}},
        // Cyrillic is shown in code page 866; what it lacks is '?'.
        {"cyrillic_in_code_page_866",
         Encoding::utf8,
         "ok\nЖук и €\nЁж",
         {{2, 7, {"character U+20AC is not in code page 866, shown as '?'"}}},
         row("ok") + row("\x86\xE3\xAA \xA8 ?") + "\xF0\xA6"},
        // The letters of a script the code page lacks are one warning, at the first, counting
        // them.
        {"hebrew_letters_told_once",
         Encoding::utf8,
         "Жук и жуки\nשלום и שלום",
         {{2, 1, {"8 Hebrew letters (the first U+05E9) are not in code page 866, shown as '?'"}}},
         row("\x86\xE3\xAA \xA8 \xA6\xE3\xAA\xA8") + "???? \xA8 ????"},
        {"thai_letters_told_once_in_437",
         Encoding::utf8,
         "caf\xC3\xA9 ไทย",
         {{1, 6, {"3 Thai letters (the first U+0E44) are not in CP437, shown as '?'"}}},
         "caf\x82 ???"},
        // A byte order mark says UTF-8: a stray byte after it is a fault, not a sign of CP437.
        {"bom_and_a_stray_byte_under_auto",
         Encoding::automatic,
         "\xEF\xBB\xBF"
         "caf\xC3\xA9 \xFF\n",
         {{1, 6, {"invalid UTF-8 byte 0xFF", "since it begins with UTF-8's byte order mark"}}},
         row("caf\x82 ?")},
        {"bom_and_a_stray_byte_on_a_later_line",
         Encoding::automatic,
         "\xEF\xBB\xBF\xE2\x96\x88\n\t\xE2\x96\x88\x96\n",
         {{2, 10, {"invalid UTF-8 byte 0x96"}}}},
        // Latin-1: what CP437 cannot show is '?' as in any encoding.
        {"latin1_ellipsis_is_not_in_cp437",
         Encoding::latin1,
         "Caf\xE9 \x85 \xA3"
         "15",
         {{1, 6, {"character U+2026 is not in CP437"}}},
         "Caf\x82 ? \x9C"
         "15"},
        {"latin1_euro", Encoding::latin1, "\x80", {{1, 1, {"character U+20AC is not in CP437"}}}},
        {"latin1_undefined_byte_is_a_c1_control",
         Encoding::latin1,
         "ab\x81",
         {{1, 3, {"control character U+0081"}}},
         "ab?"},
        // (Its Â is shown in code page 850.)
        {"latin1_long_row_of_a_utf8_file",
         Encoding::latin1,
         std::string(80, 'x') + "\xC2\xB0",
         {{1, 81, {"read as Latin-1 as asked, but it is valid UTF-8: --encoding utf-8"}}}},
        {"cp437_asked_for_a_utf8_file",
         Encoding::cp437,
         repeat("═", 30) + "\n",
         {{1, 81, {"row is 90 columns long", "valid UTF-8: --encoding utf-8 reads it"}}}},
        // A sheet longer than the viewer reaches shows the rows that fit, and says so in rows,
        // where the first row left out begins.
        {"sheet_too_long",
         Encoding::utf8,
         std::string(818, '\n'),
         {{818, 1, {"shows rows 1-817 of 818: the viewer holds at most 817 rows"}}},
         std::string(817 * 80, ' ')},
        {"sheet_too_long_by_one_byte",
         Encoding::utf8,
         std::string(817, '\n') + std::string(16, '.'),
         {{818, 1, {"shows rows 1-817 of 818"}}},
         std::string(817 * 80, ' ')},
        {"sheet_far_too_long",
         Encoding::utf8,
         std::string(4000, '\n'),
         {{818, 1, {"shows rows 1-817 of 4,000"}}}},
        {"rows_past_the_limit_counted_after_wrapping",
         Encoding::automatic,
         std::string(817, '\n') + std::string(200, 'x') + "\n" + repeat("█\t\n", 3),
         {{818, 1, {"shows rows 1-817 of 823"}}}},
        {"a_wide_row_cut_by_the_limit",
         Encoding::utf8,
         std::string(816, '\n') + std::string(100, 'x') + "\n",
         {{817, 81, {"row is 100 columns long"}}, {817, 81, {"shows rows 1-817 of 818"}}},
         std::string(816 * 80, ' ') + std::string(80, 'x')},
        // What is not shown is not warned of: the rows left out are told as one.
        {"nothing_past_the_limit_is_warned_of",
         Encoding::utf8,
         std::string(900, '\n') + "\x1B(B€" + std::string(100, 'x'),
         {{818, 1, {"shows rows 1-817 of 902"}}}},
        // Nor what is in the row that does not fit, though it was read before the row ended.
        {"nothing_in_the_row_cut_is_warned_of",
         Encoding::utf8,
         std::string(817, '\n') + "x\xF5\xF5" + std::string(80, 'y') + "\n\n",
         {{818, 1, {"shows rows 1-817 of 820"}}}},
        {"a_wide_rows_rest_cut_with_what_it_holds",
         Encoding::utf8,
         std::string(816, '\n') + std::string(85, 'x') + "\xF5\x1B\n",
         {{817, 81, {"row is 87 columns long"}}, {817, 81, {"shows rows 1-817 of 818"}}}},
    };
    return cases;
}

void PrintTo(const WarnedCase& c, std::ostream* os) { *os << c.name; }

class WarnedSheet : public testing::TestWithParam<WarnedCase> {};

TEST_P(WarnedSheet, IsShownAndTellsEveryWarningWithLineAndColumn)
{
    const WarnedCase& c = GetParam();
    const sr::Sheet result = read(c.input, c.encoding);
    ASSERT_TRUE(result.ok()) << sr::format_messages("sheet", result);
    EXPECT_FALSE(result.clean());
    if (c.sheet) {
        EXPECT_EQ(result.text, bytes(*c.sheet));
    }
    EXPECT_EQ(result.unreported_warnings, 0u);
    ASSERT_EQ(result.warnings.size(), c.warnings.size()) << sr::format_messages("sheet", result);
    for (std::size_t i = 0; i < c.warnings.size(); ++i) {
        const sr::SheetMessage& warning = result.warnings[i];
        SCOPED_TRACE("warning " + std::to_string(i) + ": " + warning.message);
        EXPECT_EQ(warning.line, c.warnings[i].line);
        EXPECT_EQ(warning.column, c.warnings[i].column);
        for (const std::string& part : c.warnings[i].gist)
            EXPECT_NE(warning.message.find(part), std::string::npos) << part;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WarnedSheet, testing::ValuesIn(warned_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The control bytes are the glyphs the VGA draws for them, from CP437 bytes, from the characters
// a UTF-8 file writes them as, and from the controls of a text file; none is a warning. A NUL
// shows blank, as the VGA draws it; tab, line feed, carriage return before it and Ctrl-Z keep
// their meaning.
TEST(ControlGlyphs, AreShownAsTheVgaDrawsThemWithoutAWarning)
{
    std::string cp437, utf8, controls, expected;
    for (int value = 1; value < 0x20; ++value) {
        if (value == 0x09 || value == 0x0A || value == 0x0D || value == 0x1A || value == 0x1B)
            continue;
        const auto byte = static_cast<std::uint8_t>(value);
        cp437 += static_cast<char>(byte);
        controls += static_cast<char>(byte);
        const char32_t glyph = rowscan::unicode_from_cp437(byte);
        utf8 += glyph < 0x800 ? std::string{static_cast<char>(0xC0 | (glyph >> 6)),
                                            static_cast<char>(0x80 | (glyph & 0x3F))}
                              : std::string{static_cast<char>(0xE0 | (glyph >> 12)),
                                            static_cast<char>(0x80 | ((glyph >> 6) & 0x3F)),
                                            static_cast<char>(0x80 | (glyph & 0x3F))};
        expected += static_cast<char>(byte);
    }
    cp437 += "\x7F";
    controls += "\x7F";
    utf8 += "⌂";
    expected += "\x7F";
    // The glyphs of tab, line feed, carriage return and Ctrl-Z from UTF-8: ○ ◙ ♪ →.
    const sr::Sheet specials = read("○◙♪→", Encoding::utf8);
    EXPECT_TRUE(specials.clean()) << sr::format_messages("s", specials);
    EXPECT_EQ(specials.text, bytes("\x09\x0A\x0D\x1A"));

    const struct {
        const char* name;
        std::string input;
        Encoding encoding;
    } cases[] = {
        {"cp437_bytes", cp437, Encoding::cp437},
        {"utf8_glyphs", utf8, Encoding::utf8},
        {"ascii_controls_under_auto", controls, Encoding::automatic},
        {"latin1_controls", controls, Encoding::latin1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sr::Sheet result = read(c.input + "\r\n" + "a\0b"s, c.encoding);
        EXPECT_TRUE(result.clean()) << sr::format_messages("s", result);
        EXPECT_EQ(result.text, bytes(row(expected) + "a b"));
    }
}

// The dots of the box, the smiley and the house as a UTF-8 file writes them.
TEST(ControlGlyphs, PastedCharacters)
{
    EXPECT_EQ(read("hi ☺ ► ¶ § ⌂", Encoding::utf8).text, bytes("hi \x01 \x10 \x14 \x15 \x7F"));
    EXPECT_TRUE(read("hi ☺ ► ¶ § ⌂", Encoding::utf8).clean());
    EXPECT_EQ(read("\x95 item", Encoding::latin1).text, bytes("\x07 item"));
}

// The rows the text lays out into, shown or not.
TEST(SheetRows, CountsTheRowsShownAndAll)
{
    const sr::Sheet result = read(std::string(1490, '\n'), Encoding::utf8);
    EXPECT_EQ(result.rows, 1490u);
    EXPECT_EQ(result.rows_shown, 817u);
    const sr::Sheet wrapped = read("a\n" + std::string(170, 'x'), Encoding::utf8);
    EXPECT_EQ(wrapped.rows, 4u);
    EXPECT_EQ(wrapped.rows_shown, 4u);
    EXPECT_EQ(read("", Encoding::utf8).rows, 0u);
}

// A door with less room (a .COM) lowers the limit and says why itself.
TEST(SheetLimit, CallerLimitAndMessage)
{
    sr::ReadOptions options;
    options.max_sheet_bytes = 200;
    options.too_long = "SHEET.COM has room for no more";
    const sr::Sheet result = sr::read_sheet("a\nb\n" + std::string(41, 'c'), options);
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0].line, 3u);
    EXPECT_EQ(result.warnings[0].column, 1u);
    EXPECT_EQ(result.warnings[0].message, "shows rows 1-2 of 3: SHEET.COM has room for no more");
    EXPECT_EQ(result.text, bytes(row("a") + row("b")));
    EXPECT_TRUE(sr::read_sheet("a\nb\n" + std::string(40, 'c'), options).clean());
}

// Thousands of warnings: the first ones are kept, the rest counted, and told as one line.
TEST(WarningCap, KeepsTheFirstAndCountsTheRest)
{
    const sr::Sheet result = read(repeat("€", 5000), Encoding::utf8);
    EXPECT_EQ(result.warnings.size(), sr::MAX_REPORTED_WARNINGS);
    EXPECT_EQ(result.warning_count(), 5000u + 1u);  // 5000 characters, then the row's length
    const sr::Sheet lines = read(repeat("€\n", 500), Encoding::utf8);
    EXPECT_EQ(lines.warning_count(), 500u);
    EXPECT_EQ(lines.warnings.back().line, sr::MAX_REPORTED_WARNINGS);

    const std::string text = sr::format_messages("s.txt", lines);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
              static_cast<long>(sr::MAX_REPORTED_WARNINGS) + 1);
    EXPECT_EQ(text.rfind("s.txt:1:1: warning: character U+20AC is not in CP437, shown as '?'\n", 0),
              0u);
    EXPECT_NE(text.find("\ns.txt: and 480 more warnings: 480 characters not in CP437\n"),
              std::string::npos)
        << text;

    const sr::Sheet one_more = read(repeat("€\n", 21), Encoding::utf8);
    EXPECT_NE(sr::format_messages("s.txt", one_more)
                  .find("s.txt: and 1 more warning: 1 character not in CP437\n"),
              std::string::npos);
    EXPECT_EQ(sr::format_messages("s.txt", read("fine", Encoding::utf8)), "");
    EXPECT_NE(sr::format_messages("s.txt", read(repeat("€", 1100), Encoding::utf8))
                  .find("s.txt: and 1,081 more warnings: 1,080 characters not in CP437, 1 long "
                        "row\n"),
              std::string::npos);
}

TEST(FormatMessages, CompilerStyle)
{
    EXPECT_EQ(sr::format_warning("text/sheet.txt", {12, 81, "row is 83 columns long"}),
              "text/sheet.txt:12:81: warning: row is 83 columns long");
    EXPECT_EQ(sr::format_error("s.txt", {0, 0, "cannot read"}), "s.txt: error: cannot read");
    EXPECT_EQ(sr::format_warning("-", {1, 2, "x"}), "<stdin>:1:2: warning: x");
    const sr::Sheet warned = read("€\n", Encoding::utf8);
    EXPECT_EQ(sr::format_refusal("s.txt", warned, "--lenient packs what rowscan shows"),
              "s.txt: error: 1 warning (the sheet shows otherwise than written); --lenient packs "
              "what rowscan shows\n");
}

// A name is printed with its control bytes escaped: no escape sequence reaches the terminal, and
// no newline in a name forges a message line.
TEST(FormatMessages, NamesAreEscaped)
{
    const std::string name = "\x1b]2;owned\a\x1b[2Jx\n.txt: error: forged";
    const std::string shown = "\\x1b]2;owned\\x07\\x1b[2Jx\\n.txt: error: forged";
    EXPECT_EQ(sr::format_warning(name, {3, 4, "row is 83 columns long"}),
              shown + ":3:4: warning: row is 83 columns long");
    const sr::Sheet many = read(repeat("€\n", 21), Encoding::utf8);
    const std::string text = sr::format_messages(name, many);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 21);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_NE(text.find("\n" + shown + ": and 1 more warning: 1 character not in CP437\n"),
              std::string::npos)
        << text;
}

// ---- How auto reads a file, and the note that says so ---------------------------

// Small sheets made for the case (tests/fixtures/encodings/), each in one encoding: auto picks it,
// says so in one note first, and shows what the same text written as UTF-8 shows.
struct FixtureCase {
    const char* file;
    Encoding chosen;
    const char* iconv_name;  // how glibc reads the whole file, for what it shows
    std::vector<std::string> note;
};

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string ENCODINGS = ROWSCAN_SOURCE_DIR "/tests/fixtures/encodings/";

TEST(AutoEncoding, ReadsEachFixtureInItsEncodingAndSaysSoFirst)
{
    const FixtureCase cases[] = {
        {"cp437_art.txt",
         Encoding::cp437,
         "CP437",
         {"read as CP437: not UTF-8 at 1:3, 103 block and box-drawing characters",
          "; --encoding windows-1252 reads it as Windows text"}},
        {"windows1252.txt",
         Encoding::windows1252,
         "WINDOWS-1252",
         {"read as Windows-1252: not UTF-8 at 1:4, 4 accented letters", "no box drawing",
          "--encoding cp437 reads it as DOS text"}},
        {"latin1.txt",
         Encoding::windows1252,
         "ISO-8859-1",
         {"read as Windows-1252: not UTF-8 at 1:11"}},
        {"iso8859_2.txt",
         Encoding::iso8859_2,
         "ISO-8859-2",
         {"read as ISO-8859-2: not UTF-8 at 1:3"}},
        {"koi8r.txt",
         Encoding::koi8r,
         "KOI8-R",
         {"read as KOI8-R: not UTF-8 at 1:1", "Cyrillic letters"}},
        {"macroman.txt", Encoding::macroman, "MACINTOSH", {"read as MacRoman: not UTF-8 at 1:11"}},
        {"windows1251.txt",
         Encoding::windows1251,
         "CP1251",
         {"read as Windows-1251: not UTF-8 at 1:1", "Cyrillic letters",
          "; shown in code page 866, Cyrillic"}},
        {"cp866.txt", Encoding::cp866, "CP866", {"read as CP866: not UTF-8 at 1:1", "Cyrillic"}},
        {"utf16le_bom.txt",
         Encoding::utf16,
         "UTF-16",
         {"read as UTF-16 (little-endian), as its byte order mark says"}},
        {"utf16be_bom.txt", Encoding::utf16, "UTF-16", {"read as UTF-16 (big-endian)"}},
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = ENCODINGS + c.file;
        const sr::Sheet sheet = sr::read_sheet_file(path);
        ASSERT_TRUE(sheet.ok());
        EXPECT_EQ(sheet.encoding, c.chosen);
        ASSERT_EQ(sheet.notes.size(), 1u);
        for (const std::string& part : c.note)
            EXPECT_NE(sheet.notes[0].message.find(part), std::string::npos)
                << sheet.notes[0].message;
        const std::string messages = sr::format_messages(path, sheet);
        EXPECT_EQ(messages.rfind(path + ": note: read as ", 0), 0u) << messages;
#ifdef SHEETCONV_HAVE_ICONV
        // glibc's reading of the whole file, as UTF-8, shows the same.
        std::string out;
        ASSERT_TRUE(iconv_whole("UTF-8", c.iconv_name, slurp(path), &out));
        if (out.rfind("\xEF\xBB\xBF", 0) == 0) out.erase(0, 3);
        const sr::Sheet as_utf8 = read(out, Encoding::utf8);
        EXPECT_EQ(sheet.text, as_utf8.text);
#endif
    }
}

// Cyrillic in UTF-8, KOI8-R, Windows-1251 or code page 866 is shown in code page 866: its bytes
// are glibc's CP866 for the same text, and nothing is warned of. A file of two scripts is shown
// in the code page of the one it has more of, with one warning for the other.
TEST(CodePages, CyrillicFilesAreShownInCodePage866)
{
    for (const char* file : {"cyrillic_utf8.txt", "koi8r.txt", "windows1251.txt", "cp866.txt"}) {
        SCOPED_TRACE(file);
        const std::string path = ENCODINGS + file;
        const sr::Sheet sheet = sr::read_sheet_file(path);
        ASSERT_TRUE(sheet.ok());
        EXPECT_EQ(sheet.code_page, 866u);
        EXPECT_EQ(sheet.warning_count(), 0u) << sr::format_messages(path, sheet);
        EXPECT_EQ(sheet.font_name, "code page 866, 9x16");
        ASSERT_TRUE(sheet.font.has_value());
        EXPECT_EQ(sheet.font->glyphs, code_pages::glyphs(866, 16, 9));
#ifdef SHEETCONV_HAVE_ICONV
        // glibc's CP866 of the file, read as the code page's own bytes, is the same sheet.
        const sr::Encoding encoding = sheet.encoding;
        const char* from = sr::encoding_info(encoding).code_page == 866 ? "CP866"
                           : encoding == Encoding::utf8                 ? "UTF-8"
                           : encoding == Encoding::koi8r                ? "KOI8-R"
                                                                        : "CP1251";
        std::string out;
        ASSERT_TRUE(iconv_whole("CP866", from, slurp(path), &out));
        EXPECT_EQ(sheet.text, read(out, Encoding::cp866).text);
#endif
    }
    const std::string mixed = ENCODINGS + "mixed_scripts_utf8.txt";
    const sr::Sheet sheet = sr::read_sheet_file(mixed);
    EXPECT_EQ(sheet.code_page, 866u);
    EXPECT_EQ(sr::format_messages(mixed, sheet),
              mixed + ": note: read as UTF-8; shown in code page 866, Cyrillic\n" + mixed +
                  ":2:1: warning: 8 Hebrew letters (the first U+05E9) are not in code page 866, "
                  "shown as '?'\n");
}

// A UTF-8 file with a Latin-1 line in it (what --watch met when one was appended to a box-drawn
// sheet): the box stays, the line reads, one note says how, and a warning says where.
TEST(AutoEncoding, ReadsUtf8WithALatin1Line)
{
    const std::string path = ENCODINGS + "mixed_utf8_latin1.txt";
    const sr::Sheet sheet = sr::read_sheet_file(path);
    EXPECT_EQ(sheet.encoding, Encoding::utf8);
    ASSERT_EQ(sheet.notes.size(), 1u);
    EXPECT_EQ(sheet.notes[0].message,
              "read as UTF-8 (112 characters beyond ASCII) but for 4 stray runs of bytes that are "
              "not, read as Windows-1252 (the first at 5:4); --encoding windows-1252 reads the "
              "whole file as Windows text");
    EXPECT_EQ(sheet.rows, 6u);
    const auto row_text = [&](std::size_t r) {
        return std::string(sheet.text.begin() + static_cast<long>(r * 80),
                           sheet.text.begin() + static_cast<long>(r * 80 + 80));
    };
    EXPECT_EQ(row_text(0), row("\xC9" + std::string(40, '\xCD') + "\xBB"));
    EXPECT_EQ(row_text(4), row("Caf\x82 menu, Cugni\x8Are, d\x82j\x85 vu"));
    std::size_t strays = 0;
    for (const sr::SheetMessage& warning : sheet.warnings)
        strays += warning.message.find("not UTF-8, read as Windows-1252") != std::string::npos;
    EXPECT_EQ(strays, 4u);
}

// What needs no note: ASCII, clean UTF-8 with or without its mark; and what a wrong guess would
// make of a short file: a lone letter is no evidence for a rarer code page.
TEST(AutoEncoding, NotesOnlyWhatWasChosen)
{
    const struct {
        const char* name;
        std::string input;
        Encoding chosen;
        const char* note;  // how it begins; "" for none
    } cases[] = {
        {"ascii", "plain\n", Encoding::utf8, ""},
        {"clean_utf8", "█ é\n", Encoding::utf8, ""},
        {"utf8_mark", "\xEF\xBB\xBFé", Encoding::utf8, ""},
        {"one_stray_per_character", "\xC3\xA9\xFF", Encoding::cp437,
         "read as CP437: not UTF-8 at 1:2"},
        {"block_art", "\xDB\xDB\xDC\xDC \xB0\xB1\xB2", Encoding::cp437, "read as CP437"},
        {"cp437_accents_in_words", "caf\x82 cr\x8Ame", Encoding::cp437, "read as CP437"},
        {"windows_quotes_in_words", "don\x92t \x93this\x94", Encoding::windows1252,
         "read as Windows-1252"},
        {"mac_apostrophe_and_accents",
         "c\xD5"
         "est d\x8Ej\x88 \x8Et\x8E",
         Encoding::macroman, "read as MacRoman"},
        {"a_lone_polish_letter_is_not_enough", "\xB3", Encoding::cp437, "read as CP437"},
        {"cyrillic_without_vowels_is_art", "\xDB\xDF \xDB\xDF \xDB\xDF\xDB", Encoding::cp437,
         "read as CP437"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sr::Sheet sheet = read(c.input, Encoding::automatic);
        EXPECT_EQ(sheet.encoding, c.chosen);
        if (std::string(c.note).empty()) {
            EXPECT_TRUE(sheet.notes.empty()) << sheet.notes[0].message;
        } else {
            ASSERT_EQ(sheet.notes.size(), 1u);
            EXPECT_EQ(sheet.notes[0].message.rfind(c.note, 0), 0u) << sheet.notes[0].message;
        }
    }
    // An encoding asked for is no choice to explain.
    EXPECT_TRUE(read("\xDB\xDB", Encoding::cp437).notes.empty());
}

// The warnings that change what is seen as a whole come first, and the cap never takes them.
TEST(WarningCap, TellsTheRowsLeftOutFirstAndNeverCountsThemAway)
{
    const sr::Sheet sheet = read(repeat("€\n", 900), Encoding::utf8);
    EXPECT_EQ(sheet.warnings.size(), sr::MAX_REPORTED_WARNINGS + 1);
    EXPECT_TRUE(sheet.warnings.back().leading);
    const std::string text = sr::format_messages("s.txt", sheet);
    EXPECT_EQ(text.rfind("s.txt:818:1: warning: shows rows 1-817 of 900", 0), 0u) << text;
    EXPECT_NE(text.find("s.txt: and 797 more warnings: 797 characters not in CP437\n"),
              std::string::npos)
        << text;
}

// ---- Files ---------------------------------------------------------------------

class SheetFile : public rowscan::test_support::ScratchDir {
protected:
    void spit(const std::string& name, const std::string& content)
    {
        rowscan::test_support::spit(dir / name, content);
    }
};

// What cannot be a sheet file is told at once, never waited on (a FIFO without a writer).
TEST_F(SheetFile, RefusesWhatIsNotARegularFile)
{
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.txt");
    fs::create_symlink("missing.txt", dir / "dangling.txt");
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {(dir / "missing.txt").string(), "cannot read: No such file or directory"},
        {dir.string(), "cannot read: a directory, not a sheet file"},
        {(dir / "fifo").string(), "cannot read: a FIFO, not a sheet file"},
        {"/dev/null", "cannot read: a device, not a sheet file"},
        {(dir / "zero.txt").string(), "cannot read: a device, not a sheet file"},
        {(dir / "dangling.txt").string(), "cannot read: No such file or directory"},
    };
    for (const auto& c : cases) {
        const sr::Sheet result = sr::read_sheet_file(c.path);
        ASSERT_EQ(result.errors.size(), 1u) << c.path;
        EXPECT_EQ(result.errors[0].line, 0u);
        EXPECT_EQ(result.errors[0].message.rfind(c.message, 0), 0u) << result.errors[0].message;
        EXPECT_TRUE(result.text.empty());
        EXPECT_EQ(sr::format_messages(c.path, result),
                  c.path + ": error: " + result.errors[0].message + "\n");
    }
}

TEST_F(SheetFile, ReadsWhatTheTextGives)
{
    spit("empty.txt", "");
    spit("sheet.txt", "\xEF\xBB\xBF█\r\nok");
    spit("cp437.txt", "\xDB\r\nok");
    const sr::Sheet empty = sr::read_sheet_file((dir / "empty.txt").string());
    EXPECT_TRUE(empty.ok());
    EXPECT_TRUE(empty.text.empty());
    for (const char* name : {"sheet.txt", "cp437.txt"}) {
        const sr::Sheet result = sr::read_sheet_file((dir / name).string());
        ASSERT_TRUE(result.ok()) << name;
        EXPECT_EQ(result.text, bytes(row("\xDB") + "ok")) << name;
    }
    EXPECT_EQ(sr::sheet_buffer(bytes("ab")), bytes("ab"s + '\0' + std::string(160, ' ')));
}

// What rowscan-shot and rowscan-trace show: the buffer of a file, its warnings told where the
// program says them, and for one that cannot be shown nothing but its errors.
TEST_F(SheetFile, ReadsTheBufferOrTellsTheErrors)
{
    spit("good.txt", "ab\n");
    spit("warned.txt", "ok\nprice \xE2\x82\xAC\n");
    const std::string warned = (dir / "warned.txt").string();
    const std::string missing = (dir / "missing.txt").string();
    std::FILE* told = std::tmpfile();
    ASSERT_NE(told, nullptr);
    // As a door reads it: the buffer, or nothing, and the messages told.
    const auto read_sheet_buffer =
        [](const std::string& path, const sr::ReadOptions& options,
           std::FILE* messages) -> std::optional<std::vector<std::uint8_t>> {
        const sr::Sheet sheet = sr::read_sheet_file(path, options);
        std::fputs(sr::format_messages(path, sheet).c_str(), messages);
        if (!sheet.ok()) return std::nullopt;
        return sheet.buffer();
    };

    EXPECT_EQ(read_sheet_buffer((dir / "good.txt").string(), {}, told),
              sr::sheet_buffer(bytes(row("ab"))));
    EXPECT_EQ(std::ftell(told), 0) << "a clean file tells nothing";
    EXPECT_EQ(read_sheet_buffer(warned, {}, told),
              sr::sheet_buffer(bytes(row("ok") + row("price ?"))));
    EXPECT_EQ(read_sheet_buffer(missing, {}, told), std::nullopt);

    std::rewind(told);
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), told));
    std::fclose(told);
    EXPECT_EQ(text, sr::format_messages(warned, sr::read_sheet_file(warned)) +
                        sr::format_messages(missing, sr::read_sheet_file(missing)));
    EXPECT_NE(text.find(warned + ":2:7: warning: character U+20AC is not in CP437"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(missing + ": error: cannot read"), std::string::npos) << text;
}

// A file of any size shows its first rows: its first 4 MiB are read, the rest only counted in
// its size, and the warning says "at least". A file whose head shows no row at all says that
// the rest is not read; one whose text ended before the cut says nothing of it.
TEST_F(SheetFile, ShowsTheFirstRowsOfAFileOfAnySize)
{
    std::string log;
    for (int line = 0; log.size() <= 5'000'000; ++line)
        log += "2027-01-03 12:00:00 daemon[" + std::to_string(line) +
               "]: " + std::string(100, 'x') + "\n";
    spit("big.log", log);
    spit("returns.txt", std::string(sr::MAX_FILE_BYTES + 10, '\r'));
    spit("ended.txt", "short\n\x1A" + std::string(sr::MAX_FILE_BYTES, 'z'));
    const std::string big = (dir / "big.log").string();
    const sr::Sheet sheet = sr::read_sheet_file(big);
    ASSERT_TRUE(sheet.ok());
    EXPECT_EQ(sheet.rows_shown, 817u);
    EXPECT_EQ(sheet.cut_from, log.size());
    // Rows in the 4 MiB read: each line of 131 or so columns is two rows.
    const std::string head = log.substr(0, sr::MAX_FILE_BYTES);
    const std::size_t lines = static_cast<std::size_t>(std::count(head.begin(), head.end(), '\n'));
    EXPECT_EQ(sheet.rows, 2 * lines + 1);
    const std::string messages = sr::format_messages(big, sheet);
    EXPECT_EQ(messages.rfind(big + ":409:81: warning: shows rows 1-817 of at least " +
                                 sr::with_commas(2 * lines + 1) +
                                 " (5.0 MB): the viewer holds "
                                 "at most 817 rows\n",
                             0),
              0u)
        << messages.substr(0, 300);
    EXPECT_NE(messages.find(": and 389 more warnings: 389 long rows\n"), std::string::npos)
        << messages;

    const std::string returns = (dir / "returns.txt").string();
    const std::string told = sr::format_messages(returns, sr::read_sheet_file(returns));
    EXPECT_EQ(
        told.rfind(returns + ": warning: only the first 4,194,304 bytes of its 4.2 MB are read\n",
                   0),
        0u)
        << told.substr(0, 300);

    const sr::Sheet ended = sr::read_sheet_file((dir / "ended.txt").string());
    EXPECT_TRUE(ended.clean()) << sr::format_messages("ended.txt", ended);
    EXPECT_EQ(ended.text, bytes(row("short")));
}

// "-" is standard input, read as far as a file may be: a pipe, or a file given as it.
TEST_F(SheetFile, ReadsStandardInput)
{
    spit("sheet.txt", "from stdin\n");
    spit("big.txt", std::string(sr::MAX_FILE_BYTES + 1, '\n'));
    const int saved = ::dup(STDIN_FILENO);
    ASSERT_GE(saved, 0);
    auto read_with_stdin = [&](const std::string& name) {
        const int fd = ::open((dir / name).c_str(), O_RDONLY);
        EXPECT_GE(fd, 0);
        ::dup2(fd, STDIN_FILENO);
        ::close(fd);
        sr::Sheet result = sr::read_sheet_file(std::string(sr::STANDARD_INPUT));
        ::dup2(saved, STDIN_FILENO);
        return result;
    };
    const sr::Sheet got = read_with_stdin("sheet.txt");
    EXPECT_TRUE(got.clean()) << sr::format_messages("-", got);
    EXPECT_EQ(got.text, bytes(row("from stdin")));
    // Past what is read, the rows of its head, counted "at least": a pipe's size is unknown.
    const sr::Sheet big = read_with_stdin("big.txt");
    ASSERT_TRUE(big.ok());
    EXPECT_EQ(big.rows_shown, 817u);
    EXPECT_EQ(sr::format_messages("-", big).rfind(
                  "<stdin>:818:1: warning: shows rows 1-817 of at least 4,194,304 (4.2 MB): the "
                  "viewer holds at most 817 rows\n",
                  0),
              0u)
        << sr::format_messages("-", big);
    ::close(saved);
}

}  // namespace
