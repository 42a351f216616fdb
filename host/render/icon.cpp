// SPDX-License-Identifier: MIT
#include "icon.h"

#include <cstddef>

#include "render.h"

namespace rowscan {

namespace {

// Puts a small block-character drawing in the top-left cells of an otherwise blank text screen,
// has render_text_screen draw the whole frame, then cuts the icon out of the frame's corner,
// enlarging it by repeating pixels. Text memory and frame are local to each call, so calls share
// no state.
constexpr int ART_COLUMNS = 5, ART_ROWS = 3;
constexpr uint8_t GREEN_ON_BLACK = 0x02;
constexpr uint8_t CURSOR_HIDDEN = 0x20;  // CRTC 0Ah bit 5

// CP437: DBh full block, DFh upper half, DCh lower half.
constexpr uint8_t ART[ART_ROWS][ART_COLUMNS] = {
    {0xDB, 0xDF, 0xDF, 0xDF, 0xDC},
    {0xDB, 0xDF, 0xDF, 0xDB, 0x20},
    {0xDB, 0x20, 0x20, 0x20, 0xDB},
};

}  // namespace

std::vector<uint32_t> draw_icon(int scale)
{
    std::vector<uint8_t> text_memory(TEXT_MEMORY_BYTES, 0);
    // The art loop below writes characters only, so the attribute set here is what colours them.
    for (int i = 0; i < TEXT_MEMORY_CELLS; ++i) {
        text_memory[2 * i] = ' ';
        text_memory[2 * i + 1] = GREEN_ON_BLACK;
    }
    for (int row = 0; row < ART_ROWS; ++row) {
        for (int column = 0; column < ART_COLUMNS; ++column) {
            text_memory[2 * (row * TEXT_COLUMNS + column)] = ART[row][column];
        }
    }
    TextScreen screen;
    screen.text_memory = text_memory.data();
    screen.cursor_start = CURSOR_HIDDEN;
    std::vector<uint32_t> frame(static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
    render_text_screen(screen, frame.data());

    // The art's 45 dots centred in 48, the spare columns black.
    const int art_width = ART_COLUMNS * CELL_WIDTH;
    // (48 - 45) / 2 rounds down to 1: one black column on the left, two on the right.
    const int left = (ICON_SIZE - art_width) / 2;
    const int size = ICON_SIZE * scale;
    std::vector<uint32_t> icon(static_cast<size_t>(size) * size, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // At scale 2, x = 0 and 1 give dot -1 (black), and x = 2 and 3 give dot 0.
            const int dot = x / scale - left, scanline = y / scale;
            if (dot >= 0 && dot < art_width) {
                icon[static_cast<size_t>(y) * size + x] =
                    frame[static_cast<size_t>(scanline) * SCREEN_WIDTH + dot];
            }
        }
    }
    return icon;
}

}  // namespace rowscan
