// SPDX-License-Identifier: MIT
#include "frontends/window/selection.h"

#include <algorithm>
#include <cstddef>

#include "base/cp437.h"

namespace rowscan {

namespace {

constexpr int PRESET_MASK = 0x1F;
constexpr uint32_t HALF_WEIGHT = 128;  // the scaler's weights are 256ths

}  // namespace

CellGrid cell_grid(const TextScreen& screen)
{
    CellGrid grid;
    grid.width = screen.look.cell_width == 8 ? 8 : CELL_WIDTH;
    grid.height = std::clamp<int>(screen.look.cell_height, 1, PRESET_MASK + 1);
    grid.preset = (screen.preset_row_scan & PRESET_MASK) % grid.height;
    return grid;
}

int rows_shown(const TextScreen& screen)
{
    const CellGrid grid = cell_grid(screen);
    return (SCREEN_HEIGHT + grid.preset + grid.height - 1) / grid.height;
}

uint8_t character_at(const TextScreen& screen, CellPos cell)
{
    const unsigned address = (static_cast<unsigned>(screen.start_address) +
                              static_cast<unsigned>(cell.row * TEXT_COLUMNS + cell.column)) %
                             static_cast<unsigned>(TEXT_MEMORY_CELLS);
    return screen.text_memory[2 * address];
}

// --- the picture's map --------------------------------------------------------------------------

void PictureMap::set_picture(const PictureRect& picture)
{
    picture_ = picture;
    x_taps_ = SharpScaler::taps(SCREEN_WIDTH, picture.w);
    y_taps_ = SharpScaler::taps(SCREEN_HEIGHT, picture.h);
}

// A blended pixel shows mostly the source pixel its weight leans to.
int PictureMap::shown(const SharpScaler::Tap& tap)
{
    return tap.weight >= HALF_WEIGHT ? tap.next : tap.index;
}

std::optional<PictureMap::ScreenPixel> PictureMap::screen_pixel(int x, int y, bool clamp) const
{
    if (x_taps_.empty() || y_taps_.empty()) return std::nullopt;
    int px = x - picture_.x, py = y - picture_.y;
    const bool inside = px >= 0 && py >= 0 && px < picture_.w && py < picture_.h;
    if (!inside && !clamp) return std::nullopt;
    px = std::clamp(px, 0, picture_.w - 1);
    py = std::clamp(py, 0, picture_.h - 1);
    return ScreenPixel{shown(x_taps_[static_cast<size_t>(px)]),
                       shown(y_taps_[static_cast<size_t>(py)])};
}

std::optional<CellPos> PictureMap::cell_at(int x, int y, const CellGrid& grid, bool clamp) const
{
    const std::optional<ScreenPixel> pixel = screen_pixel(x, y, clamp);
    if (!pixel) return std::nullopt;
    int column = pixel->x / grid.width;
    if (column >= TEXT_COLUMNS) {
        if (!clamp) return std::nullopt;
        column = TEXT_COLUMNS - 1;
    }
    return CellPos{column, (pixel->y + grid.preset) / grid.height};
}

PictureMap::Span PictureMap::span_of(const std::vector<SharpScaler::Tap>& taps, int first,
                                     int count)
{
    // The taps go up the source in order, so the target pixels showing a source range are one
    // run.
    const auto begin = std::partition_point(taps.begin(), taps.end(),
                                            [first](const auto& t) { return shown(t) < first; });
    const auto end = std::partition_point(
        begin, taps.end(), [first, count](const auto& t) { return shown(t) < first + count; });
    return {static_cast<int>(begin - taps.begin()), static_cast<int>(end - begin)};
}

// --- the selection ------------------------------------------------------------------------------

Selection::View Selection::view_of(const TextScreen& screen)
{
    View view;
    view.start_address = screen.start_address;
    view.preset = static_cast<uint8_t>(cell_grid(screen).preset);
    const int rows = rows_shown(screen);
    view.characters.resize(static_cast<size_t>(rows) * TEXT_COLUMNS);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < TEXT_COLUMNS; ++column) {
            view.characters[static_cast<size_t>(row) * TEXT_COLUMNS + static_cast<size_t>(column)] =
                character_at(screen, {column, row});
        }
    }
    return view;
}

