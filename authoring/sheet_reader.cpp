// SPDX-License-Identifier: MIT
#include "authoring/sheet_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <map>
#include <utility>

#include "authoring/code_pages.h"
#include "authoring/encoding_guess.h"
#include "authoring/sauce.h"
#include "base/cp437.h"
#include "base/printable_name.h"
#include "base/read_file.h"

namespace sheet_reader {

using rowscan::cp437_control_graphic;

namespace kinds {
WarningKind not_in_code_page(unsigned code_page)
{
    if (code_page == code_pages::DEFAULT) return NOT_IN_CP437;
    // The kinds are told apart by their words' address: each code page's are made once.
    static std::map<unsigned, std::pair<std::string, std::string>> words;
    auto [at, added] = words.try_emplace(code_page);
    if (added) {
        at->second.first = "character not in " + code_pages::not_in_name(code_page);
        at->second.second = "characters not in " + code_pages::not_in_name(code_page);
    }
    return {at->second.first.c_str(), at->second.second.c_str()};
}
}  // namespace kinds

namespace {

constexpr std::uint8_t TAB = 0x09;
constexpr std::uint8_t SPACE = 0x20;
constexpr std::uint8_t DEL = 0x7F;
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
// DOS text ends at its end-of-file mark, Ctrl-Z; .nfo and .diz files often carry one, and
// sometimes a SAUCE record of metadata behind it, which is no part of the text.
constexpr char DOS_END_OF_FILE = '\x1A';

bool is_control(char32_t code_point)
{
    return code_point < SPACE || (code_point >= DEL && code_point <= 0x9F);
}

using code_pages::script_of;
using code_pages::scripts;
constexpr std::size_t NO_SCRIPT = code_pages::SCRIPT_COUNT;

std::string hex(std::uint32_t value, int digits)
{
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = DIGITS[value & 0xF];
    return text;
}

std::string byte_name(std::uint8_t byte) { return "0x" + hex(byte, 2); }

std::string code_point_name(char32_t code_point)
{
    // As many digits as it takes, at least four: U+00E9, U+1F3B5.
    return "U+" + hex(code_point, code_point > 0xFFFFF ? 6 : code_point > 0xFFFF ? 5 : 4);
}

// The line holding the first byte that is not UTF-8, or 0 when the whole text is UTF-8.
std::size_t first_line_not_utf8(std::string_view text)
{
    constexpr std::uint64_t HIGH_BITS = 0x8080808080808080u;
    for (std::size_t at = 0; at < text.size();) {
        // ASCII, most of any text, eight bytes at a time.
        std::uint64_t eight = 0;
        if (text.size() - at >= sizeof eight) {
            std::memcpy(&eight, text.data() + at, sizeof eight);
            if ((eight & HIGH_BITS) == 0) {
                at += sizeof eight;
                continue;
            }
        }
        const std::size_t length = decode_utf8(text, at).length;
        if (length == 0) {
            const auto before = text.begin() + static_cast<std::ptrdiff_t>(at);
            return 1 + static_cast<std::size_t>(std::count(text.begin(), before, '\n'));
        }
        at += length;
    }
    return 0;
}

bool has_high_bytes(std::string_view text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; });
}

// "; if it is Latin-1, use --encoding latin-1": the encodings a reader of the message might have
// meant instead, all but those in `besides`.
std::string other_encodings_hint(const ReadOptions& options,
                                 std::initializer_list<Encoding> besides)
{
    std::string hint;
    for (const EncodingInfo& info : encodings()) {
        // The DOS code pages beside 437 are named together, last.
        if (info.encoding == Encoding::automatic ||
            (info.code_page != 0 && info.code_page != 437) ||
            std::find(besides.begin(), besides.end(), info.encoding) != besides.end()) {
            continue;
        }
        hint += std::string("; if it is ") + info.title + ", use " + options.encoding_option +
                encoding_name(info.encoding);
    }
    return hint + "; if it is another DOS code page, use " + options.encoding_option +
           "cp850, cp866 or the like";
}

std::string rows_name(std::size_t count)
{
    return count == 1 ? "the next row" : "the next " + with_commas(count) + " rows";
}

