// SPDX-License-Identifier: MIT
// Copying what the window shows: the pointer's place in the window as a character cell of the
// VGA's screen, a selection of cells made by dragging (row by row as a terminal does, or a
// rectangle), and its text as Unicode.
//
// Everything is read from the frame on screen, text memory and the latched preset row scan, so a
// copy is what the user sees even while the view scrolls; and since the view moving takes the
// cells away from under the selection, it then goes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/render/frame_scaler.h"
#include "host/render/render.h"
#include "host/render/sharp_scaler.h"

namespace rowscan {

// A cell of the screen: row 0 is the top row, which the preset row scan may cut into; below the
// last whole row, the next shows its top (the 26th of 16-line rows while the preset row scan
// cuts into the first, the 29th of 14-line rows always).
struct CellPos {
    int column = 0, row = 0;
    bool operator==(const CellPos& o) const { return column == o.column && row == o.row; }
};

// The frame's cells, as the VGA draws them: CRTC 09h's height (8 to 32 lines for a sheet's
// font), SR 01h's width (9 dots, or 8), and the scanlines the preset row scan takes off the top
// row.
struct CellGrid {
    int width = CELL_WIDTH, height = CELL_HEIGHT;
    int preset = 0;  // 0 to height - 1
};
CellGrid cell_grid(const TextScreen& screen);

// The rows of cells the frame shows, whole or in part: 25 of 16 lines, or 26 while the preset
// row scan cuts into the top one; 50 or 51 of 8 lines.
int rows_shown(const TextScreen& screen);
// The character in a cell the frame shows (CP437).
uint8_t character_at(const TextScreen& screen, CellPos cell);

// The window's picture, scaled by the sharp scaler into a rectangle of the window's surface, and
// back: which screen pixel a surface pixel shows, and which surface pixels show a screen pixel.
class PictureMap {
public:
    struct Span {
        int first = 0, count = 0;
    };

    // picture: where the picture lies in the surface, in the surface's pixels.
    void set_picture(const PictureRect& picture);
    const PictureRect& picture() const { return picture_; }

    // The screen pixel (0-719, 0-399) the surface pixel shows; nothing outside the picture
    // unless clamp, which takes the nearest edge (a drag that leaves the window).
    struct ScreenPixel {
        int x, y;
    };
    std::optional<ScreenPixel> screen_pixel(int x, int y, bool clamp) const;
    // The cell under a surface pixel in the frame's cells; nothing over the black right of
    // 8-dot cells (640 dots of 720) unless clamp, which takes the last column.
    std::optional<CellPos> cell_at(int x, int y, const CellGrid& grid, bool clamp) const;

    // The picture's columns (or rows) that mostly show screen pixels first .. first + count - 1,
    // relative to the picture's corner.
    Span columns_of(int first, int count) const { return span_of(x_taps_, first, count); }
    Span rows_of(int first, int count) const { return span_of(y_taps_, first, count); }

private:
    static Span span_of(const std::vector<SharpScaler::Tap>& taps, int first, int count);
    static int shown(const SharpScaler::Tap& tap);

    PictureRect picture_{};
    std::vector<SharpScaler::Tap> x_taps_, y_taps_;
};

class Selection {
public:
    enum class Shape { rows, rectangle };
    // One row's selected cells, columns first .. last.
    struct RowSpan {
        int row, first, last;
        bool operator==(const RowSpan& o) const
        {
            return row == o.row && first == o.first && last == o.last;
        }
    };

    // The left button went down over a cell of screen: a drag begins there, nothing is selected
    // yet (a click alone selects nothing, and clears what was).
    void press(CellPos at, Shape shape, const TextScreen& screen);
    // The pointer is over this cell with the button down; returns whether the selection changed.
    bool drag(CellPos to);
    // The button came up: the drag ends and the selection stays.
    void release() { dragging_ = false; }
    void clear();

    bool dragging() const { return dragging_; }
    bool empty() const { return !selected_; }
    Shape shape() const { return shape_; }

    // Whether screen shows something else than the frame the selection was made on (the view
    // moved, or the text changed); the selection is cleared then, and true returned.
    bool clear_if_view_moved(const TextScreen& screen);

    // The selected cells, a span a row, top to bottom.
    std::vector<RowSpan> spans() const;
    bool contains(CellPos cell) const;
    // The text of the selected cells in screen: each CP437 glyph as its Unicode character in
    // UTF-8 (a NUL as a space), every row's trailing spaces cut, rows joined by "\n".
    std::string text(const TextScreen& screen) const;

private:
    struct View {
        uint16_t start_address = 0;
        uint8_t preset = 0;
        std::vector<uint8_t> characters;  // the rows shown
        bool operator==(const View& o) const
        {
            return start_address == o.start_address && preset == o.preset &&
                   characters == o.characters;
        }
    };
    static View view_of(const TextScreen& screen);

    Shape shape_ = Shape::rows;
    CellPos anchor_, end_;
    bool dragging_ = false;
    bool selected_ = false;  // the drag has left its first cell
    View view_;
};

// A rectangle of the picture's pixels, from its corner.
struct PixelRect {
    int x, y, w, h;
    bool operator==(const PixelRect& o) const
    {
        return x == o.x && y == o.y && w == o.w && h == o.h;
    }
};
// The picture's pixels that show the spans' cells in the frame's cells, a rectangle a row
// (clipped to the screen).
std::vector<PixelRect> cell_rects(const std::vector<Selection::RowSpan>& spans,
                                  const CellGrid& grid, const PictureMap& map);
// Inverts the colours of those pixels of a picture (32-bit pixels, the colour in the low three
// bytes, rows pitch pixels apart); inverting them again gives them back as they were.
void invert_pixels(const std::vector<PixelRect>& rects, uint32_t* picture, int pitch);

}  // namespace rowscan
