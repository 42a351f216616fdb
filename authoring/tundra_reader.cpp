// SPDX-License-Identifier: MIT
// Tundra (TundraDraw's format): 18h "TUNDRA24", then characters 80 to a row, and among them
// commands: 01h a move (row and column, 32-bit, high byte first), 02h a character in a new
// foreground, 04h in a new background, 06h in both (the character, then each colour as 4 bytes:
// 0, red, green, blue). Its colours are 24-bit, and the VGA shows 16 at a time: where the art
// uses 16 or fewer, they are its palette, each in the slot of the VGA colour nearest it (or a free
// one), which the colour program loads into the DAC; where it uses more, each is drawn as the
// nearest of the VGA's own 16, said once.
#include "authoring/art_reader.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace art_reader {

namespace {

constexpr std::string_view MAGIC = "\x18TUNDRA24";
constexpr std::uint8_t MOVE = 1, FOREGROUND = 2, BACKGROUND = 4, BOTH = 6;
// A move is kept within this many rows, as the ANSI reader keeps its cursor.
constexpr std::uint32_t ROW_LIMIT = 1'000'000;

struct Rgb {
    int red, green, blue;
};

Rgb rgb_of(std::uint32_t colour)
{
    return {static_cast<int>(colour >> 16 & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
            static_cast<int>(colour & 0xFF)};
}

// The distance from a 24-bit colour to a DAC colour, each channel compared at 8 bits.
long distance(Rgb rgb, const sheet_reader::Rgb6& dac)
{
    const auto eight = [](std::uint8_t six) { return six << 2 | six >> 4; };
    const long dr = rgb.red - eight(dac.red), dg = rgb.green - eight(dac.green),
               db = rgb.blue - eight(dac.blue);
    return dr * dr + dg * dg + db * db;
}

std::uint8_t nearest_vga(Rgb rgb)
{
    std::uint8_t best = 0;
    for (std::uint8_t c = 1; c < 16; ++c) {
        if (distance(rgb, vga_palette()[c]) < distance(rgb, vga_palette()[best])) best = c;
    }
    return best;
}

std::uint32_t colour_at(std::string_view text, std::size_t at)
{
    // 0, red, green, blue: the first byte is not a channel.
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[at + 1]) << 16 |
                                      static_cast<std::uint8_t>(text[at + 2]) << 8 |
                                      static_cast<std::uint8_t>(text[at + 3]));
}

std::uint32_t big_endian(std::string_view text, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<std::uint8_t>(text[at + i]);
    return value;
}

}  // namespace

bool is_tundra(std::string_view text, const sauce::Found&, std::string_view)
{
    return text.substr(0, MAGIC.size()) == MAGIC;
}

