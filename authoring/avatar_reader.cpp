// SPDX-License-Identifier: MIT
// Avatar (AVT/0, FidoNet's FSC-0025): text, 80 columns to a row, with its commands: ^L (0Ch)
// clears the screen and sets the attribute to 3, ^Y (19h) and a character and a count repeats
// the character, and ^V (16h) then ^A and an attribute sets it (bit 7 cleared), ^B sets blink,
// ^C, ^D, ^E, ^F move the cursor up, down, left and right, ^G clears to the line's end, ^H and
// a row and column (from 1) moves there. AVT/0+'s further ^V commands are skipped with their
// parameters, each said. The text ends at 1Ah.
#include "authoring/art_reader.h"

#include <algorithm>

namespace art_reader {

namespace {

constexpr char CLEAR = '\x0C', REPEAT = '\x19', COMMAND = '\x16';
constexpr std::uint8_t CLEARED_ATTRIBUTE = 0x03;
// A cursor is kept within this many rows, as the ANSI reader keeps its own.
constexpr std::size_t ROW_LIMIT = 1'000'000;

// The parameter bytes of AVT/0+'s commands, by the byte after ^V, that this reader skips.
std::size_t plus_parameters(std::string_view text, std::size_t at)
{
    const auto command = static_cast<std::uint8_t>(text[at + 1]);
    switch (command) {
    case 0x09: return 0;  // insert mode
    case 0x0A:            // scroll an area up
    case 0x0B: return 5;  // ... down
    case 0x0C: return 3;  // clear an area
    case 0x0D: return 4;  // fill an area
    case 0x0E: return 0;  // delete a character
    case 0x19:            // a pattern of N bytes repeated: N, the pattern, the count
        return at + 2 < text.size() ? 2u + static_cast<std::uint8_t>(text[at + 2]) : 1;
    default: return 0;
    }
}

std::string hex_byte(std::uint8_t value)
{
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    return std::string{DIGITS[value >> 4], DIGITS[value & 0xF], 'h'};
}

}  // namespace

bool is_avatar(std::string_view, const sauce::Found& found, std::string_view name)
{
    return sauce_says(found, sauce::DataType::character, 5) || named(found, name, ".avt");
}

sheet_reader::Sheet read_avatar(std::string_view text, const sauce::Found& found,
                                const sheet_reader::ReadOptions& options)
{
    Canvas canvas(ROW_COLUMNS, options);
    text = canvas.begin_text(text, found);
    std::size_t row = 0, column = 0, line = 1, line_start = 0;
    std::uint8_t attribute = BLANK_ATTRIBUTE;
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
    const auto wrap = [&] {
        if (column < ROW_COLUMNS) return;
        column = 0;
        row = std::min(row + 1, ROW_LIMIT);
    };
    const auto put = [&](std::uint8_t character, std::size_t at) {
        wrap();
        canvas.put_at(row, column++, character, attribute, at);
    };
    const auto cut_short = [&](std::size_t at) {
        canvas.warn_at(line, at - line_start + 1,
                       "a command cut short by the text's end; left out");
    };
    for (std::size_t at = 0; at < text.size();) {
        // The line wraps before anything else after its last column, as the PCBoard reader's.
        wrap();
        const char c = text[at];
        if (c == '\n') {
            row = std::min(row + 1, ROW_LIMIT);
            column = 0;
            ++line;
            line_start = ++at;
        } else if (c == '\r') {
            column = 0;
            ++at;
        } else if (c == '\t') {
            column = std::min<std::size_t>((column / 8 + 1) * 8, ROW_COLUMNS);
            ++at;
        } else if (c == CLEAR) {
            canvas.clear();
            row = column = 0;
            attribute = CLEARED_ATTRIBUTE;
            ++at;
        } else if (c == REPEAT) {
            if (text.size() - at < 3) {
                cut_short(at);
                break;
            }
            for (std::size_t i = 0; i < byte(at + 2); ++i) put(byte(at + 1), at);
            at += 3;
        } else if (c == COMMAND) {
            if (text.size() - at < 2) {
                cut_short(at);
                break;
            }
            const std::uint8_t command = byte(at + 1);
            const std::size_t parameters = command == 0x01 ? 1 : command == 0x08 ? 2 : 0;
            if (text.size() - at < 2 + parameters) {
                cut_short(at);
                break;
            }
            switch (command) {
            case 0x01: attribute = byte(at + 2) & 0x7F; break;
            case 0x02: attribute = static_cast<std::uint8_t>(attribute | 0x80); break;
            case 0x03: row = row > 0 ? row - 1 : 0; break;
            case 0x04: row = std::min(row + 1, ROW_LIMIT); break;
            case 0x05: column = column > 0 ? std::min(column, ROW_COLUMNS) - 1 : 0; break;
            case 0x06: column = std::min(column + 1, ROW_COLUMNS); break;
            case 0x07:
                for (std::size_t x = column; x < ROW_COLUMNS; ++x)
                    canvas.put_at(row, x, ' ', attribute, at);
                break;
            case 0x08:
                row =
                    std::min<std::size_t>(std::max(byte(at + 2), std::uint8_t{1}) - 1u, ROW_LIMIT);
                column = std::min<std::size_t>(std::max(byte(at + 3), std::uint8_t{1}) - 1u,
                                               ROW_COLUMNS - 1);
                break;
            default: {
                const std::size_t skipped = plus_parameters(text, at);
                canvas.warn_at(
                    line, at - line_start + 1,
                    "the command ^V " + hex_byte(command) + " is not one of AVT/0's; skipped" +
                        (skipped > 0 ? " with its " + std::to_string(skipped) + " parameter bytes"
                                     : ""),
                    kinds::CODE);
                at += std::min(skipped, text.size() - at - 2);
                break;
            }
            }
            at += 2 + parameters;
        } else {
            put(byte(at), at);
            ++at;
        }
    }
    return canvas.finish();
}

}  // namespace art_reader