// Row layout: where each character of a line goes (a tab to the next stop, 80 columns to a row and
// the rest of a wider line on into the next rows, a row padded unless it is the last one and
// unterminated), the warnings in file order, and the sheet's limit. Rows are kept while they fit;
// past the limit they are only counted, so that a huge file costs a count of its columns and no
// more.
class RowLayout {
public:
    RowLayout(const ReadOptions& options, Encoding encoding, unsigned code_page,
              std::string long_row_note)
        : options_(options),
          limit_(std::min(options.max_sheet_bytes, MAX_SHEET_BYTES)),
          long_row_note_(std::move(long_row_note)),
          not_in_(kinds::not_in_code_page(code_page))
    {
        result_.encoding = encoding;
        result_.code_page = code_page;
        script_at_.fill(NOT_KEPT);
    }

    // How the file was read, told before anything else.
    void note(std::string message)
    {
        if (!message.empty()) result_.notes.push_back({0, 0, std::move(message)});
    }

    void begin_line(std::size_t line_number)
    {
        line_ = line_number;
        column_ = 0;
        row_start_ = 0;
        wide_at_ = NOT_KEPT;
        row_.clear();
        begin_row_warnings();
    }

    // Whether rows are only counted from here on: the sheet is full.
    bool past_limit() const { return !keeping_; }

    // Past the limit: takes the lines at the start of `text` that hold printable ASCII only (a
    // byte a column in every encoding), counting their rows; stops at the line that needs
    // decoding. Returns the bytes taken; `line_number` counts the lines.
    std::size_t count_plain_lines(std::string_view text, std::size_t& line_number)
    {
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = at;
            bool plain = true;
            for (; end < text.size() && text[end] != '\n'; ++end)
                plain = plain && text[end] >= SPACE && text[end] < DEL;
            const bool terminated = end < text.size();
            std::size_t columns = end - at;
            // A CRLF line end is as plain as a LF one.
            if (!plain && terminated && text[end - 1] == '\r') {
                --columns;
                plain = std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at),
                                    text.begin() + static_cast<std::ptrdiff_t>(end - 1),
                                    [](char c) { return c >= SPACE && c < DEL; });
            }
            if (!plain) break;
            result_.rows += std::max<std::size_t>(1, (columns + ROW_COLUMNS - 1) / ROW_COLUMNS);
            ++line_number;
            at = terminated ? end + 1 : end;
        }
        return at;
    }

    // A warning about the character at the current column, which takes it.
    void warn(std::string message, WarningKind kind)
    {
        wrap_if_full();
        report({line_, column_ + 1, std::move(message)}, kind);
    }
    // A warning about a character left out: it takes no column.
    void warn_left_out(std::string message, WarningKind kind)
    {
        report({line_, column_ + 1, std::move(message)}, kind);
    }

    // An escape code: one warning at the first, counting them all.
    void escape()
    {
        wrap_if_full();
        if (escapes_++ == 0)
            escape_at_ = report({line_, column_ + 1, std::string()}, kinds::ESCAPE_CODE);
        put(ESC);
    }

    // A letter of a script the code page cannot show, shown as '?': one warning a script, at its
    // first.
    void unshown_letter(std::size_t script, char32_t code_point)
    {
        wrap_if_full();
        if (keeping_ && script_count_[script]++ == 0) {
            script_first_[script] = code_point;
            script_at_[script] = report({line_, column_ + 1, std::string()}, not_in_);
        }
        put('?');
    }

    void put(std::uint8_t byte)
    {
        wrap_if_full();
        if (keeping_) row_.push_back(byte);
        ++column_;
    }

    void tab()
    {
        const std::size_t next_stop = (column_ / TAB_STOP_COLUMNS + 1) * TAB_STOP_COLUMNS;
        while (column_ < next_stop) put(SPACE);
    }

    void end_line(std::string_view line, bool terminated)
    {
        if (wide_at_ != NOT_KEPT) result_.warnings[wide_at_].message = wide_row(column_, line);
        // A last line without its newline stays short: that is how a sheet ends mid-row.
        const std::size_t columns = column_ - row_start_;
        if (terminated || columns > 0) append_row(terminated ? ROW_COLUMNS : columns);
    }

    Sheet finish()
    {
        if (limit_at_ != NOT_KEPT) {
            result_.warnings[limit_at_].message =
                "shows rows 1-" + with_commas(result_.rows_shown) + " " +
                rows_of(result_.rows, options_.cut_from) + ": " + options_.too_long;
        }
        for (std::size_t i = 0; i < NO_SCRIPT; ++i) {
            if (script_at_[i] == NOT_KEPT) continue;
            const std::size_t count = script_count_[i];
            result_.warnings[script_at_[i]].message =
                with_commas(count) + " " + (count == 1 ? scripts()[i].one : scripts()[i].many) +
                " (the first " + code_point_name(script_first_[i]) + ") are not in " +
                code_pages::not_in_name(result_.code_page) + ", shown as '?'";
        }
        if (escape_at_ != NOT_KEPT) {
            result_.warnings[escape_at_].message =
                "escape code (ESC, drawn as its glyph): ANSI colour and cursor codes show as the "
                "characters they are made of; the file has " +
                with_commas(escapes_) + " of them";
        }
        return std::move(result_);
    }

