// SPDX-License-Identifier: MIT
// The sheet reader: one reading, one Sheet, one set of warnings and errors and one set of limits
// for every program that takes a sheet (the build step, the window, rowscan-trace, rowscan-shot,
// rowscan-record, rowscan-pack), whatever the file's format: the table of formats (formats.cpp)
// tells plain text from ANSI art and the other art formats (art_reader.h), and each format has a
// reader of its own.
//
// The viewer wants its sheet as one run of CP437 bytes, 80 to a row, no line breaks, followed by
// a NUL and 160 spaces (and a colour sheet an attribute a byte beside it). People want to edit it
// as text. This is the bridge.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "authoring/encodings.h"
#include "authoring/sauce.h"

namespace sheet_reader {

constexpr std::size_t ROW_COLUMNS = 80;
// The dots across a cell every front end shows: the VGA's text mode's 9 (720 across).
constexpr std::size_t SHOWN_CELL_DOTS = 9;
constexpr std::size_t TAB_STOP_COLUMNS = 8;
// Behind the sheet: the NUL that ends it and two blank rows for the forward stop.
constexpr std::size_t TRAILING_SPACES = 2 * ROW_COLUMNS;
constexpr std::size_t TRAILER_BYTES = 1 + TRAILING_SPACES;
// Row offsets in the viewer are 16-bit, so the whole buffer has to fit 64 KiB.
constexpr std::size_t MAX_BUFFER_BYTES = 65536;
constexpr std::size_t MAX_SHEET_BYTES = MAX_BUFFER_BYTES - TRAILER_BYTES;  // 65,375
// No sheet that fits comes near this, even written with tabs and CRLF line ends: of a larger
// file (or an endless one) this much is read, and its rows shown as far as they go.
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

// A message about a place in the sheet file: a warning (what was changed so that it can be
// shown) or an error (why it cannot be shown at all). Every format's reader tells its own alike.
struct SheetMessage {
    std::size_t line = 0;    // 1-based; 0: the file as a whole (it cannot be read, ...)
    std::size_t column = 0;  // 1-based, as displayed after tab expansion
    std::string message;
    // It changes what is seen as a whole (rows left out, the file cut): told first, and never
    // counted away by the cap.
    bool leading = false;
};

// What a warning is of, for the count of those past the cap: "385 long rows, 5 stray bytes".
struct WarningKind {
    const char* one;
    const char* many;
};
// The kinds the readers tell.
namespace kinds {
constexpr WarningKind LONG_ROW = {"long row", "long rows"};
constexpr WarningKind NOT_IN_CP437 = {"character not in CP437", "characters not in CP437"};
constexpr WarningKind INVALID_BYTE = {"invalid byte", "invalid bytes"};
constexpr WarningKind STRAY_BYTES = {"stray run of bytes", "stray runs of bytes"};
constexpr WarningKind CARRIAGE_RETURN = {"lone carriage return", "lone carriage returns"};
constexpr WarningKind ESCAPE_CODE = {"escape code", "escape codes"};
constexpr WarningKind SEQUENCE = {"escape sequence skipped", "escape sequences skipped"};
constexpr WarningKind CURSOR = {"cursor move stopped", "cursor moves stopped"};
constexpr WarningKind COLOUR = {"colour changed", "colours changed"};
// NOT_IN_CP437's kind for the sheet's code page: "character not in code page 866".
WarningKind not_in_code_page(unsigned code_page);
}  // namespace kinds

struct ReadOptions {
    Encoding encoding = Encoding::automatic;
    // The most sheet bytes the caller can hold, in either plane. A door with less room than the
    // viewer reaches (a .COM shares its segment with its code) lowers it and says why in
    // `too_long`, which ends the warning "shows rows 1-N of M: ...".
    std::size_t max_sheet_bytes = MAX_SHEET_BYTES;
    std::string too_long =
        "the viewer holds at most " + std::to_string(MAX_SHEET_BYTES / ROW_COLUMNS) + " rows";
    // How this door's user picks an encoding, for the hints: "--encoding " for the programs,
    // "-DROWSCAN_SHEET_ENCODING=" for the build (the encoding's name follows).
    std::string encoding_option = "--encoding ";
    // ANSI art is read with iCE colours, bit 7 a bright background, whatever its SAUCE record
    // says (--ice: most art files have no record). A plain sheet has no use for it.
    bool ice = false;
    // The text is the head of a file this large (at least), the rest not read: the rows left out
    // are counted "of at least N (4.8 MB)". Set by the reading, not by a door.
    std::uintmax_t cut_from = 0;
    // A colour sheet wider than 80 columns keeps rows of its width (rounded up to even, within
    // max_row_cells) for a viewer that pans, instead of wrapping each at 80.
    bool keep_width = false;
};

// The widest rows a panning viewer copies whole: its copy of page rows (every row the 400
// scanlines show, and two more) must fit text memory's 16,384 cells, and the offset register
// (CRTC 13h, a byte of pairs of cells) reach it. 510 for cells of 9 lines or more, 314 for 8.
constexpr std::size_t TEXT_MEMORY_CELLS = 16384;
constexpr std::size_t MAX_OFFSET_CELLS = 2 * 255;
constexpr std::size_t max_row_cells(std::size_t cell_lines)
{
    const std::size_t lines = cell_lines < 8 ? 8 : cell_lines;
    const std::size_t page_rows = (400 + lines - 1) / lines + 2;
    const std::size_t fit = TEXT_MEMORY_CELLS / page_rows / 2 * 2;
    return fit < MAX_OFFSET_CELLS ? fit : MAX_OFFSET_CELLS;
}

// A palette an art file carries: the 16 attribute colours as the DAC takes them, 6 bits a
// channel (0-63), in the VGA's order (blue is 1).
struct Rgb6 {
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb6& other) const
    {
        return red == other.red && green == other.green && blue == other.blue;
    }
};
using Palette = std::array<Rgb6, 16>;

