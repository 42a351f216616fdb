// SPDX-License-Identifier: MIT
#include "host/render/sheet_picture.h"

#include <algorithm>
#include <cstring>

#include "host/render/render.h"
#include "host/render/sharp_scaler.h"

namespace rowscan {

namespace {

constexpr uint8_t BLINK_BIT = 0x80;  // drawn in its visible phase

// The window shows the 720x400 screen in a 4:3 rectangle: at width w, 400 lines are w * 3/4.
constexpr int64_t ASPECT_W = 4, ASPECT_H = 3;

// CRTC 09h's five bits: 1 to 32 scanlines a row.
constexpr int MOST_CELL_LINES = 32;

int cell_lines(int cell_height) { return std::clamp(cell_height, 1, MOST_CELL_LINES); }

}  // namespace

size_t sheet_rows(const uint8_t* buffer, size_t size)
{
    const void* nul = std::memchr(buffer, 0, size);
    const size_t end = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - buffer) : size;
    return (end + TEXT_COLUMNS - 1) / TEXT_COLUMNS;
}

int64_t sheet_picture_height(size_t rows, int width, int cell_height)
{
    const int64_t lines = static_cast<int64_t>(rows) * cell_lines(cell_height);
    if (width == 0) return lines;
    const int64_t scaled_h = static_cast<int64_t>(width) * ASPECT_H;
    const int64_t source_h = static_cast<int64_t>(SCREEN_HEIGHT) * ASPECT_W;
    return (lines * scaled_h + source_h / 2) / source_h;
}

Picture sheet_picture(const uint8_t* buffer, size_t size, uint8_t attribute, int width,
                      const uint8_t* attributes, bool ice, const VgaLook& look)
{
    Picture picture;
    const size_t rows = sheet_rows(buffer, size);
    const int row_lines = cell_lines(look.cell_height);
    const int64_t height = sheet_picture_height(rows, width, row_lines);
    const int64_t out_w = width == 0 ? SCREEN_WIDTH : width;
    const int64_t lines = static_cast<int64_t>(rows) * row_lines;
    // The 1:1 drawing is made first in either case.
    if (height <= 0 || static_cast<uint64_t>(out_w * height) > MAX_SHEET_PICTURE_PIXELS ||
        static_cast<uint64_t>(SCREEN_WIDTH * lines) > MAX_SHEET_PICTURE_PIXELS) {
        return picture;
    }
    std::vector<uint32_t> drawn(static_cast<size_t>(SCREEN_WIDTH * lines));
    ScanlineKey key{};
    key.cursor_column = ScanlineKey::NO_CURSOR;
    for (size_t row = 0; row < rows; ++row) {
        for (int column = 0; column < TEXT_COLUMNS; ++column) {
            const size_t at = row * TEXT_COLUMNS + static_cast<size_t>(column);
            // Past the buffer's end (a last row without its NUL) is blank, as the viewer's copy.
            key.cells[2 * column] = at < size && buffer[at] != 0 ? buffer[at] : ' ';
            const uint8_t cell_attribute = attributes && at < size ? attributes[at] : attribute;
            key.cells[2 * column + 1] =
                ice ? cell_attribute : static_cast<uint8_t>(cell_attribute & ~BLINK_BIT);
        }
        for (int scan = 0; scan < row_lines; ++scan) {
            key.scan = static_cast<uint8_t>(scan);
            render_scanline(
                key, look,
                drawn.data() + (row * static_cast<size_t>(row_lines) + static_cast<size_t>(scan)) *
                                   SCREEN_WIDTH);
        }
    }
    picture.width = static_cast<int>(out_w);
    picture.height = static_cast<int>(height);
    if (width == 0) {
        picture.pixels = std::move(drawn);
        return picture;
    }
    picture.pixels.assign(static_cast<size_t>(out_w * height), 0);
    SharpScaler scaler;
    scaler.set_sizes(SCREEN_WIDTH, static_cast<int>(lines), picture.width, picture.height);
    scaler.scale(drawn.data(), picture.pixels.data(), picture.width);
    return picture;
}

}  // namespace rowscan
