// SPDX-License-Identifier: MIT
// Screenshots: 0x00RRGGBB pictures to PNG files, colour-mapped by the colours the picture uses
// (4 bits a pixel up to 16 of them, 8 up to 256), 8-bit RGB past that; deflated once, by
// libdeflate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace rowscan {

// Writes width x height pixels (rows top first, 0x00RRGGBB) to path. On failure returns
// false and, if error is not null, says why.
bool write_png(const char* path, const uint32_t* pixels, int width, int height, std::string* error);

// The same picture as the bytes of a PNG file, for a caller that writes it itself; or nothing,
// and if error is not null why.
std::optional<std::string> encode_png(const uint32_t* pixels, int width, int height,
                                      std::string* error);

}  // namespace rowscan