private:
    static constexpr std::size_t NOT_KEPT = static_cast<std::size_t>(-1);
    static constexpr std::uint8_t ESC = 0x1B;

    std::string wide_row(std::size_t columns, std::string_view line) const
    {
        const std::string rest = columns == ROW_COLUMNS + 1
                                     ? "column 81 goes on in "
                                     : "columns 81-" + with_commas(columns) + " go on in ";
        std::string message = "row is " + with_commas(columns) + " columns long; " + rest +
                              rows_name((columns - 1) / ROW_COLUMNS);
        if (has_high_bytes(line)) message += long_row_note_;
        return message;
    }

    // A row is full and the line goes on: the rest goes into the next row.
    void wrap_if_full()
    {
        if (column_ != row_start_ + ROW_COLUMNS) return;
        append_row(ROW_COLUMNS);
        // The message waits for the line's whole width, known at its end.
        if (column_ == ROW_COLUMNS) {
            wide_at_ = report({line_, ROW_COLUMNS + 1, std::string()}, kinds::LONG_ROW);
            // The line's width is told of its first row, shown or not: no part of the next.
            begin_row_warnings();
        }
        row_start_ = column_;
    }

    void append_row(std::size_t row_bytes)
    {
        ++result_.rows;
        if (!keeping_) return;
        if (result_.text.size() + row_bytes > limit_) {
            // The row is not shown, so neither is what was warned of in it: the warning of the
            // rows left out takes its place, in file order. The message waits for the sheet's
            // whole length, known at the end.
            forget_row_warnings();
            limit_at_ = report({line_, row_start_ + 1, std::string(), true}, kinds::LONG_ROW);
            keeping_ = false;
            row_.clear();
            return;
        }
        row_.resize(row_bytes, SPACE);
        result_.text.insert(result_.text.end(), row_.begin(), row_.end());
        ++result_.rows_shown;
        row_.clear();
        begin_row_warnings();
    }

    // Where the current row's warnings begin, kept and counted.
    void begin_row_warnings()
    {
        row_warnings_ = result_.warnings.size();
        // The kinds change only with the count.
        if (row_unreported_ != result_.unreported_warnings) row_kinds_ = result_.unreported_kinds;
        row_unreported_ = result_.unreported_warnings;
    }
    void forget_row_warnings()
    {
        result_.warnings.resize(row_warnings_);
        result_.unreported_warnings = row_unreported_;
        result_.unreported_kinds = row_kinds_;
        if (escape_at_ != NOT_KEPT && escape_at_ >= row_warnings_) escape_at_ = NOT_KEPT;
        for (std::size_t& at : script_at_) {
            if (at != NOT_KEPT && at >= row_warnings_) at = NOT_KEPT;
        }
    }

    // What is not shown is not warned of: the warning of the rows left out covers it.
    std::size_t report(SheetMessage warning, WarningKind kind)
    {
        if (!keeping_) return NOT_KEPT;
        if (!result_.warn(std::move(warning), kind)) return NOT_KEPT;
        return result_.warnings.size() - 1;
    }

    const ReadOptions& options_;
    const std::size_t limit_;
    const std::string long_row_note_;
    Sheet result_;
    std::vector<std::uint8_t> row_;
    std::size_t line_ = 0;
    std::size_t column_ = 0;     // 0-based, counted as displayed along the whole line
    std::size_t row_start_ = 0;  // the column the current row begins at
    bool keeping_ = true;
    std::size_t wide_at_ = NOT_KEPT;
    std::size_t limit_at_ = NOT_KEPT;
    std::size_t escape_at_ = NOT_KEPT;
    std::size_t escapes_ = 0;
    std::size_t row_warnings_ = 0, row_unreported_ = 0;  // as the current row began
    std::vector<std::pair<WarningKind, std::size_t>> row_kinds_;
    const WarningKind not_in_;
    std::array<std::size_t, NO_SCRIPT> script_at_{};
    std::array<std::size_t, NO_SCRIPT> script_count_{};
    std::array<char32_t, NO_SCRIPT> script_first_{};
};

