// SPDX-License-Identifier: MIT
#include "host/cli/picture_size_options.h"

#include "host/files/printable_name.h"

namespace rowscan::cli {

bool parse_picture_size(const std::string& text, int* w, int* h)
{
    const size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 == text.size() || x > 4 ||
        text.size() - x - 1 > 4) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (i != x && (text[i] < '0' || text[i] > '9')) return false;
    }
    *w = std::stoi(text.substr(0, x));
    *h = std::stoi(text.substr(x + 1));
    return *w >= MIN_PICTURE_SIDE && *w <= MAX_PICTURE_SIDE && *h >= MIN_PICTURE_SIDE &&
           *h <= MAX_PICTURE_SIDE;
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
