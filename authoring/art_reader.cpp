// SPDX-License-Identifier: MIT
#include "authoring/art_reader.h"
#include "authoring/sheet_look.h"

#include <algorithm>
#include <cctype>

namespace art_reader {

namespace {

constexpr std::uint8_t SPACE = 0x20;

}  // namespace

const sheet_reader::Palette& vga_palette()
{
    static const sheet_reader::Palette palette = {{
        {0x00, 0x00, 0x00},
        {0x00, 0x00, 0x2A},
        {0x00, 0x2A, 0x00},
        {0x00, 0x2A, 0x2A},
        {0x2A, 0x00, 0x00},
        {0x2A, 0x00, 0x2A},
        {0x2A, 0x15, 0x00},
        {0x2A, 0x2A, 0x2A},
        {0x15, 0x15, 0x15},
        {0x15, 0x15, 0x3F},
        {0x15, 0x3F, 0x15},
        {0x15, 0x3F, 0x3F},
        {0x3F, 0x15, 0x15},
        {0x3F, 0x15, 0x3F},
        {0x3F, 0x3F, 0x15},
        {0x3F, 0x3F, 0x3F},
    }};
    return palette;
}

bool has_extension(std::string_view name, std::string_view extension)
{
    if (name.size() <= extension.size()) return false;
    const std::string_view tail = name.substr(name.size() - extension.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(tail[i])) !=
            std::tolower(static_cast<unsigned char>(extension[i])))
            return false;
    }
    // "x/.bin" is a hidden file with no extension, as "x/" alone is no name.
    const char before = name[name.size() - extension.size() - 1];
    return before != '/';
}

bool sauce_says(const sauce::Found& found, sauce::DataType data_type,
                std::optional<std::uint8_t> file_type)
{
    if (!found.record || found.record->data_type != static_cast<std::uint8_t>(data_type))
        return false;
    return !file_type || found.record->file_type == *file_type;
}

bool named(const sauce::Found& found, std::string_view name, std::string_view extension)
{
    // A record of data type None says nothing of the format; one of any other type does.
    const bool typed = found.record && found.record->data_type != 0;
    return !typed && has_extension(name, extension);
}

std::string at_byte(std::size_t byte) { return "byte " + sheet_reader::with_commas(byte) + ": "; }

namespace {

// A row kept whole is the art's width rounded up to even: the offset register counts pairs.
std::size_t row_cells_of(std::size_t columns, const sheet_reader::ReadOptions& options,
                         std::size_t cell_lines)
{
    const std::size_t even = columns + columns % 2;
    if (!options.keep_width || columns <= ROW_COLUMNS) return ROW_COLUMNS;
    return even <= sheet_reader::max_row_cells(cell_lines) ? even : ROW_COLUMNS;
}

}  // namespace

Canvas::Canvas(std::size_t columns, const sheet_reader::ReadOptions& options,
               std::size_t cell_lines)
    : columns_(std::max<std::size_t>(columns, 1)),
      row_cells_(row_cells_of(columns_, options, cell_lines)),
      cell_lines_(cell_lines),
      keep_width_(options.keep_width),
      per_row_(row_cells_ == ROW_COLUMNS ? (columns_ + ROW_COLUMNS - 1) / ROW_COLUMNS : 1),
      max_rows_(options.max_sheet_bytes / row_cells_),
      too_long_(row_cells_ == ROW_COLUMNS
                    ? options.too_long
                    : options.too_long + " (" + std::to_string(max_rows_) + " rows of " +
                          std::to_string(row_cells_) + " columns)"),
      cut_from_(options.cut_from)
{
    sheet_.coloured = true;
    sheet_.encoding = sheet_reader::Encoding::cp437;
    sheet_.ice = options.ice;
    sheet_.columns = columns_;
    sheet_.row_cells = row_cells_;
}

std::size_t Canvas::sheet_rows_of(std::uint64_t art_rows) const
{
    // At most 65,535 rows of 820 (an XBin's), or the million a cursor is kept within.
    return static_cast<std::size_t>(art_rows * per_row_);
}

