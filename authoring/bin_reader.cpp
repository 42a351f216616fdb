// SPDX-License-Identifier: MIT
// BIN: a dump of text-mode memory, a character and its attribute a cell, with no header. Its
// width is its SAUCE record's (BinaryText gives half the columns as its file type), else 160,
// the width the BIN art scene drew at; its height is what the bytes make.
#include "authoring/art_reader.h"

namespace art_reader {

namespace {

constexpr std::size_t DEFAULT_COLUMNS = 160;

}  // namespace

bool is_bin(std::string_view, const sauce::Found& found, std::string_view name)
{
    return sauce_says(found, sauce::DataType::binary_text) || named(found, name, ".bin");
}

sheet_reader::Sheet read_bin(std::string_view text, const sauce::Found& found,
                             const sheet_reader::ReadOptions& options)
{
    const bool sauce_width =
        sauce_says(found, sauce::DataType::binary_text) && found.record->width() != 0;
    Canvas canvas(sauce_width ? found.record->width() : DEFAULT_COLUMNS, options);
    if (found.record && found.record->ice_colour()) canvas.sheet().ice = true;
    read_pairs(canvas, text, 0);
    return canvas.finish();
}

}  // namespace art_reader
