// SPDX-License-Identifier: MIT
// The build step's output: the sheet buffer as C++ source that defines the viewer's TEXT.
#pragma once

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

}  // namespace sheetconv
