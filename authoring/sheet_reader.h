// SPDX-License-Identifier: MIT
// The sheet reader: one text format, one set of errors and one set of limits for every program
// that takes a sheet (the build step, the window, rowscan-trace, rowscan-shot, rowscan-pack).
//
// The viewer wants its sheet as one run of CP437 bytes, 80 to a row, no line breaks, followed by
// a NUL and 160 spaces. People want to edit it as text. This is the bridge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "authoring/encodings.h"

namespace sheet_reader {

constexpr std::size_t ROW_COLUMNS = 80;
constexpr std::size_t TAB_STOP_COLUMNS = 8;
// Behind the sheet: the NUL that ends it and two blank rows for the forward stop.
constexpr std::size_t TRAILING_SPACES = 2 * ROW_COLUMNS;
constexpr std::size_t TRAILER_BYTES = 1 + TRAILING_SPACES;
// Row offsets in the viewer are 16-bit, so the whole buffer has to fit 64 KiB.
constexpr std::size_t MAX_BUFFER_BYTES = 65536;
constexpr std::size_t MAX_SHEET_BYTES = MAX_BUFFER_BYTES - TRAILER_BYTES;  // 65,375
// No sheet that fits comes near this, even written with tabs and CRLF line ends; a larger file
// (or an endless one) is refused without reading it all.
constexpr std::size_t MAX_FILE_BYTES = 4u << 20;
// Errors kept and shown; the rest are counted ("and N more").
constexpr std::size_t MAX_REPORTED_ERRORS = 20;

// Any of an encoding's names in encodings(), in any letter case: "auto", "UTF8", "cp1252".
std::optional<Encoding> parse_encoding(std::string_view name);
// The name an encoding is shown by: "auto", "utf-8", "cp437", "latin-1".
const char* encoding_name(Encoding encoding);
// The encodings' names for a usage line or a hint: "auto, utf-8, cp437 or latin-1".
std::string encoding_names();
// The value of a program's --encoding option: the encoding, or the usage error that says which
// names there are. Every program that takes a sheet answers a bad one alike.
std::variant<Encoding, std::string> encoding_option(std::string_view name);

// The code point a CP437 byte shows as on the VGA. Bytes 01h-1Fh and 7Fh give their graphics
// (U+263A for 01h, ...), 00h gives U+0000.
char32_t unicode_from_cp437(std::uint8_t byte);
// The CP437 byte for a code point the sheet may hold (20h-7Eh, 80h-FFh), or nothing.
std::optional<std::uint8_t> cp437_from_unicode(char32_t code_point);
// The control byte (01h-1Fh, 7Fh) whose VGA graphic is this code point, or nothing.
std::optional<std::uint8_t> cp437_control_graphic(char32_t code_point);

struct SheetError {
    std::size_t line = 0;    // 1-based; 0: the file as a whole (it cannot be read, ...)
    std::size_t column = 0;  // 1-based, as displayed after tab expansion
    std::string message;
};

struct ReadOptions {
    Encoding encoding = Encoding::automatic;
    // The most sheet bytes the caller can hold. A door with less room than the viewer's 16-bit
    // offsets allow (a .COM shares its segment with its code) lowers it and says why in
    // `too_large`, which gets the sheet's whole size.
    std::size_t max_sheet_bytes = MAX_SHEET_BYTES;
    std::function<std::string(std::size_t sheet_bytes)> too_large;
    // How this door's user picks an encoding, for the hints: "--encoding " for the programs,
    // "-DROWSCAN_SHEET_ENCODING=" for the build (the encoding's name follows).
    std::string encoding_option = "--encoding ";
};

struct ReadResult {
    std::vector<std::uint8_t> sheet;  // the sheet proper, without NUL and spaces; empty on errors
    Encoding encoding = Encoding::utf8;  // the one the file was read in (never automatic)
    std::vector<SheetError> errors;      // in file order, at most MAX_REPORTED_ERRORS
    std::size_t unreported_errors = 0;   // found past that cap

    bool ok() const { return errors.empty(); }
    std::size_t error_count() const { return errors.size() + unreported_errors; }
};

// Each input line becomes one row padded to 80 columns; an unterminated last line is kept as a
// short final row. The text ends at the first Ctrl-Z (1Ah), as DOS text does. Every fault is
// reported once, with its line and column.
ReadResult read_sheet(std::string_view text, const ReadOptions& options = {});

// Reads a regular file of at most MAX_FILE_BYTES (by rowscan::files::read_file) and converts it. A
// missing file, a directory, a FIFO or a device is an error at line 0, never a wait.
ReadResult read_sheet_file(const std::string& path, const ReadOptions& options = {});

// "path:LINE:COLUMN: error: message", the shape compilers use, without a newline; the path as
// rowscan::files::printable_name writes it.
std::string format_error(std::string_view path, const SheetError& error);
// Every reported error a line (each ending in a newline), then "path: error: and N more errors"
// when some were past the cap. Empty for a good result.
std::string format_errors(std::string_view path, const ReadResult& result);

// The sheet, its NUL and the 160 spaces: what the viewer's TEXT points at.
std::vector<std::uint8_t> sheet_buffer(const std::vector<std::uint8_t>& sheet);

// The buffer of the sheet file at `path`, as the programs that show one take it; or nothing,
// once its errors are written to `errors` as format_errors lays them out.
std::optional<std::vector<std::uint8_t>> read_sheet_buffer(const std::string& path,
                                                           const ReadOptions& options,
                                                           std::FILE* errors);

}  // namespace sheet_reader
