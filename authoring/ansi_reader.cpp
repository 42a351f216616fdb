// SPDX-License-Identifier: MIT
#include "authoring/ansi_reader.h"

#include "authoring/code_pages.h"
#include "authoring/sauce.h"
#include "authoring/vga_colours.h"
#include "base/cp437.h"

#include <algorithm>
#include <array>

namespace ansi_reader {
namespace {

// Turns ANSI art into a sheet of 80-column rows, one CP437 character and one VGA attribute to a
// cell, and collects warnings on the way. read_sheet_planes sends a file whose text holds ESC [
// through read_ansi_file, which applies the SAUCE record's width and iCE flag, then read_ansi and
// a Reader; other files go to the plain sheet reader. Reader::read picks the decoder and loops
// over next_character: a character moves the cursor, is drawn through put and store, or enters
// escape, whose sequences change the cursor and colours that later characters use. The final row
// count is settled after that loop.
constexpr char ESC = '\x1B';
constexpr char SUB = '\x1A';  // DOS's end of file; a SAUCE record may follow
constexpr char32_t CR = '\r';
constexpr char32_t LF = '\n';
constexpr char32_t TAB = '\t';
constexpr std::int64_t TAB_STOP = 8;
constexpr std::uint8_t SPACE = 0x20;
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
// Numbers in a sequence are kept below this; a cursor is kept within this many rows.
constexpr std::int64_t NUMBER_LIMIT = 1'000'000;

// SGR 30-37 and 40-47 count colours in ANSI's order (red is 1); the VGA's attribute in IBM's
// (blue is 1).
constexpr std::array<std::uint8_t, 8> VGA_OF_ANSI = {0, 4, 2, 6, 1, 5, 3, 7};

using vga_colours::nearest_vga;
using vga_colours::Rgb;

// Valid UTF-8 that is not plain ASCII: the only text read as UTF-8 when asked for automatic.
bool is_utf8_beyond_ascii(std::string_view text)
{
    bool beyond = false;
    for (std::size_t at = 0; at < text.size();) {
        const sheet_reader::Decoded decoded = sheet_reader::decode_utf8(text, at);
        // One bad byte rules out UTF-8 for the whole text. The test must also come before the
        // advance below, as a length of 0 would loop for ever.
        if (decoded.length == 0) return false;
        beyond = beyond || decoded.code_point >= 0x80;
        at += decoded.length;
    }
    return beyond;
}

// "3:14", where the first byte that is not UTF-8 stands (columns counted a byte each, as art
// is); empty when all of it is.
std::string first_not_utf8(std::string_view text)
{
    std::size_t line = 1, column = 1;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = sheet_reader::decode_utf8(text, at).length;
        if (length == 0) return std::to_string(line) + ":" + std::to_string(column);
        if (text[at] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
        at += length;
    }
    return {};
}

std::string hex(std::uint32_t value, int digits)
{
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string out(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        out[static_cast<std::size_t>(i)] = DIGITS[value & 0xF];
    return out;
}

// As many digits as it takes, at least four: U+20AC, U+1F600, U+10FFFF.
std::string code_point_name(char32_t code_point)
{
    return "U+" + hex(code_point, code_point > 0xFFFFF ? 6 : code_point > 0xFFFF ? 5 : 4);
}

using sheet_reader::with_commas;

// A sequence longer than this is quoted by its first and last bytes and its length.
constexpr std::size_t QUOTED_BYTES = 32;
constexpr std::size_t QUOTED_HEAD = 24, QUOTED_TAIL = 4;

// Bytes of a sequence as the file spells them: ESC shown as "ESC", other controls as "<01h>".
void spell(std::string_view bytes, std::string& out)
{
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0x1B) {
            out += "ESC";
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            out += "<" + hex(byte, 2) + "h>";
        }
    }
}

// A sequence for a warning: whole if it is short, else its head and tail and its length, so
// that a warning stays a line however long the sequence is.
std::string quoted(std::string_view sequence)
{
    std::string out;
    if (sequence.size() <= QUOTED_BYTES) {
        spell(sequence, out);
        return out;
    }
    spell(sequence.substr(0, QUOTED_HEAD), out);
    out += "...";
    spell(sequence.substr(sequence.size() - QUOTED_TAIL), out);
    return out + " (" + with_commas(sequence.size()) + " bytes)";
}

// The numbers of a sequence's parameters ("1;;31"), read one at a time: a list of any length
// costs no memory.
class Numbers {
public:
    explicit Numbers(std::string_view list) : rest_(list) {}