// A font an art file carries: `characters` glyphs (256, or 512 where attribute bit 3 picks the
// second half) of `height` bytes each (1-32 lines), a byte a line, bit 7 the left dot.
struct Font {
    std::size_t height = 16;
    std::size_t characters = 256;
    std::vector<std::uint8_t> glyphs;  // characters * height bytes
};

// A sheet as every door shows it, whatever its file's format: one plane of characters (and for
// a colour sheet a second of attributes at the same offsets), how it was read, and what it shows
// otherwise than written.
struct Sheet {
    // The format's name, from the table of formats: "plain text", "ANSI art".
    const char* format = "plain text";
    // The sheet proper, without NUL and spaces; empty on errors. A colour sheet's rows are whole
    // (80 cells each); a plain one may end in a short row.
    std::vector<std::uint8_t> text;
    // Whether it is a colour sheet, with an attribute for each byte of `text` (a colour sheet of
    // no rows has none); a plain sheet has every cell in the build's attribute.
    bool coloured = false;
    std::vector<std::uint8_t> attributes;
    // A colour sheet's bit 7 is a bright background (iCE colours), not blink.
    bool ice = false;
    Encoding encoding = Encoding::utf8;  // the one the file was read in (never automatic)
    // The DOS code page its bytes are shown in (text in another encoding is put into the one that
    // holds it best), and how: the cells' width in dots (8, or the VGA's 9) and the font's name
    // for --info: "code page 866, 9x16", "the file's own, 8x16, 512 characters", "the VGA's,
    // 9x16". `font` below is set to the code page's font when that is not the VGA's own
    // (another code page, or a cell other than 16 lines); an art file's own font wins.
    unsigned code_page = 437;
    std::size_t cell_dots = 9;  // as the file asks; the front ends show SHOWN_CELL_DOTS
    std::string font_name = "the VGA's, 9x16";
    std::vector<SheetMessage> errors;  // the file cannot be shown (it cannot be read, ...)
    // What the sheet shows differently from the file, in file order, at most
    // MAX_REPORTED_WARNINGS; the rest are counted.
    std::vector<SheetMessage> warnings;
    std::size_t unreported_warnings = 0;
    // The unreported ones by kind, in the order each kind first went past the cap.
    std::vector<std::pair<WarningKind, std::size_t>> unreported_kinds;
    // How the file was read when auto chose for it ("read as Windows-1252: ..."), told first;
    // they are no warnings: the sheet shows what the file says.
    std::vector<SheetMessage> notes;
    std::size_t rows = 0;        // the rows the text lays out into, shown or not
    std::size_t rows_shown = 0;  // of those, the ones in the sheet
    // The file's SAUCE record, found once, with where the text ends and what is wrong with it.
    sauce::Found sauce;
    // Only the file's first MAX_FILE_BYTES were read, of this many (at least); 0: all of it.
    std::uintmax_t cut_from = 0;
    // What an art file asks the VGA for beyond the text and attributes: its own colours and
    // glyphs, and its width in columns as the file gives it (its rows are wrapped or padded to
    // 80 in `text`). Kept as data; the reader's warnings say what is not shown as asked.
    std::optional<Palette> palette;
    std::optional<Font> font;
    std::size_t columns = ROW_COLUMNS;
    // The cells of a row of `text` (and `attributes`): 80, or for a sheet kept whole its columns
    // rounded up to even (ReadOptions::keep_width).
    std::size_t row_cells = ROW_COLUMNS;

