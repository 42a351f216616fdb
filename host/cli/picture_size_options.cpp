// SPDX-License-Identifier: MIT
#include "host/cli/picture_size_options.h"

#include "base/printable_name.h"

namespace rowscan::cli {

namespace {

// A side in decimal digits, leading zeros or not ("0720" is 720): its value, or -1 when it is
// not a number or has more digits than any side takes.
int side_of(const std::string& digits)
{
    if (digits.empty()) return -1;
    int value = 0, significant = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return -1;
        if (significant == 0 && c == '0') continue;
        if (++significant > 5) return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

bool parse_picture_size(const std::string& text, int* w, int* h)
{
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    const int width = side_of(text.substr(0, x)), height = side_of(text.substr(x + 1));
    if (width < MIN_PICTURE_SIDE || width > MAX_PICTURE_SIDE || height < MIN_PICTURE_SIDE ||
        height > MAX_PICTURE_SIDE) {
        return false;
    }
    *w = width;
    *h = height;
    return true;
}

Option picture_size_option(const std::string& verb, int& w, int& h)
{
    const std::string range =
        std::to_string(MIN_PICTURE_SIDE) + " to " + std::to_string(MAX_PICTURE_SIDE);
    return {"--size", "WxH",
            verb +
                " it as the window shows it at that size: scaled sharply to the largest 4:3 "
                "rectangle, black bars around it; each side from " +
                range,
            [&w, &h, range](const std::string& value) -> Problem {
                if (!parse_picture_size(value, &w, &h))
                    return "bad size " + files::quoted_value(value) + ": WxH, each from " + range;
                return std::nullopt;
            }};
}

Option aspect_option(int& w, int& h, int aspect_w, int aspect_h)
{
    return {"--aspect", "",
            "the same as --size " + std::to_string(aspect_w) + "x" + std::to_string(aspect_h),
            [&w, &h, aspect_w, aspect_h](const std::string&) -> Problem {
                w = aspect_w;
                h = aspect_h;
                return std::nullopt;
            }};
}

}  // namespace rowscan::cli