// Decoding: each character of a line, by its encoding's decoder, to the CP437 byte it shows as,
// with a warning for what is shown otherwise than written.
class LineDecoder {
public:
    // `strays`: how the bytes that are not of the encoding are read (UTF-8 with stray bytes);
    // nullptr: each is a '?'.
    // `code_page`: the one the sheet is shown in, which the characters are put into.
    LineDecoder(const EncodingInfo& encoding, unsigned code_page, std::string invalid_note,
                const EncodingInfo* strays = nullptr)
        : encoding_(encoding),
          code_page_(code_page),
          invalid_note_(std::move(invalid_note)),
          strays_(strays)
    {
    }

    void decode(std::string_view line, RowLayout& row) const
    {
        for (std::size_t at = 0; at < line.size();) {
            const Decoded decoded = encoding_.decode(line, at);
            if (decoded.length == 0 && strays_ != nullptr) {
                at = decode_strays(line, at, row);
                continue;
            }
            if (decoded.length == 0) {
                row.warn(std::string("invalid ") + encoding_.title + " byte " +
                             byte_name(static_cast<std::uint8_t>(line[at])) + ", shown as '?'" +
                             invalid_note_,
                         kinds::INVALID_BYTE);
                ++at;  // resynchronise on the next byte
                row.put(UNSHOWN);
                continue;
            }
            at += decoded.length;
            show(decoded, encoding_, row);
        }
    }

private:
    // A run of bytes that are not UTF-8, each read by the strays' encoding, with one warning.
    std::size_t decode_strays(std::string_view line, std::size_t at, RowLayout& row) const
    {
        std::size_t end = at;
        while (end < line.size() && encoding_.decode(line, end).length == 0) ++end;
        std::string bytes;
        for (std::size_t i = at; i < end && i < at + 4; ++i)
            bytes += (i == at ? "" : " ") + byte_name(static_cast<std::uint8_t>(line[i]));
        if (end - at > 4) bytes += " ...";
        row.warn_left_out(std::string(end - at == 1 ? "byte " : "bytes ") + bytes +
                              " not UTF-8, read as " + strays_->title,
                          kinds::STRAY_BYTES);
        for (; at < end; ++at) show(strays_->decode(line, at), *strays_, row);
        return end;
    }

    void show(const Decoded& decoded, const EncodingInfo& from, RowLayout& row) const
    {
        char32_t code_point = decoded.code_point;
        // A byte of another code page than the sheet's (a stray run read as CP437 in a sheet
        // shown in 866) is the character it stands for there.
        const bool foreign = decoded.code_page_byte && from.code_page != code_page_;
        if (foreign)
            code_point = code_pages::unicode(from.code_page, static_cast<std::uint8_t>(code_point));
        // The low controls are the same byte in every encoding; in a DOS code page 80h-FFh are
        // characters, not controls.
        if ((decoded.code_page_byte && !foreign) || code_point < SPACE || code_point == DEL) {
            put_byte(static_cast<std::uint8_t>(code_point), row);
        } else if (const auto byte = code_pages::byte_of(code_page_, code_point)) {
            row.put(*byte);
        } else if (const auto control = cp437_control_graphic(code_point)) {
            row.put(*control);
        } else if (const std::size_t script = script_of(code_point); script != NO_SCRIPT) {
            row.unshown_letter(script, code_point);
        } else {
            row.warn(std::string(is_control(code_point) ? "control character " : "character ") +
                         code_point_name(code_point) + " is not in " +
                         code_pages::not_in_name(code_page_) + ", shown as '?'",
                     kinds::not_in_code_page(code_page_));
            row.put(UNSHOWN);
        }
    }

    static constexpr std::uint8_t UNSHOWN = '?';

    // A CP437 byte: its glyph, but for the few that mean something in text.
    static void put_byte(std::uint8_t byte, RowLayout& row)
    {
        switch (byte) {
        case TAB: row.tab(); break;
        // The VGA draws a NUL blank too; in the sheet it would end the text.
        case 0x00: row.put(SPACE); break;
        case 0x0D:
            row.warn_left_out("carriage return without a line feed, left out",
                              kinds::CARRIAGE_RETURN);
            break;
        case 0x1B: row.escape(); break;
        default: row.put(byte); break;
        }
    }

