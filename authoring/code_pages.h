// SPDX-License-Identifier: MIT
// The DOS code pages a sheet can be shown in: what each byte of each is, its font at the VGA's 16
// lines (its 9-dot and 8-dot glyphs), the EGA's 14 and the CGA's 8, and which code page a text
// written in Unicode is shown in.
//
// In every code page 00h-1Fh and 7Fh are CP437's graphics (the smiley, the arrows, the house),
// as DOS's EGA.CPI fonts draw them, and 20h-7Eh ASCII; the code pages differ in 80h-FFh.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "authoring/encodings.h"

namespace code_pages {

constexpr unsigned DEFAULT = 437;

// The code pages there are fonts for, 437 first.
const std::vector<unsigned>& numbers();
bool known(unsigned code_page);
// What it is for: "United States", "Cyrillic (Russian)", "Central European".
const char* description(unsigned code_page);
// "code page 866, Cyrillic (Russian)"; "code page 437" for the VGA's own.
std::string title(unsigned code_page);

// The character a byte draws in a known code page: 01h-1Fh and 7Fh CP437's graphics, 00h U+0000;
// 0 too for a byte the code page has no character at (drawn blank).
char32_t unicode(unsigned code_page, std::uint8_t byte);
// The byte of a known code page that holds `code_point` (20h-7Eh, 80h-FFh), or nothing. For 437
// it is rowscan::cp437_from_unicode's.
std::optional<std::uint8_t> byte_of(unsigned code_page, char32_t code_point);

// The cell heights there are fonts for: 16, 14, 8.
bool has_height(std::size_t height);
// A known code page's 256 glyphs at one of those heights, `height` bytes each. At 16 lines, the
// VGA's 9-dot glyphs (mode 03h's: 437's are the renderer's) or for 8-dot cells its 8-dot ones.
std::vector<std::uint8_t> glyphs(unsigned code_page, std::size_t height, std::size_t cell_dots);

// The letters of a script a code page may lack, told as one warning a script rather than one a
// letter: "6 Cyrillic letters (the first U+0416) are not in CP437".
struct Script {
    char32_t first, last;
    const char* one;
    const char* many;
};
constexpr std::size_t SCRIPT_COUNT = 9;
const std::array<Script, SCRIPT_COUNT>& scripts();
// The index in scripts() of the script a code point is a letter of, or SCRIPT_COUNT.
std::size_t script_of(char32_t code_point);
// How a warning names the code page a character is not in: "CP437" (as ever), "code page 866".
std::string not_in_name(unsigned code_page);

// Which code page a text of Unicode characters is shown in: the first that holds all its
// characters beyond ASCII, of 437, 850 (Western European), 852 (Central European), 866
// (Cyrillic), 737 (Greek), then the national ones (857 Turkish, 862 Hebrew, 1125 Ukrainian,
// ...); else the one of those five that holds the most of them, each counted as often as it
// stands, a tie going to the earlier. So a text CP437 holds stays in 437. 858 is taken only when
// asked: it is 850 with the euro, and a euro alone does not move a text out of 437.
class Tally {
public:
    void add(char32_t code_point);
    unsigned best() const;
    // How many characters beyond ASCII the text has, and how many of them `code_page` holds.
    std::size_t characters() const { return total_; }
    std::size_t held(unsigned code_page) const;

private:
    std::size_t count_of(char32_t code_point) const;
    // Up to the end of the block elements (every DOS code page's characters but a few), counted
    // in place: a megabyte of box drawing is a million additions, no hashing.
    static constexpr char32_t COUNTED_IN_PLACE = 0x2600;
    std::vector<std::size_t> near_;  // by code point, from U+0000
    std::unordered_map<char32_t, std::size_t> far_;
    std::vector<char32_t> seen_;  // each code point once
    std::size_t total_ = 0;
};
// The tally of a whole text in an encoding that decodes to Unicode (not a DOS code page's own
// bytes); bytes that are not of the encoding are left out.
Tally tally(std::string_view text, sheet_reader::Decoder decode);

}  // namespace code_pages
