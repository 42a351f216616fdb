// SPDX-License-Identifier: MIT
// PCBoard's colour codes: text, 80 columns to a row, in which "@X" and two hex digits (the
// background, then the foreground) set the attribute and "@CLS@" clears the screen. The other
// @-codes (@USER@, @POS:40@, @PAUSE@, ...) stand for what the BBS filled in or did: skipped,
// each said where it is. The text ends at 1Ah.
#include "authoring/art_reader.h"

#include <cctype>

namespace art_reader {

namespace {

// An @-code is at most this long; an '@' with no code closed within it is itself.
constexpr std::size_t MAX_CODE_BYTES = 16;

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool is_colour_code(std::string_view text, std::size_t at)
{
    return text.size() - at >= 4 && text[at] == '@' &&
           (text[at + 1] == 'X' || text[at + 1] == 'x') && hex_digit(text[at + 2]) >= 0 &&
           hex_digit(text[at + 3]) >= 0;
}

// The length of "@NAME@" or "@NAME:ARG@" at `at`, or 0 if no code starts there.
std::size_t code_length(std::string_view text, std::size_t at)
{
    for (std::size_t i = at + 1; i < text.size() && i - at < MAX_CODE_BYTES; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '@') return i > at + 1 ? i - at + 1 : 0;
        if (!std::isupper(c) && !std::isdigit(c) && c != ':' && c != '_') return 0;
    }
    return 0;
}

}  // namespace

bool is_pcboard(std::string_view text, const sauce::Found& found, std::string_view name)
{
    return sauce_says(found, sauce::DataType::character, 4) || named(found, name, ".pcb") ||
           (!found.record && (is_colour_code(text, 0) || text.substr(0, 5) == "@CLS@"));
}

sheet_reader::Sheet read_pcboard(std::string_view text, const sauce::Found& found,
                                 const sheet_reader::ReadOptions& options)
{
    Canvas canvas(ROW_COLUMNS, options);
    text = canvas.begin_text(text, found);
    std::size_t row = 0, column = 0, line = 1, line_start = 0;
    std::uint8_t attribute = BLANK_ATTRIBUTE;
    for (std::size_t at = 0; at < text.size();) {
        // The cursor stands past the last column after a character written there: the line
        // wraps before anything else, as a DOS console's does (a CR LF then makes an empty row).
        if (column >= ROW_COLUMNS) {
            column = 0;
            ++row;
        }
        const char c = text[at];
        if (c == '\n') {
            ++row;
            column = 0;
            ++line;
            line_start = ++at;
            continue;
        }
        if (c == '\r') {
            column = 0;
            ++at;
            continue;
        }
        if (c == '\t') {
            column = (column / 8 + 1) * 8;
            ++at;
            continue;
        }
        if (c == '@') {
            if (is_colour_code(text, at)) {
                attribute = static_cast<std::uint8_t>(hex_digit(text[at + 2]) << 4 |
                                                      hex_digit(text[at + 3]));
                at += 4;
                continue;
            }
            if (text.substr(at, 5) == "@CLS@") {
                canvas.clear();
                row = column = 0;
                at += 5;
                continue;
            }
            if (const std::size_t length = code_length(text, at)) {
                canvas.warn_at(line, at - line_start + 1,
                               "the PCBoard code " + std::string(text.substr(at, length)) +
                                   " stands for what the BBS fills in or does; skipped",
                               kinds::CODE);
                at += length;
                continue;
            }
        }
        canvas.put_at(row, column++, static_cast<std::uint8_t>(c), attribute, at);
        ++at;
    }
    return canvas.finish();
}

}  // namespace art_reader