    bool done() const { return done_; }

    // The next number, -1 where it is left out (and past the last).
    std::int64_t next()
    {
        if (done_) return -1;
        std::int64_t value = -1;
        std::size_t i = 0;
        for (; i < rest_.size() && rest_[i] != ';'; ++i)
            value = std::min<std::int64_t>((value < 0 ? 0 : value) * 10 + (rest_[i] - '0'),
                                           NUMBER_LIMIT);
        if (i < rest_.size()) {
            rest_.remove_prefix(i + 1);
        } else {
            rest_ = {};
            done_ = true;
        }
        return value;
    }

private:
    std::string_view rest_;
    bool done_ = false;
};

// The SGR values of one sequence that ANSI.SYS does not know, for its one warning.
class UnknownValues {
public:
    void add(std::int64_t value)
    {
        ++count_;
        if (std::find(named_.begin(), named_.begin() + static_cast<long>(named_count_), value) !=
            named_.begin() + static_cast<long>(named_count_))
            return;
        if (named_count_ < named_.size()) {
            named_[named_count_++] = value;
        } else {
            more_ = true;
        }
    }
    std::size_t count() const { return count_; }

    // "SGR 4", "SGR 4 and 99", "SGR 4, 99, 3, 8 and others".
    std::string names() const
    {
        std::string out = "SGR ";
        for (std::size_t i = 0; i < named_count_; ++i) {
            if (i > 0) out += i + 1 == named_count_ && !more_ ? " and " : ", ";
            out += std::to_string(named_[i]);
        }
        return more_ ? out + " and others" : out;
    }

private:
    std::array<std::int64_t, 4> named_{};
    std::size_t named_count_ = 0;
    bool more_ = false;
    std::size_t count_ = 0;
};

class Reader {
public:
    Reader(std::string_view text, const Options& options) : text_(text), options_(options)
    {
        row_cells_ = std::max(options.row_cells, ROW_COLUMNS);
        width_ = std::clamp<std::size_t>(options.width, 1, row_cells_);
        sheet_.ice = options.ice;
        sheet_.coloured = true;
        if (row_cells_ != ROW_COLUMNS) {
            sheet_.row_cells = row_cells_;
            sheet_.columns = width_;
        }
    }

    sheet_reader::Sheet read();

private:
    // The attribute the next character is written in.
    std::uint8_t attribute() const;
    void put(std::uint8_t character);
    // Cells [from, to) of a row, all in one character and attribute.
    void fill(std::int64_t row, std::int64_t from, std::int64_t to, std::uint8_t character,
              std::uint8_t attribute);
    // Whether a row is kept; one past the limit is only counted, and the first says where.
    bool kept(std::int64_t row);
    // The offset of a row's first cell, the row blank if nothing was drawn in it since the
    // screen was last cleared.
    std::size_t row_at(std::int64_t row);
    // A warning; `message` is asked for its text only if it is one of those kept, so that a
    // file of a million warnings costs a million counts.
    template <typename Message>
    void warn(sheet_reader::WarningKind kind, std::size_t line, std::size_t column,
              const Message& message, bool leading = false);
    void escape();
    void control_sequence(std::size_t start, std::string_view parameters, char final);
    void select_graphic_rendition(std::string_view parameters, std::size_t start);
    void extended_colour(bool foreground, Rgb rgb);
    // A character beyond ASCII in the sheet's code page, or '?' with a warning: one a script.
    void show(char32_t code_point);
    // The next character: a code point, or with `code_page_byte` set the sheet's own byte.
    std::optional<sheet_reader::Decoded> next_character();

    std::string_view text_;
    std::string transcoded_;  // UTF-16 and UTF-32 art, made UTF-8
    const Options& options_;
    sheet_reader::Sheet sheet_;
    std::size_t width_ = ROW_COLUMNS;
    std::size_t row_cells_ = ROW_COLUMNS;  // the sheet's stride: 80, or a wide sheet's width
    sheet_reader::Decoder decode_ = nullptr;
    bool line_feed_returns_ = false;  // a file without a CR is Unix text: LF starts a new line

