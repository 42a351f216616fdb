// SPDX-License-Identifier: MIT
// Screenshots: 0x00RRGGBB pictures to 8-bit RGB PNG files.
#pragma once

#include <cstdint>
#include <string>

namespace rowscan {

// Writes width x height pixels (rows top first, 0x00RRGGBB) to path. On failure returns
// false and, if error is not null, says why.
bool write_png(const char* path, const uint32_t* pixels, int width, int height, std::string* error);

}  // namespace rowscan
