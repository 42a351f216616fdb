// SPDX-License-Identifier: MIT
// The option values several programs read alike: a picture's size, and a plain sheet's
// attribute that would hide its text.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "host/cli/picture_size_options.h"
#include "host/cli/sheet_options.h"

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

// A foreground the colour of its background hides the text: warned of, and only that.
TEST(SheetAttribute, AnAttributeThatHidesTheTextIsWarnedOf)
{
    const struct {
        std::uint8_t attribute;
        const char* warning;  // nullptr: none
    } cases[] = {
        {0x00, "attribute 00h, black on black: a plain sheet's text would not be seen"},
        {0x11, "attribute 11h, blue on blue: a plain sheet's text would not be seen"},
        {0x77, "attribute 77h, light-grey on light-grey: a plain sheet's text would not be seen"},
        {0xF7,
         "attribute F7h, light-grey on light-grey, blinking: a plain sheet's text would not be "
         "seen"},
        {0x88, nullptr},  // dark grey on black, blinking
        {0x08, nullptr},
        {0x02, nullptr},
        {0x1F, nullptr},
        {0x70, nullptr},
        {0x0F, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.attribute));
        const std::optional<std::string> warning =
            rowscan::cli::unseen_attribute_warning(c.attribute);
        if (c.warning) {
            EXPECT_EQ(warning, std::string(c.warning));
        } else {
            EXPECT_EQ(warning, std::nullopt);
        }
    }
}

}  // namespace