    std::size_t at_ = 0;                           // the next byte of text_
    std::size_t line_ = 1, column_ = 1;            // where text_[at_] stands in the file
    std::size_t char_line_ = 1, char_column_ = 1;  // where the code point just read began

    std::int64_t row_ = 0, cursor_ = 0;  // the cursor; cursor_ == width_ wraps before the next
    std::int64_t saved_row_ = 0, saved_cursor_ = 0;
    std::int64_t last_row_ = -1;  // the lowest row anything was drawn in
    std::optional<std::pair<std::size_t, std::size_t>> first_cut_;  // where it first went past
    // ESC[2J clears the screen by counting one more; a row drawn in under an older count is
    // blanked when it is next drawn in, or at the end: a clear costs nothing however many rows
    // it clears.
    std::uint32_t screen_ = 1;
    std::vector<std::uint32_t> drawn_on_screen_;  // for each row held, the screen last drawn on

    std::uint8_t foreground_ = 7, background_ = 0;  // VGA colours 0-7
    bool bold_ = false, blink_ = false, invert_ = false;
    bool bright_foreground_ = false, bright_background_ = false;  // from 256-colour sequences
    bool told_extended_ = false;
    bool told_bright_background_ = false;
    sheet_reader::WarningKind not_in_ = sheet_reader::kinds::NOT_IN_CP437;
    // The letters of each script the code page lacks: how many, the first, its warning.
    std::array<std::size_t, code_pages::SCRIPT_COUNT> script_count_{};
    std::array<char32_t, code_pages::SCRIPT_COUNT> script_first_{};
    std::array<std::optional<std::size_t>, code_pages::SCRIPT_COUNT> script_at_{};
};

void Reader::show(char32_t code_point)
{
    if (const auto byte = code_pages::byte_of(sheet_.code_page, code_point)) {
        put(*byte);
        return;
    }
    if (const auto graphic = rowscan::cp437_control_graphic(code_point)) {
        put(*graphic);
        return;
    }
    put('?');
    if (const std::size_t script = code_pages::script_of(code_point);
        script != code_pages::SCRIPT_COUNT) {
        // Told at its first, with the count known at the end.
        if (script_count_[script]++ > 0) return;
        script_first_[script] = code_point;
        if (sheet_.warn({char_line_, char_column_, std::string()}, not_in_))
            script_at_[script] = sheet_.warnings.size() - 1;
        return;
    }
    warn(not_in_, char_line_, char_column_, [&] {
        return code_point_name(code_point) + " has no character in code page " +
               std::to_string(sheet_.code_page) + "; shown as '?'";
    });
}

std::uint8_t Reader::attribute() const
{
    // Bold and a bright colour from an extended sequence are kept apart but end in the same bit 3,
    // so SGR 22 ends bold without dimming a colour chosen by number.
    std::uint8_t foreground =
        static_cast<std::uint8_t>(foreground_ | ((bold_ || bright_foreground_) ? 8 : 0));
    std::uint8_t background = background_;
    if (invert_) {
        // ANSI.SYS swaps the colours and keeps the intensity bits where they are.
        const std::uint8_t colour = foreground & 7;
        foreground = static_cast<std::uint8_t>((foreground & 8) | background);
        background = colour;
    }
    // Bit 7 is one bit with two meanings, chosen by whoever shows the sheet: under iCE, SGR 5 and
    // a bright extended background both set it; otherwise only SGR 5 does.
    const bool bit7 = blink_ || (sheet_.ice && bright_background_);
    return static_cast<std::uint8_t>((bit7 ? 0x80 : 0) | background << 4 | foreground);
}

template <typename Message>
void Reader::warn(sheet_reader::WarningKind kind, std::size_t line, std::size_t column,
                  const Message& message, bool leading)
{
    if (sheet_.warnings.size() < sheet_reader::MAX_REPORTED_WARNINGS || leading) {
        sheet_.warn({line, column, message(), leading}, kind);
    } else {
        sheet_.warn({line, column, std::string()}, kind);
    }
}

bool Reader::kept(std::int64_t row)
{
    last_row_ = std::max(last_row_, row);
    if (row < static_cast<std::int64_t>(options_.max_rows)) return true;
    if (!first_cut_) first_cut_ = {char_line_, char_column_};
    return false;
}

std::size_t Reader::row_at(std::int64_t row)
{
    const std::size_t r = static_cast<std::size_t>(row);
    const std::size_t at = r * row_cells_;
    if (r >= drawn_on_screen_.size()) {
        drawn_on_screen_.resize(r + 1, 0);
        sheet_.text.resize(at + row_cells_, SPACE);
        sheet_.attributes.resize(at + row_cells_, BLANK_ATTRIBUTE);
    }
    if (drawn_on_screen_[r] != screen_) {
        drawn_on_screen_[r] = screen_;
        std::fill_n(sheet_.text.begin() + static_cast<long>(at), row_cells_, SPACE);
        std::fill_n(sheet_.attributes.begin() + static_cast<long>(at), row_cells_, BLANK_ATTRIBUTE);
    }
    return at;
}

void Reader::fill(std::int64_t row, std::int64_t from, std::int64_t to, std::uint8_t character,
                  std::uint8_t attribute)
{
    if (from >= to || !kept(row)) return;
    const std::size_t at = row_at(row);
    const auto begin = static_cast<long>(at) + from, end = static_cast<long>(at) + to;
    std::fill(sheet_.text.begin() + begin, sheet_.text.begin() + end, character);
    std::fill(sheet_.attributes.begin() + begin, sheet_.attributes.begin() + end, attribute);
}

void Reader::put(std::uint8_t character)
{
    if (kept(row_)) {
        const std::size_t cell = row_at(row_) + static_cast<std::size_t>(cursor_);
        // The VGA draws a NUL as a blank; in the sheet it would end the text.
        sheet_.text[cell] = character == 0 ? SPACE : character;
        sheet_.attributes[cell] = attribute();
    }
    ++cursor_;
}

std::optional<sheet_reader::Decoded> Reader::next_character()
{
    if (at_ >= text_.size()) return std::nullopt;
    char_line_ = line_;
    char_column_ = column_;
    sheet_reader::Decoded decoded = decode_(text_, at_);
    if (decoded.length == 0) {
        // Not of the encoding here (only UTF-8 can say so): the byte as CP437, told once a place.
        const auto byte = static_cast<unsigned char>(text_[at_]);
        warn(sheet_reader::kinds::INVALID_BYTE, line_, column_, [&] {
            return std::string("the byte ") + hex(byte, 2) + "h is not " +
                   sheet_reader::encoding_info(sheet_.encoding).title +
                   "; shown as its CP437 character";
        });
        decoded = {byte, 1, true};
    }
    at_ += decoded.length;
    if (decoded.code_point == LF) {
        ++line_;
        column_ = 1;
    } else {
        ++column_;
    }
    return decoded;
}

void Reader::escape()
{
    const std::size_t start = at_ - 1;
    if (at_ >= text_.size() || text_[at_] != '[') {
        warn(sheet_reader::kinds::SEQUENCE, char_line_, char_column_, [] {
            return std::string("an ESC that starts no escape sequence (no '[' follows); skipped");
        });
        return;
    }
    // ECMA-48: parameter bytes 30h-3Fh, intermediate bytes 20h-2Fh, then a final byte 40h-7Eh.
    // All ASCII, a byte and a column each in every encoding, and never a line end.
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text_[at]); };
    std::size_t end = at_ + 1;
    while (end < text_.size() && byte(end) >= 0x20 && byte(end) <= 0x3F) ++end;
    const std::string_view parameters = text_.substr(at_ + 1, end - at_ - 1);
    const bool finished = end < text_.size() && byte(end) >= 0x40 && byte(end) <= 0x7E;
    if (finished) ++end;
    column_ += end - at_;
    at_ = end;
    // Whatever the sequence is told of, is told of at its ESC (char_line_, char_column_).
    if (!finished) {
        warn(sheet_reader::kinds::SEQUENCE, char_line_, char_column_, [&] {
            return "the escape sequence " + quoted(text_.substr(start, end - start)) +
                   " is not finished; skipped";
        });
        return;
    }
    control_sequence(start, parameters, text_[end - 1]);
}

