// SPDX-License-Identifier: MIT
// The sheet reader: one text format, one reading, one set of warnings and errors and one set of
// limits for every program that takes a sheet (the build step, the window, rowscan-trace,
// rowscan-shot, rowscan-pack).
//
// The viewer wants its sheet as one run of CP437 bytes, 80 to a row, no line breaks, followed by
// a NUL and 160 spaces. People want to edit it as text. This is the bridge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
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
// Warnings kept and shown; the rest are counted ("and N more warnings").
constexpr std::size_t MAX_REPORTED_WARNINGS = 20;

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
// The control byte (01h-1Fh, 7Fh) whose VGA graphic is this code point, or nothing. The sheet
// holds that byte, and the VGA draws the graphic.
std::optional<std::uint8_t> cp437_control_graphic(char32_t code_point);

// A message about a place in the sheet file: a warning (what was changed so that it can be
// shown) or an error (why it cannot be shown at all).
struct SheetMessage {
    std::size_t line = 0;    // 1-based; 0: the file as a whole (it cannot be read, ...)
    std::size_t column = 0;  // 1-based, as displayed after tab expansion
    std::string message;
};

struct ReadOptions {
    Encoding encoding = Encoding::automatic;
    // The most sheet bytes the caller can hold. A door with less room than the viewer reaches (a
    // .COM shares its segment with its code) lowers it and says why in `too_long`, which ends
    // the warning "shows rows 1-N of M: ...".
    std::size_t max_sheet_bytes = MAX_SHEET_BYTES;
    std::string too_long = "the viewer reaches no further";
    // How this door's user picks an encoding, for the hints: "--encoding " for the programs,
    // "-DROWSCAN_SHEET_ENCODING=" for the build (the encoding's name follows).
    std::string encoding_option = "--encoding ";
    // ANSI art (ansi_reader.h) is read with iCE colours, bit 7 a bright background, whatever its
    // SAUCE record says (--ice: most art files have no record). A plain sheet has no use for it.
    bool ice = false;
};

struct ReadResult {
    // What every door shows: the sheet proper, without NUL and spaces; empty on errors.
    std::vector<std::uint8_t> sheet;
    Encoding encoding = Encoding::utf8;  // the one the file was read in (never automatic)
    std::vector<SheetMessage> errors;    // the file cannot be shown (it cannot be read, ...)
    // What the sheet shows differently from the file, in file order, at most
    // MAX_REPORTED_WARNINGS; the rest are counted.
    std::vector<SheetMessage> warnings;
    std::size_t unreported_warnings = 0;
    std::size_t rows = 0;        // the rows the text lays out into, shown or not
    std::size_t rows_shown = 0;  // of those, the ones in the sheet

    // Whether it can be shown, with its warnings.
    bool ok() const { return errors.empty(); }
    // Shown exactly as written: nothing to warn of.
    bool clean() const { return ok() && warning_count() == 0; }
    std::size_t warning_count() const { return warnings.size() + unreported_warnings; }
};

// The lenient reading, one for every door. Each input line is one row padded to 80 columns, an
// unterminated last line a short final row; a line wider than 80 columns (after tabs) goes on in
// the next rows. The text ends at the first Ctrl-Z (1Ah), as DOS text does. The control bytes
// 01h-1Fh and 7Fh (and the Unicode characters their glyphs are) show as the VGA draws them, a
// NUL as a blank; tab, line feed, carriage return and Ctrl-Z keep their meaning. What CP437 has
// no glyph for shows as '?'. Rows past what the viewer (or the door) holds are counted, not kept.
// Everything changed is a warning, told once with its line and column, all in one pass.
ReadResult read_sheet(std::string_view text, const ReadOptions& options = {});

// The name that stands for standard input: `rowscan -` reads the sheet from there.
constexpr std::string_view STANDARD_INPUT = "-";

// Reads a regular file of at most MAX_FILE_BYTES (by rowscan::files::read_file), or standard
// input as far as that (for STANDARD_INPUT), and converts it. A missing file, a directory, a
// FIFO or a device is an error at line 0, never a wait.
ReadResult read_sheet_file(const std::string& path, const ReadOptions& options = {});

// Whether the text holds ANSI escape codes (ESC and '['). The place where a reading of their
// colours can take such a file; today it is read as text, and the escapes say so.
bool looks_like_ansi(std::string_view text);

// How messages name the sheet file: as rowscan::files::printable_name writes it, and
// "<stdin>" for standard input.
std::string sheet_name(std::string_view path);
// "path:LINE:COLUMN: error: message" and "path:LINE:COLUMN: warning: message", the shape
// compilers use, without a newline.
std::string format_error(std::string_view path, const SheetMessage& error);
std::string format_warning(std::string_view path, const SheetMessage& warning);
// Every error, then every reported warning, a line each (each ending in a newline), then
// "path: and N more warnings" when some were past the cap. Empty for a clean result.
std::string format_messages(std::string_view path, const ReadResult& result);
// For a door that takes only a sheet shown as written: "path: error: 3 warnings (the sheet
// shows otherwise than written); HOW" (HOW: "--lenient packs what rowscan shows"), a line.
std::string format_refusal(std::string_view path, const ReadResult& result,
                           std::string_view how_to_take_it);
// The same for a reading (an ANSI one) that counts its warnings itself.
std::string format_refusal(std::string_view path, std::size_t warning_count,
                           std::string_view how_to_take_it);

// The sheet, its NUL and the 160 spaces: what the viewer's TEXT points at.
std::vector<std::uint8_t> sheet_buffer(const std::vector<std::uint8_t>& sheet);

// The buffer of the sheet file at `path`, as the programs that show one take it, its warnings
// written to `messages`; or nothing, once its errors are written there. Both as
// format_messages lays them out.
std::optional<std::vector<std::uint8_t>> read_sheet_buffer(const std::string& path,
                                                           const ReadOptions& options,
                                                           std::FILE* messages);

}  // namespace sheet_reader