bool Canvas::keep(std::size_t sheet_row, std::size_t byte)
{
    if (sheet_row < max_rows_) {
        if (sheet_row >= drawn_.size()) {
            drawn_.resize(sheet_row + 1, false);
            sheet_.text.resize(drawn_.size() * row_cells_, SPACE);
            sheet_.attributes.resize(drawn_.size() * row_cells_, BLANK_ATTRIBUTE);
        }
        if (!drawn_[sheet_row]) {
            // A row drawn in before the screen was last cleared starts blank again.
            drawn_[sheet_row] = true;
            std::fill_n(sheet_.text.begin() + static_cast<long>(sheet_row * row_cells_), row_cells_,
                        SPACE);
            std::fill_n(sheet_.attributes.begin() + static_cast<long>(sheet_row * row_cells_),
                        row_cells_, BLANK_ATTRIBUTE);
        }
        return true;
    }
    if (!first_cut_) first_cut_ = byte;
    return false;
}

void Canvas::put_at(std::size_t row, std::size_t column, std::uint8_t character,
                    std::uint8_t attribute, std::size_t byte)
{
    art_rows_ = std::max<std::uint64_t>(art_rows_, row + 1);
    const std::size_t sheet_row = row * per_row_ + column / row_cells_;
    if (!keep(sheet_row, byte)) return;
    const std::size_t cell = sheet_row * row_cells_ + column % row_cells_;
    // The VGA's font draws a NUL as a blank; in the sheet it would end the text.
    nul_cells_ += character == 0;
    sheet_.text[cell] = character == 0 ? SPACE : character;
    sheet_.attributes[cell] = attribute;
}

void Canvas::put(std::uint8_t character, std::uint8_t attribute, std::size_t byte)
{
    put_at(static_cast<std::size_t>(cells_ / columns_), static_cast<std::size_t>(cells_ % columns_),
           character, attribute, byte);
    ++cells_;
}

void Canvas::put_run(std::uint8_t character, std::uint8_t attribute, std::uint64_t count,
                     std::size_t byte)
{
    for (; count > 0 && !first_cut_; --count) put(character, attribute, byte);
    // Past the limit the rest is only counted.
    cells_ += count;
    if (count > 0) art_rows_ = std::max(art_rows_, (cells_ + columns_ - 1) / columns_);
}

void Canvas::clear()
{
    std::fill(drawn_.begin(), drawn_.end(), false);
    art_rows_ = 0;
    first_cut_.reset();
}

void Canvas::warn(std::optional<std::size_t> byte, const std::string& message,
                  const sheet_reader::WarningKind& kind)
{
    const bool leading = kind.one == kinds::NOT_SHOWN.one;
    sheet_.warn({0, 0, (byte ? at_byte(*byte) : std::string()) + message, leading}, kind);
}

void Canvas::warn_at(std::size_t line, std::size_t column, const std::string& message,
                     const sheet_reader::WarningKind& kind)
{
    sheet_.warn({line, column, message}, kind);
}

sheet_reader::Sheet Canvas::refuse(std::optional<std::size_t> byte, const std::string& message)
{
    sheet_reader::Sheet refused;
    refused.coloured = true;
    refused.encoding = sheet_reader::Encoding::cp437;
    refused.errors.push_back({0, 0, (byte ? at_byte(*byte) : std::string()) + message});
    return refused;
}