void Reader::control_sequence(std::size_t start, std::string_view parameters, char final)
{
    const auto spelling = [&] { return quoted(text_.substr(start, at_ - start)); };
    const auto unknown = [&] {
        warn(sheet_reader::kinds::SEQUENCE, char_line_, char_column_, [&] {
            return "the escape sequence " + spelling() + " is not one ANSI.SYS knows; skipped";
        });
    };
    if (final == 'h' || final == 'l' || final == 'p') return;  // modes and key assignments
    // A private sequence (ESC[?7h, ESC[=3h, ...) sets a mode of some terminal: nothing here.
    const bool is_private = !parameters.empty() && parameters[0] >= '<' && parameters[0] <= '?';
    if (is_private || parameters.find_first_not_of("0123456789;") != std::string_view::npos) {
        unknown();
        return;
    }
    if (final == 'm') {
        select_graphic_rendition(parameters, start);
        return;
    }
    // The other sequences read at most their first four numbers.
    std::array<std::int64_t, 4> values{};
    Numbers numbers(parameters);
    for (std::int64_t& value : values) value = numbers.next();
    const std::size_t value_count =
        static_cast<std::size_t>(std::count(parameters.begin(), parameters.end(), ';')) + 1;
    const auto given = [&](std::size_t i, std::int64_t fallback) {
        return values[i] >= 0 ? values[i] : fallback;
    };
    // A count of 0 moves as 1 does.
    const auto count = [&](std::size_t i) { return std::max<std::int64_t>(given(i, 1), 1); };
    const std::int64_t width = static_cast<std::int64_t>(width_);
    switch (final) {
    case 'A':
        if (row_ - count(0) < 0) {
            warn(sheet_reader::kinds::CURSOR, char_line_, char_column_, [&] {
                return spelling() + " climbs above the first row; the cursor stops there";
            });
            row_ = 0;
        } else {
            row_ -= count(0);
        }
        return;
    case 'B': row_ = std::min(row_ + count(0), NUMBER_LIMIT); return;
    case 'C': cursor_ = std::min(cursor_ + count(0), width); return;
    case 'D': cursor_ = std::max<std::int64_t>(cursor_ - count(0), 0); return;
    case 'H':
    case 'f':
        row_ = count(0) - 1;
        cursor_ = std::min(count(1) - 1, width - 1);
        return;
    case 's':
        saved_row_ = row_;
        saved_cursor_ = cursor_;
        return;
    case 'u':
        row_ = saved_row_;
        cursor_ = saved_cursor_;
        return;
    case 'J':
        if (given(0, 0) == 2) {
            // The screen cleared and the cursor home: the sheet starts again.
            ++screen_;
            last_row_ = -1;
            first_cut_.reset();
            row_ = cursor_ = 0;
            return;
        }
        break;
    case 'K':
        if (given(0, 0) == 0) {
            fill(row_, cursor_, width, SPACE, attribute());
            return;
        }
        break;
    case 't':
        // PabloDraw's 24-bit colour: ESC[0;R;G;Bt the background, ESC[1;R;G;Bt the foreground.
        if (value_count == 4 && (values[0] == 0 || values[0] == 1)) {
            extended_colour(values[0] == 1,
                            {static_cast<int>(std::min<std::int64_t>(given(1, 0), 255)),
                             static_cast<int>(std::min<std::int64_t>(given(2, 0), 255)),
                             static_cast<int>(std::min<std::int64_t>(given(3, 0), 255))});
            return;
        }
        break;
    default: break;
    }
    unknown();
}

