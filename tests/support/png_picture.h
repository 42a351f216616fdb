// SPDX-License-Identifier: MIT
// A PNG read back as 0x00RRGGBB pixels, for the tests that hold pictures to a peer's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rowscan::test_support {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
};

// Whether the PNG at path could be read into *picture.
bool read_png(const std::string& path, Picture* picture);

}  // namespace rowscan::test_support