sheet_reader::Sheet Canvas::finish()
{
    // A font of the file's own may draw character 0 otherwise than the space that stands for it.
    const sheet_reader::Font* font = sheet_.font ? &*sheet_.font : nullptr;
    if (font && nul_cells_ > 0 &&
        !std::equal(font->glyphs.begin(), font->glyphs.begin() + static_cast<long>(font->height),
                    font->glyphs.begin() + static_cast<long>(SPACE * font->height))) {
        warn(std::nullopt,
             sheet_reader::with_commas(nul_cells_) + (nul_cells_ == 1 ? " cell" : " cells") +
                 " of character 0 shown as spaces, which its font draws otherwise",
             kinds::NOT_SHOWN);
    }
    if (per_row_ > 1) {
        // A panning viewer takes rows up to what its copy fits in text memory.
        const std::string why = keep_width_
                                    ? " (wider than the " +
                                          std::to_string(sheet_reader::max_row_cells(cell_lines_)) +
                                          " columns a panned row of " +
                                          std::to_string(cell_lines_) + "-line cells can take)"
                                    : "";
        warn(std::nullopt,
             "width " + sheet_reader::with_commas(columns_) +
                 ": each row wrapped at 80 columns, into " + std::to_string(per_row_) +
                 " rows of the sheet" + why,
             kinds::NOT_SHOWN);
    }
    // The clear (the drawn flags) is cheap, so that a file of a million clears costs a million.
    // Rows left as they were before the last one are blank.
    sheet_.rows = sheet_rows_of(art_rows_);
    sheet_.rows_shown = std::min(sheet_.rows, max_rows_);
    drawn_.resize(sheet_.rows_shown, false);
    sheet_.text.resize(sheet_.rows_shown * row_cells_, SPACE);
    sheet_.attributes.resize(sheet_.rows_shown * row_cells_, BLANK_ATTRIBUTE);
    for (std::size_t r = 0; r < sheet_.rows_shown; ++r) {
        if (drawn_[r]) continue;
        std::fill_n(sheet_.text.begin() + static_cast<long>(r * row_cells_), row_cells_, SPACE);
        std::fill_n(sheet_.attributes.begin() + static_cast<long>(r * row_cells_), row_cells_,
                    BLANK_ATTRIBUTE);
    }
    if (sheet_.rows > sheet_.rows_shown) {
        // The rows left out change the sheet as a whole: told first, never counted away.
        const std::string message = "shows rows 1-" + sheet_reader::with_commas(sheet_.rows_shown) +
                                    " " + sheet_reader::rows_of(sheet_.rows, cut_from_) + ": " +
                                    too_long_;
        sheet_reader::SheetMessage cut{0, 0, message, true};
        if (lines_ && first_cut_) {
            const std::string_view before = lines_->substr(0, *first_cut_);
            const std::size_t line_start = before.rfind('\n') + 1;  // npos + 1 is 0
            cut.line = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
            cut.column = *first_cut_ - line_start + 1;
        } else if (first_cut_) {
            cut.message = at_byte(*first_cut_) + message;
        }
        sheet_.warn(std::move(cut), sheet_reader::kinds::LONG_ROW);
    }
    return std::move(sheet_);
}

// A font of a cell height the viewer scrolls (8 to 32 lines) is loaded as it is; a shorter one
// would make rows the viewer cannot copy in a frame.
void tell_font(Canvas& canvas, std::size_t byte, const sheet_reader::Font& font)
{
    if (font.height < sheet_reader::SHORTEST_FONT_LINES ||
        font.height > sheet_reader::TALLEST_FONT_LINES) {
        canvas.warn(byte,
                    "its own font (" + std::to_string(font.characters) + " characters of " +
                        std::to_string(font.height) + (font.height == 1 ? " line" : " lines") +
                        ") is shorter than the viewer's rows of 8 to 32 lines; drawn in the VGA's" +
                        (font.characters == 512 ? ", attribute bit 3 as bright" : ""),
                    kinds::NOT_SHOWN);
    }
    canvas.sheet().font = font;
}

sheet_reader::Palette read_palette(Canvas& canvas, std::string_view bytes, std::size_t byte,
                                   const std::size_t (&entries)[16])
{
    sheet_reader::Palette palette{};
    bool told = false;
    const auto channel = [&](std::size_t at) {
        const auto value = static_cast<std::uint8_t>(bytes[at]);
        if (value > 63 && !told) {
            told = true;
            canvas.warn(byte + at, "the palette's value " + std::to_string(value) +
                                       " is over 63; its low 6 bits taken, as the DAC does");
        }
        return static_cast<std::uint8_t>(value & 63);
    };
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const std::size_t at = entries[i] * 3;
        palette[i] = {channel(at), channel(at + 1), channel(at + 2)};
    }
    return palette;
}

void read_pairs(Canvas& canvas, std::string_view data, std::size_t byte)
{
    const std::size_t pairs = data.size() / 2;
    for (std::size_t i = 0; i < pairs; ++i) {
        canvas.put(static_cast<std::uint8_t>(data[2 * i]),
                   static_cast<std::uint8_t>(data[2 * i + 1]), byte + 2 * i);
    }
    if (data.size() % 2 == 1) {
        canvas.warn(byte + data.size() - 1,
                    "a character without its attribute at the end of the data; left out");
    }
}

}  // namespace art_reader