void Selection::press(CellPos at, Shape shape, const TextScreen& screen)
{
    shape_ = shape;
    anchor_ = end_ = at;
    dragging_ = true;
    selected_ = false;
    view_ = view_of(screen);
}

bool Selection::drag(CellPos to)
{
    if (!dragging_) return false;
    if (to == end_ && (selected_ || to == anchor_)) return false;
    end_ = to;
    selected_ = selected_ || !(to == anchor_);
    return true;
}

void Selection::clear()
{
    dragging_ = false;
    selected_ = false;
}

bool Selection::clear_if_view_moved(const TextScreen& screen)
{
    if (!dragging_ && !selected_) return false;
    if (view_of(screen) == view_) return false;
    const bool had = selected_;
    clear();
    return had;
}

std::vector<Selection::RowSpan> Selection::spans() const
{
    std::vector<RowSpan> out;
    if (!selected_) return out;
    const int top = std::min(anchor_.row, end_.row), bottom = std::max(anchor_.row, end_.row);
    if (shape_ == Shape::rectangle) {
        const int left = std::min(anchor_.column, end_.column);
        const int right = std::max(anchor_.column, end_.column);
        for (int row = top; row <= bottom; ++row) out.push_back({row, left, right});
        return out;
    }
    // Row by row, from the first cell in reading order to the last, both included.
    const bool anchor_first =
        anchor_.row < end_.row || (anchor_.row == end_.row && anchor_.column <= end_.column);
    const CellPos from = anchor_first ? anchor_ : end_, to = anchor_first ? end_ : anchor_;
    for (int row = top; row <= bottom; ++row) {
        const int first = row == from.row ? from.column : 0;
        const int last = row == to.row ? to.column : TEXT_COLUMNS - 1;
        out.push_back({row, first, last});
    }
    return out;
}

bool Selection::contains(CellPos cell) const
{
    for (const RowSpan& span : spans()) {
        if (span.row == cell.row) return cell.column >= span.first && cell.column <= span.last;
    }
    return false;
}

std::string Selection::text(const TextScreen& screen) const
{
    std::string out;
    bool first_row = true;
    for (const RowSpan& span : spans()) {
        if (!first_row) out += '\n';
        first_row = false;
        int last = span.last;
        const auto blank = [&screen, &span](int column) {
            const uint8_t c = character_at(screen, {column, span.row});
            return c == ' ' || c == 0;  // the VGA draws both blank
        };
        while (last >= span.first && blank(last)) --last;
        for (int column = span.first; column <= last; ++column) {
            const uint8_t c = character_at(screen, {column, span.row});
            append_utf8(out, c == 0 ? U' ' : unicode_from_cp437(c));
        }
    }
    return out;
}

std::vector<PixelRect> cell_rects(const std::vector<Selection::RowSpan>& spans,
                                  const CellGrid& grid, const PictureMap& map)
{
    std::vector<PixelRect> rects;
    for (const Selection::RowSpan& span : spans) {
        const int top = std::max(0, span.row * grid.height - grid.preset);
        const int bottom = std::min(SCREEN_HEIGHT, (span.row + 1) * grid.height - grid.preset);
        if (bottom <= top) continue;
        const PictureMap::Span xs =
            map.columns_of(span.first * grid.width, (span.last - span.first + 1) * grid.width);
        const PictureMap::Span ys = map.rows_of(top, bottom - top);
        if (xs.count > 0 && ys.count > 0) rects.push_back({xs.first, ys.first, xs.count, ys.count});
    }
    return rects;
}

void invert_pixels(const std::vector<PixelRect>& rects, uint32_t* picture, int pitch)
{
    constexpr uint32_t COLOUR_BITS = 0x00FFFFFF;
    for (const PixelRect& r : rects) {
        for (int y = r.y; y < r.y + r.h; ++y) {
            uint32_t* row = picture + static_cast<ptrdiff_t>(y) * pitch + r.x;
            for (int x = 0; x < r.w; ++x) row[x] ^= COLOUR_BITS;
        }
    }
}

}  // namespace rowscan
