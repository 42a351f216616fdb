// SPDX-License-Identifier: MIT
// The option values several programs read alike: a picture's size.
#include <gtest/gtest.h>

#include <string>

#include "host/cli/picture_size_options.h"

namespace {

// One rule for leading zeros: a side is its decimal value, however many zeros come first.
TEST(PictureSize, ASideIsItsDecimalValueLeadingZerosOrNot)
{
    const struct {
        const char* text;
        bool taken;
        int w, h;
    } cases[] = {
        {"720x400", true, 720, 400}, {"0720x0400", true, 720, 400},
        {"00004x4", true, 4, 4},     {"000000000000008192x0000000000004", true, 8192, 4},
        {"4x4", true, 4, 4},         {"8192x8192", true, 8192, 8192},
        {"3x400", false, 0, 0},      {"8193x400", false, 0, 0},
        {"0000x400", false, 0, 0},   {"99999999999x400", false, 0, 0},  // no overflow into range
        {"720x", false, 0, 0},       {"x400", false, 0, 0},
        {"720", false, 0, 0},        {"720x400x2", false, 0, 0},
        {"+720x400", false, 0, 0},   {"720x-400", false, 0, 0},
        {"720 x400", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int w = -1, h = -1;
        EXPECT_EQ(rowscan::cli::parse_picture_size(c.text, &w, &h), c.taken);
        if (c.taken) {
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
        }
    }
}

}  // namespace
