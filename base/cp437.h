// SPDX-License-Identifier: MIT
// Code page 437 and Unicode, one table for every part of the program: the sheet reader's UTF-8
// direction, SAUCE fields and the window's copied text in the other, and the font the build
// draws each byte's glyph from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rowscan {

// The code point a CP437 byte shows as on the VGA. Bytes 01h-1Fh and 7Fh give their graphics
// (U+263A for 01h, ...), 00h gives U+0000.
char32_t unicode_from_cp437(std::uint8_t byte);
// The CP437 byte for a code point the sheet may hold (20h-7Eh, 80h-FFh), or nothing.
std::optional<std::uint8_t> cp437_from_unicode(char32_t code_point);
// The control byte (01h-1Fh, 7Fh) whose VGA graphic is this code point, or nothing. The sheet
// holds that byte, and the VGA draws the graphic.
std::optional<std::uint8_t> cp437_control_graphic(char32_t code_point);

// A code point (below U+10000, as every CP437 glyph is) added to `out` as UTF-8.
void append_utf8(std::string& out, char32_t code_point);
// CP437 bytes as UTF-8, each byte the glyph the VGA draws for it, a NUL a space.
std::string utf8_from_cp437(std::string_view bytes);

}  // namespace rowscan