sheet_reader::Sheet read_tundra(std::string_view text, const sauce::Found&,
                                const sheet_reader::ReadOptions& options)
{
    Canvas canvas(ROW_COLUMNS, options);
    // Backgrounds are colours like any other: no blinking.
    canvas.sheet().ice = true;
    std::size_t row = 0, column = 0;
    std::uint32_t foreground = 0xAAAAAA, background = 0;
    // The 24-bit colours of each cell held, at the sheet's offsets, last drawn wins.
    const std::size_t held_cells = options.max_sheet_bytes / ROW_COLUMNS * ROW_COLUMNS;
    std::vector<std::uint32_t> foregrounds, backgrounds;
    std::vector<bool> drawn;
    bool told_column = false;
    for (std::size_t at = MAGIC.size(); at < text.size();) {
        if (column >= ROW_COLUMNS) {
            column = 0;
            ++row;
        }
        const auto code = static_cast<std::uint8_t>(text[at]);
        const std::size_t needs = code == MOVE                               ? 9
                                  : code == FOREGROUND || code == BACKGROUND ? 6
                                  : code == BOTH                             ? 10
                                                                             : 1;
        if (text.size() - at < needs) {
            canvas.warn(at, "a command cut short by the file's end; left out");
            break;
        }
        if (code == MOVE) {
            const std::uint32_t to_row = big_endian(text, at + 1),
                                to_column = big_endian(text, at + 5);
            row = std::min(to_row, ROW_LIMIT);
            column = to_column;
            if (to_column >= ROW_COLUMNS) {
                if (!told_column) {
                    told_column = true;
                    canvas.warn(at, "a move to column " +
                                        sheet_reader::with_commas(to_column + 1ull) +
                                        ", past the 80th; to the 80th");
                }
                column = ROW_COLUMNS - 1;
            }
            at += needs;
            continue;
        }
        std::uint8_t character = code;
        if (code == FOREGROUND || code == BOTH) foreground = colour_at(text, at + 2);
        if (code == BACKGROUND) background = colour_at(text, at + 2);
        if (code == BOTH) background = colour_at(text, at + 6);
        if (needs > 1) character = static_cast<std::uint8_t>(text[at + 1]);
        at += needs;
        // A command's own character is drawn, unless it is a command's code.
        if (needs > 1 && (character == MOVE || character == FOREGROUND || character == BACKGROUND ||
                          character == BOTH))
            continue;
        canvas.put_at(row, column, character, BLANK_ATTRIBUTE, at - needs);
        if (const std::size_t cell = row * ROW_COLUMNS + column; cell < held_cells) {
            if (cell >= drawn.size()) {
                const std::size_t size = (cell / ROW_COLUMNS + 1) * ROW_COLUMNS;
                foregrounds.resize(size);
                backgrounds.resize(size);
                drawn.resize(size, false);
            }
            foregrounds[cell] = foreground;
            backgrounds[cell] = background;
            drawn[cell] = true;
        }
        ++column;
    }

    // The colours the cells held use, in the order of the cells.
    std::unordered_map<std::uint32_t, std::uint8_t> slot_of;
    std::vector<std::uint32_t> used;
    for (std::size_t cell = 0; cell < drawn.size(); ++cell) {
        if (!drawn[cell]) continue;
        for (const std::uint32_t colour : {foregrounds[cell], backgrounds[cell]}) {
            if (slot_of.emplace(colour, 0).second) used.push_back(colour);
        }
    }
    const bool fits = used.size() <= 16;
    if (fits) {
        // Each colour in its nearest VGA colour's slot, where that is free, else in the free slot
        // nearest it: a VGA colour is then drawn right before the palette is loaded, and the
        // others as near as the slots left allow.
        std::array<bool, 16> taken{};
        std::vector<std::uint32_t> waiting;
        for (const std::uint32_t colour : used) {
            const std::uint8_t slot = nearest_vga(rgb_of(colour));
            if (taken[slot]) {
                waiting.push_back(colour);
                continue;
            }
            taken[slot] = true;
            slot_of[colour] = slot;
        }
        for (const std::uint32_t colour : waiting) {
            std::uint8_t free = 16;
            for (std::uint8_t slot = 0; slot < 16; ++slot) {
                if (!taken[slot] &&
                    (free == 16 || distance(rgb_of(colour), vga_palette()[slot]) <
                                       distance(rgb_of(colour), vga_palette()[free])))
                    free = slot;
            }
            taken[free] = true;
            slot_of[colour] = free;
        }
        sheet_reader::Palette palette = vga_palette();
        for (const std::uint32_t colour : used) {
            const Rgb rgb = rgb_of(colour);
            palette[slot_of[colour]] = {static_cast<std::uint8_t>(rgb.red >> 2),
                                        static_cast<std::uint8_t>(rgb.green >> 2),
                                        static_cast<std::uint8_t>(rgb.blue >> 2)};
        }
        canvas.sheet().palette = palette;
    } else {
        for (const std::uint32_t colour : used) slot_of[colour] = nearest_vga(rgb_of(colour));
    }
    sheet_reader::Sheet sheet = canvas.finish();
    for (std::size_t cell = 0; cell < std::min(drawn.size(), sheet.attributes.size()); ++cell) {
        if (!drawn[cell]) continue;
        sheet.attributes[cell] =
            static_cast<std::uint8_t>(slot_of[backgrounds[cell]] << 4 | slot_of[foregrounds[cell]]);
    }
    // Told unless every colour is a VGA one in its own slot.
    bool exact = true;
    for (const std::uint32_t colour : used) {
        const std::uint8_t slot = slot_of[colour];
        exact = exact && distance(rgb_of(colour), vga_palette()[slot]) == 0;
    }
    if (!exact) {
        const std::string count = sheet_reader::with_commas(used.size());
        if (fits) {
            // The colour program loads them into the DAC, which holds 6 bits a channel: the
            // picture is the file's as a VGA shows it, so this is said, not warned of.
            sheet.notes.push_back({0, 0,
                                   "its " + count +
                                       " 24-bit colours are loaded into the VGA's DAC, 6 bits a "
                                       "channel"});
        } else {
            // True of the sheet as a whole, as the wrap and the row limit are: told first.
            sheet.warn({0, 0,
                        "its " + count +
                            " 24-bit colours are more than the VGA's 16: drawn as the nearest "
                            "of them",
                        true},
                       kinds::NOT_SHOWN);
        }
    }
    return sheet;
}

}  // namespace art_reader
