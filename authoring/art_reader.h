// SPDX-License-Identifier: MIT
// The art formats other than ANSI: BIN, XBin, ADF, IDF, Tundra, PCBoard and Avatar, a reader
// file each (bin_reader.cpp, ...), and what they share here: the laying of an art file's cells
// into the viewer's 80-column rows, their row limit and their warnings.
//
// An art file may be wider than 80 columns (BIN's 160, an XBin's own width): each of its rows is
// wrapped into as many rows of 80 as it takes, said once. Its own palette and font are kept in
// the Sheet as data; until the VGA is set to them the reader says so, once each.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/sauce.h"
#include "authoring/sheet_reader.h"

namespace art_reader {

constexpr std::size_t ROW_COLUMNS = sheet_reader::ROW_COLUMNS;
constexpr std::uint8_t BLANK_ATTRIBUTE = sheet_reader::BLANK_ATTRIBUTE;

// What the art readers' warnings are of, for the count of those past the cap.
namespace kinds {
// A fault in the file's data (cut short, past its end, a value out of range): told where it is.
constexpr sheet_reader::WarningKind DATA = {"fault in the art's data", "faults in the art's data"};
// A PCBoard @-code or an Avatar command of another dialect, skipped.
constexpr sheet_reader::WarningKind CODE = {"code skipped", "codes skipped"};
// What the VGA does not show as the file asks yet (its own palette or font, its width, its
// colours): told once, first, as it is true of the sheet as a whole.
constexpr sheet_reader::WarningKind NOT_SHOWN = {"thing not shown as asked",
                                                 "things not shown as asked"};
}  // namespace kinds

// The palette the mode set gives the DAC for the 16 attribute colours, 6 bits a channel.
const sheet_reader::Palette& vga_palette();

// Whether a file's name ends in this extension (".bin"), in any letter case.
bool has_extension(std::string_view name, std::string_view extension);
// Whether a SAUCE record names a data type (and this file type, when one is given).
bool sauce_says(const sauce::Found& found, sauce::DataType data_type,
                std::optional<std::uint8_t> file_type = std::nullopt);
// A format told by its name only where no SAUCE record names a type that says otherwise.
bool named(const sauce::Found& found, std::string_view name, std::string_view extension);

// "byte 4,289: " for a message about a place in a binary file.
std::string at_byte(std::size_t byte);

// An art file's cells laid into the sheet: cell (row, column) of the art, `columns` wide, is
// cell column % 80 of row row * ceil(columns / 80) + column / 80; or, where the reading keeps the
// width (ReadOptions::keep_width), cell column of row row, rows of the width rounded up to even.
// Rows past what the door holds are counted, not kept, so a file that claims 65,535 rows of 65,535
// columns costs what it holds.
class Canvas {
public:
    // `cell_lines`, the height of the cells the art is drawn in, bounds the rows kept whole.
    Canvas(std::size_t columns, const sheet_reader::ReadOptions& options,
           std::size_t cell_lines = 16);

    std::size_t columns() const { return columns_; }
    sheet_reader::Sheet& sheet() { return sheet_; }

    // The next cell in reading order, a row of the art after another; `byte` is where the file
    // gives it, for the warning that says where rows stop being kept.
    void put(std::uint8_t character, std::uint8_t attribute, std::size_t byte);
    // `count` cells alike, at the cost of those kept.
    void put_run(std::uint8_t character, std::uint8_t attribute, std::uint64_t count,
                 std::size_t byte);
    std::uint64_t cells() const { return cells_; }

    // A cell at a place of the art, for the formats that move a cursor.
    void put_at(std::size_t row, std::size_t column, std::uint8_t character, std::uint8_t attribute,
                std::size_t byte);
    // The screen cleared: the sheet starts again.
    void clear();

    // A warning: about a byte of the file, or (without one) about the file as a whole. One of
    // kinds::NOT_SHOWN is leading: told first, never counted away by the cap.
    void warn(std::optional<std::size_t> byte, const std::string& message,
              const sheet_reader::WarningKind& kind = kinds::DATA);
    // For a text format, located by line and column.
    void warn_at(std::size_t line, std::size_t column, const std::string& message,
                 const sheet_reader::WarningKind& kind = kinds::DATA);
    // The file cannot be shown.
    sheet_reader::Sheet refuse(std::optional<std::size_t> byte, const std::string& message);

