// SPDX-License-Identifier: MIT
// Art files made from their formats' definitions, for the readers' tests and ansilove's: small
// enough to read byte by byte, with a font whose glyphs are blank, full or neither just where
// the VGA's are, so that a cell's colours say the same whichever font draws it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace art_files {

inline std::string word(std::size_t value)
{
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)};
}

inline std::string big_endian(std::uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16 & 0xFF),
            static_cast<char>(value >> 8 & 0xFF), static_cast<char>(value & 0xFF)};
}

// How a glyph of the VGA's font fills its cell: with only the background, only the foreground,
// or both. The test art uses characters of the first two kinds and letters.
enum class Fill { blank, full, both };
inline Fill fill_of(std::uint8_t character)
{
    if (character == 0x00 || character == 0x20 || character == 0xFF) return Fill::blank;
    if (character == 0xDB) return Fill::full;
    return Fill::both;
}

// A font of 256 (or 512) characters of `height` lines, each glyph filled as the VGA's is; the
// second half of a 512-character font inverted, so that it differs.
inline std::string font(std::size_t height, std::size_t characters = 256)
{
    std::string glyphs;
    for (std::size_t c = 0; c < characters; ++c) {
        const Fill fill = fill_of(static_cast<std::uint8_t>(c % 256));
        for (std::size_t line = 0; line < height; ++line) {
            std::uint8_t bits = fill == Fill::blank ? 0x00
                                : fill == Fill::full
                                    ? 0xFF
                                    : static_cast<std::uint8_t>(line % 2 ? 0x3C : 0x66);
            if (c >= 256 && fill != Fill::both) bits = static_cast<std::uint8_t>(~bits);
            glyphs += static_cast<char>(bits);
        }
    }
    return glyphs;
}

// 16 colours of 6 bits a channel, none of them the VGA's.
inline std::string palette()
{
    std::string bytes;
    for (int i = 0; i < 16; ++i) {
        bytes += static_cast<char>((i * 4 + 1) & 63);
        bytes += static_cast<char>((63 - i * 3) & 63);
        bytes += static_cast<char>((i * 7 + 5) & 63);
    }
    return bytes;
}

// Cells of a test picture, `columns` x `rows`: stripes of every attribute (of those `mask`
// leaves), blocks and letters.
inline std::string cells(std::size_t columns, std::size_t rows, std::uint8_t mask = 0xFF)
{
    static constexpr std::uint8_t CHARACTERS[] = {' ', 0xDB, 0xDC, 0xDF, 'A', 0xB1, 'z', 0xB0};
    std::string bytes;
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < columns; ++c) {
            bytes += static_cast<char>(CHARACTERS[(r * 3 + c) % 8]);
            bytes += static_cast<char>((r * 17 + c * 5) & mask);
        }
    }
    return bytes;
}

// XBin's header: "XBIN" 1Ah, width, height, font height, flags.
inline std::string xbin_header(std::size_t width, std::size_t height, std::size_t font_height,
                               std::uint8_t flags)
{
    return std::string("XBIN\x1A") + word(width) + word(height) + static_cast<char>(font_height) +
           static_cast<char>(flags);
}

// XBin's compression of cells: a run of up to 64 cells alike in both, else raw runs.
inline std::string xbin_compress(const std::string& cells)
{
    std::string out;
    const std::size_t n = cells.size() / 2;
    for (std::size_t i = 0; i < n;) {
        std::size_t same = 1;
        while (i + same < n && same < 64 && cells.compare(2 * (i + same), 2, cells, 2 * i, 2) == 0)
            ++same;
        if (same > 1) {
            out += static_cast<char>(0xC0 | (same - 1));
            out += cells.substr(2 * i, 2);
            i += same;
            continue;
        }
        std::size_t raw = 1;
        while (
            i + raw < n && raw < 64 &&
            !(i + raw + 1 < n && cells.compare(2 * (i + raw), 2, cells, 2 * (i + raw + 1), 2) == 0))
            ++raw;
        out += static_cast<char>(raw - 1);
        out += cells.substr(2 * i, 2 * raw);
        i += raw;
    }
    return out;
}

// A SAUCE record (with its 1Ah before it): data type, file type, TInfo1, TInfo2 and flags.
inline std::string sauce(std::uint8_t data_type, std::uint8_t file_type, std::size_t tinfo1,
                         std::size_t tinfo2, std::uint8_t flags = 0,
                         const std::string& font_name = "")
{
    std::string record =
        "\x1A"
        "SAUCE00" +
        std::string(35 + 20 + 20, ' ') + "20270103" + std::string(4, '\0');
    record += static_cast<char>(data_type);
    record += static_cast<char>(file_type);
    record += word(tinfo1) + word(tinfo2) + word(0) + word(0);
    record += '\0';  // comments
    record += static_cast<char>(flags);
    record += font_name.substr(0, 22) +
              std::string(22 - std::min<std::size_t>(font_name.size(), 22), '\0');
    return record;
}

// ADF: version 1, 64 colours of which the 16 used are the test palette's, the font, cells.
inline std::string adf(const std::string& cells)
{
    static constexpr std::size_t USED[16] = {0,  1,  2,  3,  4,  5,  20, 7,
                                             56, 57, 58, 59, 60, 61, 62, 63};
    std::string colours(64 * 3, '\0');
    const std::string used = palette();
    for (std::size_t i = 0; i < 16; ++i) colours.replace(USED[i] * 3, 3, used.substr(i * 3, 3));
    return "\x01" + colours + font(16) + cells;
}

// IDF: the header, cells with runs of alike ones, then the font and palette.
inline std::string idf(std::size_t columns, const std::string& cells)
{
    std::string data;
    const std::size_t n = cells.size() / 2;
    for (std::size_t i = 0; i < n;) {
        std::size_t same = 1;
        while (i + same < n && same < 255 && cells.compare(2 * (i + same), 2, cells, 2 * i, 2) == 0)
            ++same;
        if (same >= 3) {
            data += std::string("\x01\x00", 2) + static_cast<char>(same) + '\0' +
                    cells.substr(2 * i, 2);
        } else {
            data += cells.substr(2 * i, 2 * same);
        }
        i += same;
    }
    return std::string(
               "\x04"
               "1.4") +
           word(0) + word(0) + word(columns - 1) + word(n / columns - 1) + data + font(16) +
           palette();
}

inline std::string tundra_colour(std::uint32_t rgb) { return big_endian(rgb & 0xFFFFFF); }

}  // namespace art_files