void Reader::extended_colour(bool foreground, Rgb rgb)
{
    if (!told_extended_) {
        told_extended_ = true;
        warn(sheet_reader::kinds::COLOUR, char_line_, char_column_, [&] {
            return "colours beyond the VGA's 16 (256-colour or 24-bit) are shown as the nearest "
                   "of the 16" +
                   std::string(sheet_.ice ? ""
                                          : "; backgrounds as the nearest of 8, as blink is on");
        });
    }
    if (foreground) {
        const std::uint8_t colour = nearest_vga(rgb, 16);
        foreground_ = colour & 7;
        bright_foreground_ = (colour & 8) != 0;
    } else {
        const std::uint8_t colour = nearest_vga(rgb, sheet_.ice ? 16 : 8);
        background_ = colour & 7;
        bright_background_ = (colour & 8) != 0;
    }
}

void Reader::select_graphic_rendition(std::string_view parameters, std::size_t start)
{
    UnknownValues unknown;
    for (Numbers numbers(parameters); !numbers.done();) {
        const std::int64_t value = std::max<std::int64_t>(numbers.next(), 0);
        if (value == 0) {
            foreground_ = 7;
            background_ = 0;
            bold_ = blink_ = invert_ = bright_foreground_ = bright_background_ = false;
        } else if (value == 1) {
            bold_ = true;
        } else if (value == 5) {
            blink_ = true;
        } else if (value == 7) {
            invert_ = true;
        } else if (value == 22) {
            bold_ = false;
        } else if (value == 25) {
            blink_ = false;
        } else if (value == 27) {
            invert_ = false;
        } else if (value >= 30 && value <= 37) {
            foreground_ = VGA_OF_ANSI[static_cast<std::size_t>(value - 30)];
            bright_foreground_ = false;
        } else if (value == 39) {
            foreground_ = 7;
            bright_foreground_ = false;
        } else if (value >= 40 && value <= 47) {
            background_ = VGA_OF_ANSI[static_cast<std::size_t>(value - 40)];
            bright_background_ = false;
        } else if (value == 49) {
            background_ = 0;
            bright_background_ = false;
        } else if (value >= 90 && value <= 97) {
            // aixterm's bright colours: the VGA's 8-15.
            foreground_ = VGA_OF_ANSI[static_cast<std::size_t>(value - 90)];
            bright_foreground_ = true;
        } else if (value >= 100 && value <= 107) {
            background_ = VGA_OF_ANSI[static_cast<std::size_t>(value - 100)];
            bright_background_ = true;
            // Bit 7 blinks unless the sheet is iCE: the background stays dark, and says so.
            if (!sheet_.ice && !told_bright_background_) {
                told_bright_background_ = true;
                warn(sheet_reader::kinds::COLOUR, char_line_, char_column_, [] {
                    return std::string(
                        "bright backgrounds (SGR 100-107) are shown as their dark "
                        "colours, as the sheet is not iCE and bit 7 blinks; --ice "
                        "shows them bright");
                });
            }
        } else {
            // 38 and 48 take their colour from the numbers after them: 5;N, or 2;R;G;B.
            const bool colour = value == 38 || value == 48;
            Numbers ahead = numbers;
            const std::int64_t kind = colour && !ahead.done() ? ahead.next() : -1;
            std::array<std::int64_t, 3> channels{};
            std::size_t given = 0;
            for (; given < (kind == 5 ? 1u : 3u) && !ahead.done(); ++given)
                channels[given] = std::clamp<std::int64_t>(ahead.next(), 0, 255);
            if (kind == 5 && given == 1) {
                extended_colour(value == 38,
                                vga_colours::xterm_256(static_cast<std::size_t>(channels[0])));
                numbers = ahead;
            } else if (kind == 2 && given == 3) {
                extended_colour(value == 38,
                                {static_cast<int>(channels[0]), static_cast<int>(channels[1]),
                                 static_cast<int>(channels[2])});
                numbers = ahead;
            } else {
                unknown.add(value);
                if (colour) break;  // its colour's numbers mean nothing alone
            }
        }
    }
    // One warning for the sequence, however many of its values are unknown.
    if (unknown.count() == 0) return;
    warn(sheet_reader::kinds::SEQUENCE, char_line_, char_column_, [&] {
        const std::string sequence = quoted(text_.substr(start, at_ - start));
        if (unknown.count() == 1)
            return unknown.names() + " in " + sequence + " is not one ANSI.SYS knows; skipped";
        return unknown.names() + " in " + sequence + " are not ones ANSI.SYS knows (" +
               with_commas(unknown.count()) + " values); skipped";
    });
}

