// SPDX-License-Identifier: MIT
// rowscan-icon: the program's icon, drawn as the VGA draws text: the R of the sheet's
// "Bramblewire" logo, three rows of five cells of code page 437 blocks in green on black,
// rendered from the same glyph table as the viewer and scaled up by whole pixels.
//
//   rowscan-icon SCALE OUT.png     a (48 * SCALE)-pixel square
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/render/png_writer.h"
#include "host/render/render.h"

namespace {

constexpr int ART_COLUMNS = 5, ART_ROWS = 3;
constexpr int ICON_SIZE = 48;  // 5 cells are 45 dots wide, 3 rows 48 scanlines tall
constexpr int MAX_SCALE = 16;
constexpr uint8_t GREEN_ON_BLACK = 0x02;
constexpr uint8_t CURSOR_HIDDEN = 0x20;  // CRTC 0Ah bit 5

// CP437: DBh full block, DFh upper half, DCh lower half.
constexpr uint8_t ART[ART_ROWS][ART_COLUMNS] = {
    {0xDB, 0xDF, 0xDF, 0xDF, 0xDC},
    {0xDB, 0xDF, 0xDF, 0xDB, 0x20},
    {0xDB, 0x20, 0x20, 0x20, 0xDB},
};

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
    if (*end != '\0' || scale_arg < 1 || scale_arg > MAX_SCALE) return usage();
    const int scale = static_cast<int>(scale_arg);

    std::vector<uint8_t> text_memory(rowscan::TEXT_MEMORY_BYTES, 0);
    for (int i = 0; i < rowscan::TEXT_MEMORY_CELLS; ++i) {
        text_memory[2 * i] = ' ';
        text_memory[2 * i + 1] = GREEN_ON_BLACK;
    }
    for (int row = 0; row < ART_ROWS; ++row) {
        for (int column = 0; column < ART_COLUMNS; ++column) {
            text_memory[2 * (row * rowscan::TEXT_COLUMNS + column)] = ART[row][column];
        }
    }
    rowscan::TextScreen screen;
    screen.text_memory = text_memory.data();
    screen.cursor_start = CURSOR_HIDDEN;
    std::vector<uint32_t> frame(static_cast<size_t>(rowscan::SCREEN_WIDTH) *
                                rowscan::SCREEN_HEIGHT);
    rowscan::render_text_screen(screen, frame.data());

    // The art's 45 dots centred in 48, the spare columns black.
    const int art_width = ART_COLUMNS * rowscan::CELL_WIDTH;
    const int left = (ICON_SIZE - art_width) / 2;
    const int size = ICON_SIZE * scale;
    std::vector<uint32_t> icon(static_cast<size_t>(size) * size, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int dot = x / scale - left, scanline = y / scale;
            if (dot >= 0 && dot < art_width) {
                icon[static_cast<size_t>(y) * size + x] =
                    frame[static_cast<size_t>(scanline) * rowscan::SCREEN_WIDTH + dot];
            }
        }
    }
    std::string error;
    if (!rowscan::write_png(argv[2], icon.data(), size, size, &error)) {
        std::fprintf(stderr, "rowscan-icon: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