    const EncodingInfo& encoding_;
    const unsigned code_page_;
    const std::string invalid_note_;
    const EncodingInfo* strays_;
};

}  // namespace

// Each encoding's names, split once.
const std::vector<std::vector<std::string>>& names_of_encodings()
{
    static const auto names = [] {
        std::vector<std::vector<std::string>> all;
        for (const EncodingInfo& info : encodings()) {
            std::vector<std::string>& these = all.emplace_back();
            for (std::string_view rest = info.names; !rest.empty();) {
                const std::size_t space = std::min(rest.find(' '), rest.size());
                if (space > 0) these.emplace_back(rest.substr(0, space));
                rest.remove_prefix(std::min(space + 1, rest.size()));
            }
        }
        return all;
    }();
    return names;
}

std::optional<Encoding> parse_encoding(std::string_view name)
{
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    for (std::size_t i = 0; i < encodings().size(); ++i) {
        const std::vector<std::string>& names = names_of_encodings()[i];
        if (std::find(names.begin(), names.end(), lower) != names.end())
            return encodings()[i].encoding;
    }
    return std::nullopt;
}

std::string encoding_names()
{
    std::string text;
    const std::size_t count = encodings().size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += i + 1 == count ? " or " : ", ";
        text += names_of_encodings()[i].front();
    }
    return text;
}

std::variant<Encoding, std::string> encoding_option(std::string_view name)
{
    if (const std::optional<Encoding> encoding = parse_encoding(name)) return *encoding;
    return "unknown encoding " + rowscan::files::quoted_value(name) + " (" + encoding_names() + ")";
}

const char* encoding_name(Encoding encoding)
{
    for (std::size_t i = 0; i < encodings().size(); ++i) {
        if (encodings()[i].encoding == encoding) return names_of_encodings()[i].front().c_str();
    }
    return "?";
}

std::string shown_in_note(const std::string& note, const EncodingInfo& read_as, unsigned code_page)
{
    const std::string shown = "shown in " + code_pages::title(code_page);
    if (note.empty()) return std::string("read as ") + read_as.title + "; " + shown;
    return note + "; " + shown;
}

Sheet read_plain_text(std::string_view input, const ReadOptions& options)
{
    Encoding encoding = options.encoding;
    EncodingChoice choice;
    if (encoding == Encoding::automatic) {
        choice =
            choose_encoding(input.substr(0, input.find(DOS_END_OF_FILE)), options.encoding_option);
        encoding = choice.encoding;
    }
    // UTF-16 and UTF-32 are made UTF-8 first; their Ctrl-Z is a character, not a byte.
    std::string transcoded;
    if (const Transcoder transcode = encoding_info(encoding).transcode) {
        transcoded = transcode(input);
        input = transcoded;
    }
    input = input.substr(0, input.find(DOS_END_OF_FILE));
    const bool bom = input.substr(0, UTF8_BOM.size()) == UTF8_BOM;
    std::string long_row_note;
    // Why the file is read as UTF-8, for its invalid bytes.
    std::string invalid_note = "; the file is read as UTF-8 as asked: if it is CP437, use " +
                               options.encoding_option + "cp437" +
                               other_encodings_hint(options, {Encoding::utf8, Encoding::cp437});
    if (choice.byte_order_mark) {
        // Only UTF-8 begins so; a stray byte in it is a fault to tell, not a sign of CP437.
        invalid_note = "; the file is read as UTF-8, since it begins with UTF-8's byte order mark";
    } else if (options.encoding != Encoding::automatic && encoding != Encoding::utf8 &&
               encoding_info(encoding).transcode == nullptr && has_high_bytes(input) &&
               first_line_not_utf8(input) == 0) {
        // A UTF-8 file read as a single-byte one gets two or three columns for each accented
        // letter or box-drawing character: say so where the rows come out too long.
        long_row_note = std::string("; the file was read as ") + encoding_info(encoding).title +
                        " as asked, but it is valid UTF-8: " + options.encoding_option +
                        "utf-8 reads it as that";
    }
    if (encoding == Encoding::utf8 && bom) input.remove_prefix(UTF8_BOM.size());

    // A DOS code page's bytes are shown in it; text in any other encoding in the code page that
    // holds the most of its characters.
    const EncodingInfo& info = encoding_info(encoding);
    const unsigned code_page =
        info.code_page != 0 ? info.code_page : code_pages::tally(input, info.decode).best();
    std::string note = std::move(choice.note);
    if (info.code_page == 0 && code_page != code_pages::DEFAULT)
        note = shown_in_note(note, info, code_page);

    // ANSI art (looks_like_ansi) is where a reading of escape codes would take the file. Read as
    // text, its escapes show as the characters they are, and one warning says so.
    const LineDecoder decoder(
        info, code_page, std::move(invalid_note),
        choice.strays == Encoding::automatic ? nullptr : &encoding_info(choice.strays));
    RowLayout rows(options, encoding, code_page, std::move(long_row_note));
    rows.note(std::move(note));
    for (std::size_t line_number = 1; !input.empty(); ++line_number) {
        // Past the limit (4 MiB of newlines is 5,000 sheets) plain lines are only counted.
        if (rows.past_limit()) {
            input.remove_prefix(rows.count_plain_lines(input, line_number));
            if (input.empty()) break;
        }
        const std::size_t newline = input.find('\n');
        const bool terminated = newline != std::string_view::npos;
        std::string_view line = input.substr(0, newline);
        input.remove_prefix(terminated ? newline + 1 : input.size());
        // CR LF ends a line, and so does CR CR LF, which a CR LF file run through a converter
        // that made each LF a CR LF again has.
        for (int cr = 0; cr < 2 && terminated && !line.empty() && line.back() == '\r'; ++cr)
            line.remove_suffix(1);
        rows.begin_line(line_number);
        decoder.decode(line, rows);
        rows.end_line(line, terminated);
    }
    return rows.finish();
}

