// SPDX-License-Identifier: MIT
// XBin: "XBIN" 1Ah, the width and height (16-bit, low byte first), the font's height and the
// flags (bit 0 a palette, 1 a font, 2 compressed data, 3 non-blink, 4 a font of 512
// characters); then the palette (16 colours of 3 bytes, 0-63), the font (256 or 512 glyphs of
// its height in bytes) and the cells, character and attribute, raw or in runs.
//
// A file's header is its promise of what follows: a palette or font that runs past the file's
// end, or a font of 0 or more than 32 lines, is refused where it starts; cells cut short are
// read to what is there, the rest of the art blank; past its height, left out. Nothing is
// allocated by what the header claims, only by the rows the door holds.
#include "authoring/art_reader.h"

#include <algorithm>

namespace art_reader {

namespace {

constexpr std::string_view MAGIC = "XBIN\x1A";
constexpr std::size_t HEADER_BYTES = 11;
constexpr std::size_t PALETTE_BYTES = 48;
constexpr std::size_t MAX_FONT_HEIGHT = 32;
constexpr std::uint8_t HAS_PALETTE = 0x01, HAS_FONT = 0x02, COMPRESSED = 0x04, NON_BLINK = 0x08,
                       FONT_512 = 0x10;
constexpr std::size_t IN_ORDER[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

std::size_t word(std::string_view text, std::size_t at)
{
    return static_cast<std::size_t>(static_cast<std::uint8_t>(text[at]) |
                                    static_cast<std::uint8_t>(text[at + 1]) << 8);
}

std::string bytes_of(std::size_t count)
{
    return sheet_reader::with_commas(count) + (count == 1 ? " byte" : " bytes");
}

// The cells of compressed data: runs of 1-64 cells, the top two bits of a run's first byte
// saying which of character and attribute it gives once for all its cells.
void read_runs(Canvas& canvas, std::string_view text, std::size_t at, std::uint64_t cells)
{
    while (at < text.size() && canvas.cells() < cells) {
        const std::size_t run_at = at;
        const auto head = static_cast<std::uint8_t>(text[at++]);
        const auto count = static_cast<std::size_t>(
            std::min<std::uint64_t>((head & 0x3F) + 1u, cells - canvas.cells()));
        const unsigned kind = head >> 6;
        // Bytes the run takes: a pair a cell, or the one repeated byte and one a cell, or a pair.
        const std::size_t needs = kind == 0 ? 2 * count : kind == 3 ? 2 : 1 + count;
        if (text.size() - at < needs) {
            canvas.warn(run_at, "a run of " + std::to_string((head & 0x3F) + 1) +
                                    " cells is cut short by the file's end; read to what is "
                                    "there");
        }
        const auto byte = [&](std::size_t i) {
            return i < text.size() ? static_cast<std::uint8_t>(text[i]) : std::uint8_t{0};
        };
        const std::size_t end = std::min(text.size(), at + needs);
        switch (kind) {
        case 0:
            for (std::size_t i = 0; i < count && at + 2 * i + 1 < end; ++i)
                canvas.put(byte(at + 2 * i), byte(at + 2 * i + 1), at + 2 * i);
            break;
        case 1:
            for (std::size_t i = 0; i < count && at + 1 + i < end; ++i)
                canvas.put(byte(at), byte(at + 1 + i), at + 1 + i);
            break;
        case 2:
            for (std::size_t i = 0; i < count && at + 1 + i < end; ++i)
                canvas.put(byte(at + 1 + i), byte(at), at + 1 + i);
            break;
        default:
            if (at + 1 < end) canvas.put_run(byte(at), byte(at + 1), count, at);
            break;
        }
        at = end;
    }
    if (at < text.size()) {
        canvas.warn(at, bytes_of(text.size() - at) + " past its last row; left out");
    }
}

}  // namespace

bool is_xbin(std::string_view text, const sauce::Found&, std::string_view)
{
    return text.substr(0, MAGIC.size()) == MAGIC;
}

sheet_reader::Sheet read_xbin(std::string_view text, const sauce::Found&,
                              const sheet_reader::ReadOptions& options)
{
    if (text.size() < HEADER_BYTES) {
        return Canvas(ROW_COLUMNS, options)
            .refuse(std::nullopt, "the XBin header (11 bytes) is cut short: the file has " +
                                      bytes_of(text.size()));
    }
    const std::size_t width = word(text, 5), height = word(text, 7);
    const std::size_t font_height = static_cast<std::uint8_t>(text[9]);
    const auto flags = static_cast<std::uint8_t>(text[10]);
    // The art is drawn in cells of its own font's height, or the VGA's 16 lines.
    const bool own_font =
        (flags & HAS_FONT) != 0 && font_height >= 1 && font_height <= MAX_FONT_HEIGHT;
    Canvas canvas(width, options, own_font ? font_height : 16);
    if (width == 0) return canvas.refuse(5, "a width of 0 columns");
    if ((flags & NON_BLINK) != 0) canvas.sheet().ice = true;
    if ((flags & 0xE0) != 0)
        canvas.warn(10, "flags the XBin format does not have (bits 5-7); left alone");

    std::size_t at = HEADER_BYTES;
    if ((flags & HAS_PALETTE) != 0) {
        if (text.size() - at < PALETTE_BYTES) {
            return canvas.refuse(at, "the palette (48 bytes) runs past the file's end, " +
                                         bytes_of(text.size() - at) + " on");
        }
        canvas.sheet().palette = read_palette(canvas, text.substr(at, PALETTE_BYTES), at, IN_ORDER);
        at += PALETTE_BYTES;
    }
    if ((flags & HAS_FONT) != 0) {
        if (font_height == 0 || font_height > MAX_FONT_HEIGHT) {
            return canvas.refuse(
                9, "a font of " + std::to_string(font_height) + " lines (a VGA font has 1-32)");
        }
        std::size_t characters = (flags & FONT_512) != 0 ? 512 : 256;
        const std::size_t left = text.size() - at;
        const std::uint64_t raw_cells = std::uint64_t{width} * height * 2;
        // A 512-character flag on a file that holds 256 characters and then exactly its cells:
        // the flag is wrong, not the file.
        if (characters == 512 && (flags & COMPRESSED) == 0 &&
            left == 256 * font_height + raw_cells) {
            canvas.warn(10,
                        "the flags say 512 characters, but the file holds a font of 256 and "
                        "then its cells; read as 256");
            characters = 256;
        }
        const std::size_t font_bytes = characters * font_height;
        if (left < font_bytes) {
            return canvas.refuse(at, "the font (" + std::to_string(characters) + " characters of " +
                                         std::to_string(font_height) + " lines, " +
                                         bytes_of(font_bytes) + ") runs past the file's end, " +
                                         bytes_of(left) + " on");
        }
        const auto glyphs = reinterpret_cast<const std::uint8_t*>(text.data() + at);
        tell_font(canvas, at, {font_height, characters, {glyphs, glyphs + font_bytes}});
        at += font_bytes;
    } else {
        if ((flags & FONT_512) != 0)
            canvas.warn(10, "the flags say 512 characters, but the file has no font; ignored");
        if (font_height != 16) {
            canvas.warn(9, "asks for the VGA's font of " + std::to_string(font_height) +
                               " lines; drawn in its 16-line one");
        }
    }

    // Up to 65,535 x 65,535: more than a 32-bit size holds, with the rows that follow from it.
    const std::uint64_t cells = std::uint64_t{width} * height;
    if ((flags & COMPRESSED) != 0) {
        read_runs(canvas, text, at, cells);
    } else {
        if ((text.size() - at) / 2 < cells) {
            read_pairs(canvas, text.substr(at), at);
        } else {
            const auto bytes = static_cast<std::size_t>(2 * cells);
            read_pairs(canvas, text.substr(at, bytes), at);
            at += bytes;
            if (at < text.size())
                canvas.warn(at, bytes_of(text.size() - at) + " past its last row; left out");
        }
    }
    if (canvas.cells() < cells) {
        canvas.warn(text.size(),
                    "the cells end after " + sheet_reader::with_commas(canvas.cells()) + " of " +
                        sheet_reader::with_commas(cells) + " (" + std::to_string(width) + " x " +
                        std::to_string(height) + "); shown to there");
    }
    return canvas.finish();
}

}  // namespace art_reader
