// SPDX-License-Identifier: MIT
// ANSI art to a colour sheet: the character plane and the attribute plane the colour viewer shows.
//
// The dialect is DOS's ANSI.SYS and the BBS art scene's, as ansilove reads it: SGR 0, 1, 5, 7,
// 22, 25, 27, 30-37, 39, 40-47 and 49; the cursor moves A B C D, H and f, s and u; 2J and K;
// the line wraps at the width; the text ends at 1Ah (a SAUCE record may follow). Nothing is
// refused: what the viewer cannot show is shown as near as it can be, with a warning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/encodings.h"
#include "authoring/sheet_reader.h"

namespace ansi_reader {

constexpr std::size_t ROW_COLUMNS = sheet_reader::ROW_COLUMNS;
// The window's 16-bit offsets reach this many whole rows of a sheet.
constexpr std::size_t MAX_WINDOW_ROWS = sheet_reader::MAX_SHEET_BYTES / ROW_COLUMNS;  // 817
// Warnings kept and shown; the rest are counted.
constexpr std::size_t MAX_REPORTED_WARNINGS = 20;
// A cell no sequence or character has touched: a space, light grey on black (SGR 0).
constexpr std::uint8_t BLANK_ATTRIBUTE = 0x07;

struct Warning {
    std::size_t line = 0;    // 1-based, in the file
    std::size_t column = 0;  // 1-based, in characters of that line
    std::string message;
};

struct Options {
    // automatic: UTF-8 where the text is UTF-8 beyond ASCII (or starts with its byte order mark),
    // else CP437 bytes, as art files almost all are.
    sheet_reader::Encoding encoding = sheet_reader::Encoding::automatic;
    // Where a line wraps: 80, or a SAUCE width below it (sauce.h). Rows stay 80 cells apart.
    std::size_t width = ROW_COLUMNS;
    // iCE colours: attribute bit 7 is a bright background (SGR 5 brightens it), not blink.
    bool ice = false;
    // The rows the door can show; a longer sheet is cut at the last whole row that fits, with a
    // warning that names this reason ("the window's 16-bit offsets reach 817 rows").
    std::size_t max_rows = MAX_WINDOW_ROWS;
    std::string rows_limit_reason = "the window's 16-bit offsets reach 817 rows";
};

struct ColourSheet {
    // rows x 80 cells: CP437 characters (never a NUL) and their attributes.
    std::vector<std::uint8_t> characters;
    std::vector<std::uint8_t> attributes;
    std::size_t rows = 0;          // kept
    std::size_t rows_in_file = 0;  // as the file draws them, before any cut
    bool ice = false;
    sheet_reader::Encoding encoding = sheet_reader::Encoding::cp437;  // as read (never automatic)
    std::vector<Warning> warnings;  // in file order, at most MAX_REPORTED_WARNINGS
    std::size_t unreported_warnings = 0;

    std::size_t warning_count() const { return warnings.size() + unreported_warnings; }
};

// Whether a file's text is ANSI art rather than a plain sheet: it holds an escape sequence
// (ESC [) before its end-of-file mark.
bool looks_like_ansi(std::string_view text);

// The reading of ANSI art at a door that reads sheet files by `read`: its encoding and iCE.
Options options_for(const sheet_reader::ReadOptions& read);

ColourSheet read_ansi(std::string_view text, const Options& options = {});
// A whole ANSI file: its SAUCE record (sauce.h), if any, is no part of the text, and its width
// (below 80) and iCE flag are taken over those of options (whose iCE, if set, stays).
ColourSheet read_ansi_file(std::string_view file, Options options = {});

// The two planes as the colour viewer holds them: the sheet buffer (sheet, NUL, 160 spaces) and
// the attribute plane at the same offsets, its tail BLANK_ATTRIBUTE.
struct Planes {
    std::vector<std::uint8_t> buffer;
    std::vector<std::uint8_t> attributes;
};
Planes colour_planes(const ColourSheet& sheet);

// A sheet file as the programs that show one take it: ANSI art (by its content) as a colour
// sheet's two planes, its warnings written to `errors`; any other file as a plain sheet, through
// sheet_reader::read_sheet_buffer as before (attributes empty). Nothing, once the errors of a
// plain sheet that cannot be read are written to `errors`.
struct SheetPlanes {
    std::vector<std::uint8_t> buffer;
    std::vector<std::uint8_t> attributes;  // empty: a plain sheet
    bool ice = false;
    bool colour() const { return !attributes.empty(); }
};
std::optional<SheetPlanes> read_sheet_planes(const std::string& path,
                                             const sheet_reader::ReadOptions& options,
                                             std::FILE* errors);

// "path:LINE:COLUMN: warning: message".
std::string format_warning(std::string_view path, const Warning& warning);
// Every reported warning a line, then "path: warning: and N more warnings" past the cap.
std::string format_warnings(std::string_view path, const ColourSheet& sheet);

}  // namespace ansi_reader