SheetInput open_sheet(const std::string& path)
{
    rowscan::files::FileContents file =
        path == STANDARD_INPUT ? rowscan::files::read_standard_input_head(MAX_FILE_BYTES)
                               : rowscan::files::read_file_head(path, MAX_FILE_BYTES);
    SheetInput input;
    if (!file.ok()) {
        input.error = SheetMessage{0, 0, "cannot read: " + file.error->reason("a sheet file")};
        return input;
    }
    if (path != STANDARD_INPUT) input.name = path;
    input.bytes = std::move(file.bytes);
    input.cut_from = file.cut_from;
    input.sauce = sauce::find(input.bytes);
    input.format = &format_of(input.text(), input.sauce, input.name);
    return input;
}

namespace {
std::string megabytes(std::uintmax_t bytes);

// The encoding that reads a DOS code page's bytes as they are.
Encoding encoding_of_code_page(unsigned code_page)
{
    for (const EncodingInfo& info : encodings()) {
        if (info.code_page == code_page) return info.encoding;
    }
    return Encoding::cp437;
}

// The formats whose cells are 8 dots wide unless SAUCE says otherwise: XBin, ADF and IDF carry
// fonts drawn for 8-dot cells, and ansilove draws them so whatever it is told. The rest, ANSI
// art, text and BIN among them, are the VGA's text mode: 9 dots.
std::size_t default_cell_dots(std::string_view format)
{
    return format == "XBin" || format == "ADF" || format == "IDF" ? 8 : 9;
}

std::string cell_name(std::size_t dots, std::size_t height)
{
    return std::to_string(dots) + "x" + std::to_string(height);
}

// The font and cells the sheet is shown in: the file's own font, else its code page's at the
// height its SAUCE font names (the VGA's own for 437 at 16 lines), 8 or 9 dots across as SAUCE's
// letter spacing says.
void settle_font(Sheet& sheet, const sauce::FontRequest& request, bool encoding_asked)
{
    const std::optional<sauce::Record>& record = sheet.sauce.record;
    sheet.cell_dots = default_cell_dots(sheet.format);
    bool dots_asked = false;
    if (record && record->has_text_flags()) {
        if (record->letter_spacing() == sauce::LetterSpacing::eight_pixels) sheet.cell_dots = 8;
        if (record->letter_spacing() == sauce::LetterSpacing::nine_pixels) sheet.cell_dots = 9;
        dots_asked = record->letter_spacing() == sauce::LetterSpacing::eight_pixels ||
                     record->letter_spacing() == sauce::LetterSpacing::nine_pixels;
    }
    // The front ends draw 720 dots across: 8-dot cells (640) are shown 9 dots wide, as the
    // VGA's text mode draws any font, the 9th dot by the line graphics rule; said where the
    // file's record asks for 8.
    const std::size_t shown_dots = SHOWN_CELL_DOTS;
    if (dots_asked && sheet.cell_dots != shown_dots) {
        sheet.notes.push_back({0, 0,
                               "drawn for " + std::to_string(sheet.cell_dots) +
                                   "-dot cells; shown in the VGA's " + std::to_string(shown_dots) +
                                   "-dot ones"});
    }
    if (sheet.font) {
        sheet.font_name = "the file's own, " + cell_name(shown_dots, sheet.font->height) +
                          (sheet.font->characters == 512 ? ", 512 characters" : "");
        return;
    }
    // The art formats' bytes are their code page's as they stand.
    if (request.ibm && !encoding_asked && code_pages::known(request.code_page) &&
        request.code_page != code_pages::DEFAULT) {
        sheet.code_page = request.code_page;
    }
    const std::size_t height = request.ibm ? request.height : 16;
    if (!request.note.empty()) {
        sheet.notes.push_back({0, 0, request.note});
    } else if (request.ibm && (request.code_page != code_pages::DEFAULT || height != 16)) {
        sheet.notes.push_back(
            {0, 0,
             "shown in its SAUCE font \"" + rowscan::utf8_from_cp437(request.name) + "\": " +
                 code_pages::title(sheet.code_page) + ", " + cell_name(shown_dots, height)});
    }
    if (sheet.code_page == code_pages::DEFAULT && height == 16) {
        sheet.font_name = "the VGA's, " + cell_name(shown_dots, height);
        return;
    }
    sheet.font = Font{height, 256, code_pages::glyphs(sheet.code_page, height, sheet.cell_dots)};
    sheet.font_name =
        "code page " + std::to_string(sheet.code_page) + ", " + cell_name(shown_dots, height);
}

}  // namespace