    // A text format's bytes: the row limit's warning then names a line and column, not a byte.
    void locate_by_lines(std::string_view text) { lines_ = text; }
    // A text format's start: its text up to DOS's end-of-file mark, located by its lines, and
    // iCE where its SAUCE record says so. Returns that text.
    std::string_view begin_text(std::string_view text, const sauce::Found& found)
    {
        if (found.record && found.record->ice_colour()) sheet_.ice = true;
        text = text.substr(0, std::min(text.find('\x1A'), text.size()));
        locate_by_lines(text);
        return text;
    }

    // The sheet: rows of 80 cells, the wrap's warning, the row limit's.
    sheet_reader::Sheet finish();

private:
    bool keep(std::size_t sheet_row, std::size_t byte);
    std::size_t sheet_rows_of(std::uint64_t art_rows) const;

    std::size_t columns_;
    std::size_t row_cells_;  // cells of a row of the sheet: 80, or the art's width kept whole
    std::size_t cell_lines_;
    bool keep_width_;
    std::size_t per_row_;  // rows of the sheet a row of the art takes
    std::size_t max_rows_;
    std::string too_long_;
    std::uintmax_t cut_from_;  // the file's size, when only its head was read
    sheet_reader::Sheet sheet_;
    // Cells put in reading order, and the rows anything was put in: an XBin of 65,535 x 65,535
    // counts past what a 32-bit size holds.
    std::uint64_t cells_ = 0;
    std::uint64_t art_rows_ = 0;
    std::vector<bool> drawn_;      // for each sheet row held, drawn in since the last clear
    std::uint64_t nul_cells_ = 0;  // cells of character 0, which the sheet holds as spaces
    std::optional<std::size_t> first_cut_;  // the byte of the first cell past the limit
    std::optional<std::string_view> lines_;
};

// A font a file carries, kept with the sheet for the colour program to load (sheet_look.h), as
// its palette is; a font the viewer's rows cannot be (under 8 lines) is warned of.
void tell_font(Canvas& canvas, std::size_t byte, const sheet_reader::Font& font);
// Palette bytes (0-63 each) as the DAC takes them; a value over 63 keeps its low 6 bits, as the
// DAC does, and is told once.
sheet_reader::Palette read_palette(Canvas& canvas, std::string_view bytes, std::size_t byte,
                                   const std::size_t (&entries)[16]);

// The formats' rows in the table of formats (formats.cpp): each detect and reader.
bool is_xbin(std::string_view text, const sauce::Found& found, std::string_view name);
sheet_reader::Sheet read_xbin(std::string_view text, const sauce::Found& found,
                              const sheet_reader::ReadOptions& options);
bool is_tundra(std::string_view text, const sauce::Found& found, std::string_view name);
sheet_reader::Sheet read_tundra(std::string_view text, const sauce::Found& found,
                                const sheet_reader::ReadOptions& options);
bool is_idf(std::string_view text, const sauce::Found& found, std::string_view name);
sheet_reader::Sheet read_idf(std::string_view text, const sauce::Found& found,
                             const sheet_reader::ReadOptions& options);
bool is_adf(std::string_view text, const sauce::Found& found, std::string_view name);
sheet_reader::Sheet read_adf(std::string_view text, const sauce::Found& found,
                             const sheet_reader::ReadOptions& options);
bool is_bin(std::string_view text, const sauce::Found& found, std::string_view name);
sheet_reader::Sheet read_bin(std::string_view text, const sauce::Found& found,
                             const sheet_reader::ReadOptions& options);
bool is_pcboard(std::string_view text, const sauce::Found& found, std::string_view name);
sheet_reader::Sheet read_pcboard(std::string_view text, const sauce::Found& found,
                                 const sheet_reader::ReadOptions& options);
bool is_avatar(std::string_view text, const sauce::Found& found, std::string_view name);
sheet_reader::Sheet read_avatar(std::string_view text, const sauce::Found& found,
                                const sheet_reader::ReadOptions& options);

// Character/attribute pairs, `columns` to a row of the art, from `byte` of the file on: BIN's
// data, and ADF's after its palette and font. An odd last byte is told.
void read_pairs(Canvas& canvas, std::string_view data, std::size_t byte);

}  // namespace art_reader
