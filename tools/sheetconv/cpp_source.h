// SPDX-License-Identifier: MIT
// The build step's output: the sheet buffer as C++ source that defines the viewer's TEXT.
#pragma once

#include "authoring/sheet_look.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sheetconv {

// The section the sheet buffer is in (machine/dos/com.ld places it).
constexpr const char* SHEET_SECTION = ".sheet_buffer";

// C++ source defining TEXT and TEXT_SIZE over the sheet buffer. It has to build freestanding for
// the DOS target, so it needs nothing but text/text.h.
std::string generate_cpp(const std::vector<std::uint8_t>& sheet, std::string_view input_name);

// The colour program's sheet source: TEXT over the sheet buffer (sheet, NUL, spaces) and
// ATTRIBUTES over the attribute plane right behind it, one byte for each of the buffer's, both in
// the sheet's section, the font of its look behind them (SHEET_FONT); ICE_COLOURS, CELL_LINES and
// SHEET_LOOK.
std::string generate_colour_cpp(const std::vector<std::uint8_t>& buffer,
                                const std::vector<std::uint8_t>& attributes, bool ice,
                                const sheet_reader::SheetLook& look, std::string_view input_name);

}  // namespace sheetconv