Sheet read_sheet(const SheetInput& input, const ReadOptions& options)
{
    if (input.error || input.format == nullptr) {
        Sheet sheet;
        sheet.errors.push_back(input.error.value_or(SheetMessage{0, 0, "cannot read"}));
        return sheet;
    }
    ReadOptions reading = options;
    reading.cut_from = input.cut_from;
    // A SAUCE font of another code page says what the bytes are, unless the door says otherwise.
    const sauce::FontRequest request =
        input.sauce.record ? sauce::font_request(*input.sauce.record) : sauce::FontRequest{};
    const bool encoding_asked = options.encoding != Encoding::automatic;
    if (!encoding_asked && request.ibm && code_pages::known(request.code_page) &&
        request.code_page != code_pages::DEFAULT) {
        reading.encoding = encoding_of_code_page(request.code_page);
    }
    Sheet sheet = input.format->read(input.text(), input.sauce, reading);
    sheet.format = input.format->name;
    sheet.sauce = input.sauce;
    sheet.cut_from = input.cut_from;
    if (sheet.ok()) settle_font(sheet, request, encoding_asked);
    // A head whose text all fits (carriage returns, say) still says that the rest is unread,
    // unless the text ended before the cut.
    const bool told = std::any_of(sheet.warnings.begin(), sheet.warnings.end(),
                                  [](const SheetMessage& warning) { return warning.leading; });
    if (input.cut_from > 0 && !told &&
        input.text().find(DOS_END_OF_FILE) == std::string_view::npos) {
        sheet.warn({0, 0,
                    "only the first " + with_commas(MAX_FILE_BYTES) + " bytes of its " +
                        megabytes(input.cut_from) + " are read",
                    true},
                   kinds::LONG_ROW);
    }
    return sheet;
}

Sheet read_sheet(std::string_view file, const ReadOptions& options, std::string_view name)
{
    SheetInput input;
    input.name = std::string(name);
    input.bytes = std::string(file);
    input.sauce = sauce::find(input.bytes);
    input.format = &format_of(input.text(), input.sauce, input.name);
    return read_sheet(input, options);
}

Sheet read_sheet_file(const std::string& path, const ReadOptions& options)
{
    return read_sheet(open_sheet(path), options);
}

std::vector<std::uint8_t> Sheet::buffer() const { return sheet_buffer(text); }

bool Sheet::warn(SheetMessage warning, WarningKind kind)
{
    if (warnings.size() < MAX_REPORTED_WARNINGS || warning.leading) {
        warnings.push_back(std::move(warning));
        return true;
    }
    ++unreported_warnings;
    const auto same =
        std::find_if(unreported_kinds.begin(), unreported_kinds.end(),
                     [&](const auto& counted) { return counted.first.one == kind.one; });
    if (same == unreported_kinds.end()) {
        unreported_kinds.emplace_back(kind, 1);
    } else {
        ++same->second;
    }
    return false;
}