    // Whether it can be shown, with its warnings.
    bool ok() const { return errors.empty(); }
    // Shown exactly as written: nothing to warn of.
    bool clean() const { return ok() && warning_count() == 0; }
    bool colour() const { return coloured; }
    std::size_t warning_count() const { return warnings.size() + unreported_warnings; }
    // A warning of `kind`, kept if the cap has room (or it is leading), else counted. Whether it
    // was kept: it is then warnings.back().
    bool warn(SheetMessage warning, WarningKind kind);
    // What the viewer's TEXT points at: the sheet, its NUL and the 160 spaces.
    std::vector<std::uint8_t> buffer() const;
    // A colour sheet's attributes at the buffer's offsets, its tail BLANK_ATTRIBUTE; empty for a
    // plain sheet.
    std::vector<std::uint8_t> attribute_plane() const;
};

// A colour sheet's cells that nothing has touched: a space, light grey on black (SGR 0).
constexpr std::uint8_t BLANK_ATTRIBUTE = 0x07;

// A format of sheet file: how it is told from the others by its bytes (and SAUCE record), and
// its reader. `text` is the file's own data, the SAUCE record and its comments cut off; `name`
// the file's name as given (empty for standard input), for the formats that have no magic and
// no SAUCE type of their own (ADF) or are often without a record (BIN, PCBoard, Avatar).
struct Format {
    const char* name;
    bool colour;  // its sheets have an attribute plane (the colour program shows them)
    bool (*detect)(std::string_view text, const sauce::Found& found, std::string_view name);
    Sheet (*read)(std::string_view text, const sauce::Found& found, const ReadOptions& options);
};
// Every format, in the order they are tried: by magic, then by SAUCE type, then by name, then
// ANSI art by its escapes; the last, plain text, takes any file.
const std::vector<Format>& formats();
const Format& format_of(std::string_view text, const sauce::Found& found,
                        std::string_view name = {});

// The name that stands for standard input: `rowscan -` reads the sheet from there. Only this
// very argument does; "./-" is a file.
constexpr std::string_view STANDARD_INPUT = "-";

