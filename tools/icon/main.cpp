// SPDX-License-Identifier: MIT
// rowscan-icon: the program's icon (host/render/icon.h) as a PNG.
//
//   rowscan-icon SCALE OUT.png     a (48 * SCALE)-pixel square
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/render/icon.h"
#include "host/render/png_writer.h"

namespace {

int usage()
{
    std::fputs(
        "usage: rowscan-icon SCALE OUT.png\n"
        "Writes the icon, a square of 48 x SCALE pixels (SCALE 1 to 16), to OUT.png.\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) return usage();
    char* end = nullptr;
    const long scale_arg = std::strtol(argv[1], &end, 10);
    if (*end != '\0' || scale_arg < 1 || scale_arg > rowscan::ICON_MAX_SCALE) return usage();
    const int scale = static_cast<int>(scale_arg);

    const std::vector<uint32_t> icon = rowscan::draw_icon(scale);
    const int size = rowscan::ICON_SIZE * scale;
    std::string error;
    if (!rowscan::write_png(argv[2], icon.data(), size, size, &error)) {
        std::fprintf(stderr, "rowscan-icon: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
