// SPDX-License-Identifier: MIT
// IDF, iCE Draw's format: a header of 12 bytes (04h "1.4", then the art's corners x1, y1, x2,
// y2, 16-bit, low byte first: it is x2 + 1 columns wide), the cells as character and attribute
// pairs, where the pair 01h 00h starts a run (a count, its low byte taken as iCE Draw's readers
// do, and the pair repeated), then at the file's end a font of 256 characters of 16 lines and a
// palette of 16 colours (3 bytes each, 0-63). iCE Draw draws with blinking off.
#include "authoring/art_reader.h"

namespace art_reader {

namespace {

constexpr std::size_t HEADER_BYTES = 12;
constexpr std::size_t FONT_HEIGHT = 16, FONT_CHARACTERS = 256;
constexpr std::size_t FONT_BYTES = FONT_HEIGHT * FONT_CHARACTERS, PALETTE_BYTES = 48;
constexpr std::size_t IN_ORDER[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

}  // namespace

bool is_idf(std::string_view text, const sauce::Found&, std::string_view)
{
    // "1.4" is what iCE Draw writes; "1.3" its older files.
    return text.size() >= 4 && text[0] == '\x04' && text.substr(1, 2) == "1." &&
           (text[3] == '3' || text[3] == '4');
}

sheet_reader::Sheet read_idf(std::string_view text, const sauce::Found&,
                             const sheet_reader::ReadOptions& options)
{
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
    if (text.size() < HEADER_BYTES + FONT_BYTES + PALETTE_BYTES) {
        return Canvas(ROW_COLUMNS, options)
            .refuse(std::nullopt,
                    "an IDF file has a header (12 bytes) and ends in a font and "
                    "palette (4,144 bytes); this one has " +
                        sheet_reader::with_commas(text.size()) + " bytes");
    }
    const std::size_t x1 = byte(4) | std::size_t{byte(5)} << 8;
    const std::size_t x2 = byte(8) | std::size_t{byte(9)} << 8;
    Canvas canvas(x2 + 1, options);
    canvas.sheet().ice = true;
    if (x1 != 0) {
        canvas.warn(4, "the art starts at column " + std::to_string(x1 + 1) +
                           "; drawn from the first, as iCE Draw does");
    }
    const std::size_t font_at = text.size() - FONT_BYTES - PALETTE_BYTES;
    const std::size_t palette_at = font_at + FONT_BYTES;

    std::size_t at = HEADER_BYTES;
    while (at + 1 < font_at) {
        if (byte(at) == 1 && byte(at + 1) == 0) {
            if (at + 6 > font_at) {
                canvas.warn(at, "a run is cut short by the font at the file's end; left out");
                at = font_at;
                break;
            }
            canvas.put_run(byte(at + 4), byte(at + 5), byte(at + 2), at);
            at += 6;
        } else {
            canvas.put(byte(at), byte(at + 1), at);
            at += 2;
        }
    }
    if (at < font_at) {
        canvas.warn(at, "a character without its attribute before the font; left out");
    }
    const auto glyphs = reinterpret_cast<const std::uint8_t*>(text.data() + font_at);
    tell_font(canvas, font_at, {FONT_HEIGHT, FONT_CHARACTERS, {glyphs, glyphs + FONT_BYTES}});
    canvas.sheet().palette =
        read_palette(canvas, text.substr(palette_at, PALETTE_BYTES), palette_at, IN_ORDER);
    return canvas.finish();
}

}  // namespace art_reader