sheet_reader::Sheet Reader::read()
{
    // The text ends at DOS's end-of-file mark; a SAUCE record behind it is no part of it.
    if (const std::size_t end = text_.find(SUB); end != std::string_view::npos)
        text_ = text_.substr(0, end);
    using sheet_reader::Encoding;
    const bool bom = text_.substr(0, UTF8_BOM.size()) == UTF8_BOM;
    sheet_.encoding = options_.encoding;
    if (sheet_.encoding == Encoding::automatic) {
        sheet_.encoding = bom || is_utf8_beyond_ascii(text_) ? Encoding::utf8 : Encoding::cp437;
        // Art is CP437 but where it is UTF-8: no guess among the others, but a word of it.
        if (sheet_.encoding == Encoding::cp437) {
            if (const std::string place = first_not_utf8(text_); !place.empty()) {
                sheet_.notes.push_back({0, 0,
                                        "read as CP437, as ANSI art is unless it is UTF-8: not "
                                        "UTF-8 at " +
                                            place + "; " + options_.encoding_option +
                                            "utf-8 reads it as UTF-8"});
            }
        }
    }
    if (const sheet_reader::Transcoder transcode =
            sheet_reader::encoding_info(sheet_.encoding).transcode) {
        transcoded_ = transcode(text_);
        text_ = transcoded_;
    }
    if (sheet_.encoding == Encoding::utf8 && bom) text_.remove_prefix(UTF8_BOM.size());
    const sheet_reader::EncodingInfo& info = sheet_reader::encoding_info(sheet_.encoding);
    decode_ = info.decode;
    line_feed_returns_ = text_.find('\r') == std::string_view::npos;
    // A DOS code page's bytes are shown in it; art in Unicode in the code page that holds the
    // most of its characters.
    sheet_.code_page =
        info.code_page != 0 ? info.code_page : code_pages::tally(text_, decode_).best();
    not_in_ = sheet_reader::kinds::not_in_code_page(sheet_.code_page);
    if (info.code_page == 0 && sheet_.code_page != code_pages::DEFAULT) {
        std::string note = sheet_.notes.empty() ? std::string() : sheet_.notes.back().message;
        if (!sheet_.notes.empty()) sheet_.notes.pop_back();
        sheet_.notes.push_back({0, 0, sheet_reader::shown_in_note(note, info, sheet_.code_page)});
    }
    // Bytes kept as CP437's where the text is not of its encoding: another code page's sheet
    // takes the characters they are.
    const bool foreign_bytes = info.code_page == 0 && sheet_.code_page != code_pages::DEFAULT;

    const std::int64_t width = static_cast<std::int64_t>(width_);
    while (at_ < text_.size()) {
        // The cursor stands past the last column after a character written there: the line
        // wraps before anything else happens (a CR LF after a full row so makes an empty one).
        if (cursor_ >= width) {
            ++row_;
            cursor_ = 0;
        }
        // Printable ASCII, most of any file, is itself in every encoding: no decoding.
        if (const auto byte = static_cast<unsigned char>(text_[at_]); byte >= 0x20 && byte < 0x7F) {
            char_line_ = line_;
            char_column_ = column_++;
            ++at_;
            put(byte);
            continue;
        }
        const std::optional<sheet_reader::Decoded> next = next_character();
        const char32_t code_point = next->code_point;
        if (code_point == LF) {
            row_ = std::min(row_ + 1, NUMBER_LIMIT);
            if (line_feed_returns_) cursor_ = 0;
        } else if (code_point == CR) {
            cursor_ = 0;
        } else if (code_point == TAB) {
            const std::int64_t next_stop = (cursor_ / TAB_STOP + 1) * TAB_STOP;
            cursor_ = std::min(next_stop, width);
        } else if (code_point == static_cast<char32_t>(ESC)) {
            escape();
        } else if (code_point < 0x80 || (next->code_page_byte && !foreign_bytes)) {
            put(static_cast<std::uint8_t>(code_point));
        } else {
            show(next->code_page_byte
                     ? rowscan::unicode_from_cp437(static_cast<std::uint8_t>(code_point))
                     : code_point);
        }
    }

    for (std::size_t i = 0; i < code_pages::SCRIPT_COUNT; ++i) {
        if (!script_at_[i]) continue;
        const std::size_t count = script_count_[i];
        const code_pages::Script& script = code_pages::scripts()[i];
        sheet_.warnings[*script_at_[i]].message =
            with_commas(count) + " " + (count == 1 ? script.one : script.many) + " (the first " +
            code_point_name(script_first_[i]) + ") have no character in code page " +
            std::to_string(sheet_.code_page) + "; shown as '?'";
    }
    sheet_.rows = static_cast<std::size_t>(last_row_ + 1);
    sheet_.rows_shown = std::min(sheet_.rows, options_.max_rows);
    sheet_.text.resize(sheet_.rows_shown * row_cells_, SPACE);
    sheet_.attributes.resize(sheet_.rows_shown * row_cells_, BLANK_ATTRIBUTE);
    // Rows drawn in before the last clear, and not since, are blank.
    for (std::size_t r = 0; r < std::min(sheet_.rows_shown, drawn_on_screen_.size()); ++r) {
        if (drawn_on_screen_[r] == screen_) continue;
        std::fill_n(sheet_.text.begin() + static_cast<long>(r * row_cells_), row_cells_, SPACE);
        std::fill_n(sheet_.attributes.begin() + static_cast<long>(r * row_cells_), row_cells_,
                    BLANK_ATTRIBUTE);
    }
    if (first_cut_) {
        warn(
            sheet_reader::kinds::LONG_ROW, first_cut_->first, first_cut_->second,
            [&] {
                return "shows rows 1-" + with_commas(sheet_.rows_shown) + " " +
                       sheet_reader::rows_of(sheet_.rows, options_.cut_from) + ": " +
                       options_.rows_limit_reason;
            },
            true);
        // Known only at the end, it is told where the first row was cut: in file order, before
        // what later characters (drawn back up in the rows kept) were warned of.
        std::stable_sort(
            sheet_.warnings.begin(), sheet_.warnings.end(),
            [](const sheet_reader::SheetMessage& a, const sheet_reader::SheetMessage& b) {
                return a.line != b.line ? a.line < b.line : a.column < b.column;
            });
    }
    return std::move(sheet_);
}

}  // namespace

