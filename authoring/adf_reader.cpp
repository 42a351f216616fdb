// SPDX-License-Identifier: MIT
// ADF, ArtWorx's format: a version byte (1), a palette of the EGA's 64 colours (3 bytes each,
// 0-63) of which the 16 the attribute colours stand for are used, a font of 256 characters of
// 16 lines, then the cells as BIN's, 80 columns to a row. ArtWorx drew with blinking off: an
// attribute's bit 7 is a bright background.
#include "authoring/art_reader.h"

namespace art_reader {

namespace {

constexpr std::size_t PALETTE_AT = 1, PALETTE_BYTES = 64 * 3;
constexpr std::size_t FONT_AT = PALETTE_AT + PALETTE_BYTES, FONT_HEIGHT = 16, FONT_CHARACTERS = 256;
constexpr std::size_t CELLS_AT = FONT_AT + FONT_HEIGHT * FONT_CHARACTERS;  // 4,289
// The EGA colours the 16 attribute colours are, as the EGA's palette registers set them.
constexpr std::size_t EGA_ENTRIES[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

}  // namespace

bool is_adf(std::string_view, const sauce::Found& found, std::string_view name)
{
    return named(found, name, ".adf");
}

sheet_reader::Sheet read_adf(std::string_view text, const sauce::Found&,
                             const sheet_reader::ReadOptions& options)
{
    Canvas canvas(ROW_COLUMNS, options);
    if (text.size() < CELLS_AT) {
        return canvas.refuse(std::nullopt,
                             "an ADF file starts with its version, palette and font (4,289 "
                             "bytes); this one has " +
                                 sheet_reader::with_commas(text.size()));
    }
    canvas.sheet().ice = true;
    if (text[0] != 1) {
        canvas.warn(0, "version " + std::to_string(static_cast<std::uint8_t>(text[0])) +
                           " (ArtWorx writes 1); read as 1");
    }
    canvas.sheet().palette =
        read_palette(canvas, text.substr(PALETTE_AT, PALETTE_BYTES), PALETTE_AT, EGA_ENTRIES);
    const auto glyphs = reinterpret_cast<const std::uint8_t*>(text.data() + FONT_AT);
    tell_font(canvas, FONT_AT,
              {FONT_HEIGHT, FONT_CHARACTERS, {glyphs, glyphs + FONT_HEIGHT * FONT_CHARACTERS}});
    read_pairs(canvas, text.substr(CELLS_AT), CELLS_AT);
    return canvas.finish();
}

}  // namespace art_reader