// A sheet file read once: a regular file (by rowscan::files::read_file_head), or standard input
// (for STANDARD_INPUT), its first MAX_FILE_BYTES at most, with its SAUCE record found and its
// format told. A missing file, a directory, a FIFO or a device is an
// error, never a wait.
struct SheetInput {
    std::string name;  // the path given, which some formats are told by; empty for stdin
    std::string bytes;
    std::uintmax_t cut_from = 0;  // a larger file's size (at least); bytes is its head
    sauce::Found sauce;
    const Format* format = nullptr;     // nothing when it cannot be read
    std::optional<SheetMessage> error;  // why it cannot be read
    std::string_view text() const { return std::string_view(bytes).substr(0, sauce.data_bytes); }
};
SheetInput open_sheet(const std::string& path);

// The one reading, for every door and every format: the whole file's bytes, its SAUCE record
// found once and its format told by the table. Everything changed is a warning, told once with
// its line and column; rows past what the viewer (or the door) holds are counted, not kept.
Sheet read_sheet(const SheetInput& input, const ReadOptions& options = {});
Sheet read_sheet(std::string_view file, const ReadOptions& options = {},
                 std::string_view name = {});
// open_sheet and read_sheet together.
Sheet read_sheet_file(const std::string& path, const ReadOptions& options = {});

// Plain text, the format of any file no other format claims. Each input line is one row padded
// to 80 columns, an unterminated last line a short final row; a line wider than 80 columns
// (after tabs) goes on in the next rows. The text ends at the first Ctrl-Z (1Ah), as DOS text
// does. The control bytes 01h-1Fh and 7Fh (and the Unicode characters their glyphs are) show as
// the VGA draws them, a NUL as a blank; tab, line feed, carriage return and Ctrl-Z keep their
// meaning. What CP437 has no glyph for shows as '?'.
Sheet read_plain_text(std::string_view text, const ReadOptions& options = {});

// A reading's note with the code page a text in Unicode is shown in: "read as UTF-8; shown in
// code page 866, Cyrillic", or the note of auto's choice with "; shown in ..." after it.
std::string shown_in_note(const std::string& note, const EncodingInfo& read_as, unsigned code_page);

// "1,490": a count as the messages write it.
std::string with_commas(std::size_t count);
// "of 4,000" for the rows a sheet lays out into; "of at least 42,727 (4.8 MB)" for the head of a
// larger file.
std::string rows_of(std::size_t rows, std::uintmax_t cut_from);

// How messages name the sheet file: as rowscan::files::printable_name writes it, and
// "<stdin>" for standard input.
std::string sheet_name(std::string_view path);
// "path:LINE:COLUMN: error: message" and "path:LINE:COLUMN: warning: message", the shape
// compilers use, without a newline.
std::string format_error(std::string_view path, const SheetMessage& error);
std::string format_warning(std::string_view path, const SheetMessage& warning);
// Every error, then the notes, the leading warnings and every other reported warning, a line
// each (each ending in a newline), then "path: and N more warnings: 385 long rows, 5 stray
// bytes" when some were past the cap. Empty for a clean sheet read as ASCII or UTF-8.
std::string format_messages(std::string_view path, const Sheet& sheet);
// For a door that takes only a sheet shown as written: "path: error: 3 warnings (the sheet
// shows otherwise than written); HOW" (HOW: "--lenient packs what rowscan shows"), a line.
std::string format_refusal(std::string_view path, const Sheet& sheet,
                           std::string_view how_to_take_it);
// The one rule of the doors that make a program or a page of a sheet: a sheet that cannot be
// read, or (unless `lenient`) one shown otherwise than written, is refused. Its messages, and
// the refusal's line, are in `messages`. Whether it is taken.
bool take_for_packing(std::string_view path, const Sheet& sheet, bool lenient,
                      std::string_view how_to_take_it, std::string& messages);

// A note for each option given that this sheet has no use for: --ice for a plain sheet,
// --attribute for a colour one ("path: note: ...", a line each).
std::string format_unused_options(std::string_view path, const Sheet& sheet, bool ice,
                                  bool attribute);

// The sheet, its NUL and the 160 spaces: what the viewer's TEXT points at.
std::vector<std::uint8_t> sheet_buffer(const std::vector<std::uint8_t>& sheet);

}  // namespace sheet_reader