bool looks_like_ansi(std::string_view text)
{
    // Without a 1Ah, find gives npos and the minimum is the text's size. Looking at the first ESC
    // [ is enough: if that one lies past the mark, so do all the others.
    const std::size_t end = std::min(text.find(SUB), text.size());
    const std::size_t csi = text.find("\x1B[");
    return csi != std::string_view::npos && csi < end;
}

sheet_reader::Sheet read_ansi(std::string_view text, const Options& options)
{
    return Reader(text, options).read();
}

Options options_for(const sauce::Found& found, const sheet_reader::ReadOptions& read)
{
    Options options;
    options.encoding = read.encoding;
    options.ice = read.ice;
    // A SAUCE width above 80 (TInfo1) is the art's own, kept whole for a viewer that pans, up to
    // the widest row its copy takes.
    const std::size_t sauce_width =
        found.record &&
                found.record->data_type == static_cast<std::uint8_t>(sauce::DataType::character)
            ? found.record->width()
            : 0;
    const std::size_t even = sauce_width + sauce_width % 2;
    if (read.keep_width && sauce_width > ROW_COLUMNS && even <= sheet_reader::max_row_cells(16)) {
        options.width = sauce_width;
        options.row_cells = even;
    }
    options.max_rows = read.max_sheet_bytes / options.row_cells;
    options.rows_limit_reason = options.row_cells == ROW_COLUMNS
                                    ? read.too_long
                                    : read.too_long + " (" + std::to_string(options.max_rows) +
                                          " rows of " + std::to_string(options.row_cells) +
                                          " columns)";
    options.encoding_option = read.encoding_option;
    options.cut_from = read.cut_from;
    // A SAUCE width below 80 is not a wrap: ANSI.SYS on an 80-column screen wraps at 80, and so
    // does ansilove; taken as one, it cut the art's own rows (width 1 made "HELLO world" 11 rows).
    if (found.record) options.ice = options.ice || found.record->ice_colour();
    return options;
}

sheet_reader::Sheet read_ansi_art(std::string_view text, const sauce::Found& found,
                                  const sheet_reader::ReadOptions& options)
{
    Options art = options_for(found, options);
    // A SAUCE record is a DOS art tool's: its text is CP437, though its high bytes may happen to
    // pair into valid UTF-8. Only UTF-8's byte order mark says otherwise.
    if (found.record && art.encoding == sheet_reader::Encoding::automatic &&
        text.substr(0, UTF8_BOM.size()) != UTF8_BOM) {
        art.encoding = sheet_reader::Encoding::cp437;
    }
    return read_ansi(text, art);
}

}  // namespace ansi_reader