std::vector<std::uint8_t> Sheet::attribute_plane() const
{
    if (!coloured) return {};
    std::vector<std::uint8_t> plane = attributes;
    plane.resize(text.size() + TRAILER_BYTES, BLANK_ATTRIBUTE);
    return plane;
}

namespace {

// "4.8 MB": megabytes of a million bytes, to a tenth.
std::string megabytes(std::uintmax_t bytes)
{
    const std::uintmax_t tenths = (bytes + 50'000) / 100'000;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

}  // namespace

std::string rows_of(std::size_t rows, std::uintmax_t cut_from)
{
    if (cut_from == 0) return "of " + with_commas(rows);
    return "of at least " + with_commas(rows) + " (" + megabytes(cut_from) + ")";
}

std::string with_commas(std::size_t count)
{
    std::string digits = std::to_string(count);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string sheet_name(std::string_view path)
{
    return path == STANDARD_INPUT ? "<stdin>" : rowscan::files::printable_name(path);
}

namespace {

std::string format_message(std::string_view path, const SheetMessage& message, const char* kind)
{
    std::string text = sheet_name(path);
    if (message.line != 0)
        text += ":" + std::to_string(message.line) + ":" + std::to_string(message.column);
    return text + ": " + kind + ": " + message.message;
}

std::string count_of(std::size_t count, const char* what)
{
    return with_commas(count) + " " + what + (count == 1 ? "" : "s");
}

}  // namespace

std::string format_error(std::string_view path, const SheetMessage& error)
{
    return format_message(path, error, "error");
}

std::string format_warning(std::string_view path, const SheetMessage& warning)
{
    return format_message(path, warning, "warning");
}

std::string format_messages(std::string_view path, const Sheet& result)
{
    std::string text;
    for (const SheetMessage& error : result.errors) text += format_error(path, error) + "\n";
    for (const SheetMessage& note : result.notes) text += format_message(path, note, "note") + "\n";
    // What changes the sheet as a whole first, then the rest in file order.
    for (const bool leading : {true, false}) {
        for (const SheetMessage& warning : result.warnings) {
            if (warning.leading == leading) text += format_warning(path, warning) + "\n";
        }
    }
    if (result.unreported_warnings > 0) {
        text += sheet_name(path) + ": and " + count_of(result.unreported_warnings, "more warning");
        std::string separator = ": ";
        for (const auto& [kind, count] : result.unreported_kinds) {
            text += separator + with_commas(count) + " " + (count == 1 ? kind.one : kind.many);
            separator = ", ";
        }
        text += "\n";
    }
    return text;
}

std::string format_refusal(std::string_view path, const Sheet& sheet,
                           std::string_view how_to_take_it)
{
    return sheet_name(path) + ": error: " + count_of(sheet.warning_count(), "warning") +
           " (the sheet shows otherwise than written); " + std::string(how_to_take_it) + "\n";
}

bool take_for_packing(std::string_view path, const Sheet& sheet, bool lenient,
                      std::string_view how_to_take_it, std::string& messages)
{
    messages = format_messages(path, sheet);
    if (!sheet.ok()) return false;
    // A program that shows its sheet otherwise than its author wrote it is made only when asked.
    if (!sheet.clean() && !lenient) {
        messages += format_refusal(path, sheet, how_to_take_it);
        return false;
    }
    return true;
}

std::string format_unused_options(std::string_view path, const Sheet& sheet, bool ice,
                                  bool attribute)
{
    if (!sheet.ok()) return {};
    if (!sheet.colour() && ice)
        return sheet_name(path) +
               ": warning: a plain sheet has one attribute; --ice is for ANSI art\n";
    if (sheet.colour() && attribute) {
        return sheet_name(path) +
               ": warning: a colour sheet keeps its own colours; --attribute is for a plain "
               "sheet\n";
    }
    return {};
}

std::vector<std::uint8_t> sheet_buffer(const std::vector<std::uint8_t>& sheet)
{
    std::vector<std::uint8_t> buffer(sheet);
    buffer.push_back(0x00);
    buffer.insert(buffer.end(), TRAILING_SPACES, SPACE);
    return buffer;
}

}  // namespace sheet_reader
