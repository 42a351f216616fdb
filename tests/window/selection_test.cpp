// SPDX-License-Identifier: MIT
// Copying and links, without a display: the pointer's place in a scaled window as a cell of the
// VGA's screen, selections row by row and as rectangles, their text as UTF-8 from text memory
// and the preset row scan, and the links found in the rows shown and in the whole sheet.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frontends/window/links.h"
#include "frontends/window/selection.h"
#include "host/render/frame_scaler.h"
#include "host/render/render.h"

namespace {

using rowscan::CellPos;
using rowscan::Selection;

// Text memory whose rows are given (CP437 bytes, padded with spaces), the rest blank.
struct Screen {
    std::vector<uint8_t> memory = std::vector<uint8_t>(rowscan::TEXT_MEMORY_BYTES, 0);
    rowscan::TextScreen screen{};

    explicit Screen(const std::vector<std::string>& rows, uint16_t start = 0, uint8_t preset = 0,
                    uint8_t cell_height = rowscan::CELL_HEIGHT,
                    uint8_t cell_width = rowscan::CELL_WIDTH)
    {
        screen.look.cell_height = cell_height;
        screen.look.cell_width = cell_width;
        for (int cell = 0; cell < rowscan::TEXT_MEMORY_CELLS; ++cell) {
            memory[2 * static_cast<size_t>(cell)] = ' ';
            memory[2 * static_cast<size_t>(cell) + 1] = 0x07;
        }
        for (size_t r = 0; r < rows.size(); ++r) {
            for (size_t c = 0; c < rows[r].size() && c < 80; ++c)
                memory[2 * ((start + r * 80 + c) % rowscan::TEXT_MEMORY_CELLS)] =
                    static_cast<uint8_t>(rows[r][c]);
        }
        screen.text_memory = memory.data();
        screen.start_address = start;
        screen.preset_row_scan = preset;
    }
};

// --- the pointer ---------------------------------------------------------------------------

TEST(PictureMap, APointInTheWindowIsTheCellDrawnUnderIt)
{
    struct Case {
        const char* what;
        int window_w, window_h;
        int x, y;
        uint8_t preset;
        bool clamp;
        bool inside;
        CellPos cell;
        uint8_t cell_height = 16, cell_width = 9;
    };
    const Case cases[] = {
        {"top left at 720x540", 720, 540, 0, 0, 0, false, true, {0, 0}},
        {"the ninth dot is still the first cell", 720, 540, 8, 5, 0, false, true, {0, 0}},
        {"the tenth dot is the second", 720, 540, 9, 5, 0, false, true, {1, 0}},
        {"bottom right", 720, 540, 719, 539, 0, false, true, {79, 24}},
        {"a scanline down: the top row is cut", 720, 540, 0, 0, 15, false, true, {0, 0}},
        {"the 26th row shows below", 720, 540, 0, 539, 15, false, true, {0, 25}},
        {"row 1 begins one scanline up at preset 1", 720, 540, 0, 20, 1, false, true, {0, 1}},
        {"doubled", 1440, 1080, 18, 90, 0, false, true, {1, 2}},
        // 1000x750: the picture fills the window; x 500 is screen dot 360, the 41st cell.
        {"an odd size", 1000, 750, 500, 0, 0, false, true, {40, 0}},
        // A wide window: bars at both sides, the picture 720 wide from x 140.
        {"left of the picture", 1000, 540, 100, 10, 0, false, false, {}},
        {"left of the picture, clamped", 1000, 540, 100, 10, 0, true, true, {0, 0}},
        {"in the picture beside the bar", 1000, 540, 140, 10, 0, false, true, {0, 0}},
        {"below the window, clamped", 720, 540, 30, 900, 0, true, true, {3, 24}},
        // A sheet's own font: rows of its cell height, 50 of 8 lines, 12 of 32 and 8 lines of a
        // 13th. At 720x540 a row of 8 lines is 10.8 pixels of the window.
        {"8 lines: the second row", 720, 540, 0, 16, 0, false, true, {0, 1}, 8},
        {"8 lines: the last row", 720, 540, 0, 539, 0, false, true, {0, 49}, 8},
        {"8 lines: the 51st row below a cut top", 720, 540, 0, 539, 3, false, true, {0, 50}, 8},
        {"8 lines: preset 7", 720, 540, 0, 0, 7, false, true, {0, 0}, 8},
        {"8 lines: preset 7, a scanline on", 720, 540, 0, 2, 7, false, true, {0, 1}, 8},
        {"8 lines, doubled", 1440, 1080, 0, 1079, 0, false, true, {0, 49}, 8},
        {"14 lines: the 29th row", 720, 540, 0, 537, 0, false, true, {0, 28}, 14},
        {"32 lines: the 13th row", 720, 540, 0, 530, 0, false, true, {0, 12}, 32},
        // 8-dot cells: 640 dots across, the rest of the 720 black.
        {"8 dots: the ninth dot is the second cell", 720, 540, 8, 0, 0, false, true, {1, 0}, 16, 8},
        {"8 dots: the last cell", 720, 540, 639, 0, 0, false, true, {79, 0}, 16, 8},
        {"8 dots: right of the cells", 720, 540, 640, 0, 0, false, false, {}, 16, 8},
        {"8 dots: right of the cells, clamped", 720, 540, 700, 0, 0, true, true, {79, 0}, 16, 8},
        {"8 dots of 8 lines", 720, 540, 100, 136, 0, false, true, {12, 12}, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rowscan::PictureMap map;
        map.set_picture(rowscan::picture_rect(c.window_w, c.window_h));
        const Screen s({}, 0, c.preset, c.cell_height, c.cell_width);
        const auto cell = map.cell_at(c.x, c.y, rowscan::cell_grid(s.screen), c.clamp);
        ASSERT_EQ(cell.has_value(), c.inside);
        if (cell) {
            EXPECT_EQ(cell->column, c.cell.column);
            EXPECT_EQ(cell->row, c.cell.row);
        }
    }
}

TEST(PictureMap, TheSurfacePixelsOfACellAreThoseThatMapBackToIt)
{
    for (const auto& [w, h] :
         std::vector<std::pair<int, int>>{{720, 540}, {1000, 750}, {1921, 1441}}) {
        rowscan::PictureMap map;
        const rowscan::PictureRect picture = rowscan::picture_rect(w, h);
        map.set_picture(picture);
        int covered = 0;
        for (int column = 0; column < 80; ++column) {
            const auto span = map.columns_of(column * 9, 9);
            ASSERT_GT(span.count, 0) << w << " " << column;
            EXPECT_EQ(span.first, covered) << w << " " << column;  // no gap, no overlap
            covered = span.first + span.count;
            for (int x = span.first; x < span.first + span.count; ++x) {
                EXPECT_EQ(map.cell_at(picture.x + x, picture.y, rowscan::CellGrid{}, false)->column,
                          column);
            }
        }
        EXPECT_EQ(covered, picture.w);
        const auto rows = map.rows_of(0, 400);
        EXPECT_EQ(rows.first, 0);
        EXPECT_EQ(rows.count, picture.h);
    }
}

// --- the selection -------------------------------------------------------------------------

TEST(Selection, RowByRowOrARectangleAsTheDragGoes)
{
    using Span = Selection::RowSpan;
    struct Case {
        const char* what;
        Selection::Shape shape;
        CellPos from, to;
        std::vector<Span> spans;
    };
    const auto rows = Selection::Shape::rows;
    const auto rectangle = Selection::Shape::rectangle;
    const Case cases[] = {
        {"within a row", rows, {3, 2}, {7, 2}, {{2, 3, 7}}},
        {"within a row, leftwards", rows, {7, 2}, {3, 2}, {{2, 3, 7}}},
        {"across rows: to the end and from the start",
         rows,
         {70, 1},
         {4, 3},
         {{1, 70, 79}, {2, 0, 79}, {3, 0, 4}}},
        {"across rows, upwards", rows, {4, 3}, {70, 1}, {{1, 70, 79}, {2, 0, 79}, {3, 0, 4}}},
        {"a rectangle",
         rectangle,
         {10, 5},
         {3, 2},
         {{2, 3, 10}, {3, 3, 10}, {4, 3, 10}, {5, 3, 10}}},
        {"one cell dragged off and back", rows, {5, 5}, {5, 5}, {{5, 5, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Screen s({});
        Selection selection;
        selection.press(c.from, c.shape, s.screen);
        EXPECT_TRUE(selection.empty());
        selection.drag({c.from.column + 1, c.from.row});
        selection.drag(c.to);
        selection.release();
        EXPECT_FALSE(selection.dragging());
        EXPECT_EQ(selection.spans(), c.spans);
        for (const Span& span : c.spans) {
            EXPECT_TRUE(selection.contains({span.first, span.row}));
            EXPECT_TRUE(selection.contains({span.last, span.row}));
            if (span.first > 0) {
                EXPECT_FALSE(selection.contains({span.first - 1, span.row}));
            }
        }
    }
    // A click alone selects nothing, and takes away what was selected.
    const Screen s({});
    Selection selection;
    selection.press({1, 1}, rows, s.screen);
    EXPECT_FALSE(selection.drag({1, 1}));
    selection.release();
    EXPECT_TRUE(selection.empty());
    EXPECT_EQ(selection.text(s.screen), "");
}

TEST(Selection, TheTextIsWhatTheFrameShowsInUnicode)
{
    // CP437: 01h the smiley, C9h CDh BBh a double frame, 82h e acute, 00h drawn blank.
    const std::vector<std::string> rows = {
        "Top row", "\xC9\xCD\xCD\xBB  caf\x82 \x01   ", std::string("nul") + '\0' + "here", "",
        "last",
    };
    struct Case {
        const char* what;
        uint16_t start;
        uint8_t preset;
        Selection::Shape shape;
        CellPos from, to;
        std::string text;
    };
    const auto by_rows = Selection::Shape::rows;
    const Case cases[] = {
        {"one row, its trailing spaces cut",
         0,
         0,
         by_rows,
         {0, 1},
         {79, 1},
         "\u2554\u2550\u2550\u2557  caf\u00E9 \u263A"},
        {"rows joined by newlines, an empty row kept",
         0,
         0,
         by_rows,
         {4, 0},
         {3, 4},
         "row\n\u2554\u2550\u2550\u2557  caf\u00E9 \u263A\nnul here\n\nlast"},
        {"a rectangle", 0, 0, Selection::Shape::rectangle, {1, 1}, {2, 2}, "\u2550\u2550\nul"},
        // Scrolled by a row and 5 scanlines: the start address moved a row, and the top row on
        // screen is the second of the text.
        {"scrolled: cells are the screen's",
         80,
         5,
         by_rows,
         {0, 0},
         {3, 0},
         "\u2554\u2550\u2550\u2557"},
        {"only blanks", 0, 0, by_rows, {10, 3}, {20, 3}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Screen s(rows);
        s.screen.start_address = c.start;
        s.screen.preset_row_scan = c.preset;
        Selection selection;
        selection.press(c.from, c.shape, s.screen);
        selection.drag(c.to);
        EXPECT_EQ(selection.text(s.screen), c.text);
    }
}

TEST(Selection, GoesWhenTheViewMoves)
{
    Screen s({"alpha", "beta"});
    Selection selection;
    selection.press({0, 0}, Selection::Shape::rows, s.screen);
    selection.drag({4, 0});
    selection.release();
    EXPECT_FALSE(selection.clear_if_view_moved(s.screen)) << "nothing moved";
    s.screen.frame_number += 30;  // a blink phase, the cursor: not the view
    s.screen.cursor_location = 5;
    EXPECT_FALSE(selection.clear_if_view_moved(s.screen));
    EXPECT_FALSE(selection.empty());
    struct Change {
        const char* what;
        void (*apply)(Screen&);
    };
    const Change changes[] = {
        {"a scanline further", [](Screen& x) { x.screen.preset_row_scan = 1; }},
        {"a row further", [](Screen& x) { x.screen.start_address = 80; }},
        {"the text copied anew", [](Screen& x) { x.memory[2 * 81] = 'X'; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        Screen moved({"alpha", "beta"});
        Selection sel;
        sel.press({0, 0}, Selection::Shape::rows, moved.screen);
        sel.drag({4, 1});
        change.apply(moved);
        EXPECT_TRUE(sel.clear_if_view_moved(moved.screen));
        EXPECT_TRUE(sel.empty());
        EXPECT_FALSE(sel.dragging());
    }
}

// A sheet in a font of 8 lines shows 50 rows, 51 while the top one is cut: the pointer, the
// selection, its text, its pixels and the view it was made on are all in those rows, and in
// 8-dot cells 640 dots across.
TEST(Selection, FollowsTheFramesCells)
{
    std::vector<std::string> rows(51);
    for (size_t r = 0; r < rows.size(); ++r) rows[r] = "row " + std::to_string(r);
    struct Case {
        const char* what;
        uint8_t cell_height, cell_width, preset;
        int rows_shown;
        int from_x, from_y, to_x, to_y;  // screen dots
        std::string text;                // "...": every row from the first to the last
    };
    const Case cases[] = {
        {"8 lines", 8, 9, 0, 50, 0, 8 * 30 + 4, 9 * 5, 8 * 49 + 7, "..."},
        {"8 lines, the top cut by 3 scanlines", 8, 9, 3, 51, 0, 8 * 47 + 1, 9 * 5, 399,
         "row 47\nrow 48\nrow 49\nrow 50"},
        {"8 lines of 8 dots", 8, 8, 0, 50, 0, 8 * 40 + 4, 8 * 5, 8 * 41 + 4, "row 40\nrow 41"},
        {"14 lines: the 29th row shows its top", 14, 9, 0, 29, 0, 14 * 27 + 7, 9 * 5, 399,
         "row 27\nrow 28"},
        {"32 lines", 32, 9, 0, 13, 9 * 2, 32 * 3 + 16, 9 * 4, 32 * 3 + 16, "w 3"},
    };
    // At 720x540 the picture is 720 dots across and 1.35 pixels a scanline.
    rowscan::PictureMap map;
    map.set_picture(rowscan::picture_rect(720, 540));
    const auto window_y = [](int dot) { return (dot * 27 + 10) / 20; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Screen s(rows, 0, c.preset, c.cell_height, c.cell_width);
        EXPECT_EQ(rowscan::rows_shown(s.screen), c.rows_shown);
        const rowscan::CellGrid grid = rowscan::cell_grid(s.screen);
        const auto from = map.cell_at(c.from_x, window_y(c.from_y), grid, false);
        const auto to = map.cell_at(c.to_x, window_y(c.to_y), grid, false);
        ASSERT_TRUE(from && to);
        Selection selection;
        selection.press(*from, Selection::Shape::rows, s.screen);
        selection.drag(*to);
        selection.release();
        std::string want = c.text;
        if (want == "...") {
            want.clear();
            for (int row = from->row; row <= to->row; ++row)
                want += (want.empty() ? "" : "\n") + rows[static_cast<size_t>(row)];
        }
        EXPECT_EQ(selection.text(s.screen), want);
        // Each selected row's pixels are its cell height, the rows meeting; the first column's
        // are as wide as a cell.
        const auto rects = rowscan::cell_rects(selection.spans(), grid, map);
        ASSERT_EQ(rects.size(), selection.spans().size());
        for (size_t i = 0; i < rects.size(); ++i) {
            const int row = selection.spans()[i].row;
            const int top = std::max(0, row * c.cell_height - c.preset);
            const int bottom = std::min(400, (row + 1) * c.cell_height - c.preset);
            const rowscan::PictureMap::Span ys = map.rows_of(top, bottom - top);
            EXPECT_EQ(rects[i].y, ys.first) << "row " << row;
            EXPECT_EQ(rects[i].h, ys.count) << "row " << row;
            if (i > 0) {
                EXPECT_EQ(rects[i].y, rects[i - 1].y + rects[i - 1].h) << "they meet";
            }
        }
        EXPECT_EQ(rects.back().x + rects.back().w,
                  (selection.spans().back().last + 1) * c.cell_width);
        // A change in the last row shown takes the selection away; one below it does not.
        Screen changed(rows, 0, c.preset, c.cell_height, c.cell_width);
        changed.memory[2 * static_cast<size_t>(c.rows_shown * 80 + 1)] = 'X';
        EXPECT_FALSE(selection.clear_if_view_moved(changed.screen)) << "below the screen";
        changed.memory[2 * static_cast<size_t>((c.rows_shown - 1) * 80 + 1)] = 'X';
        EXPECT_TRUE(selection.clear_if_view_moved(changed.screen)) << "its last row";
    }
}

TEST(Selection, IsDrawnByInvertingTheCellsPixelsInTheWindowsPicture)
{
    // Two rows selected at 720x540, two scanlines into the top row: the top row's cells lose
    // the two scanlines scrolled away.
    rowscan::PictureMap map;
    map.set_picture(rowscan::picture_rect(720, 540));
    const std::vector<Selection::RowSpan> spans = {{0, 78, 79}, {1, 0, 1}, {25, 0, 0}};
    const auto rects = rowscan::cell_rects(spans, rowscan::CellGrid{9, 16, 2}, map);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0],
              (rowscan::PixelRect{702, map.rows_of(0, 14).first, 18, map.rows_of(0, 14).count}));
    EXPECT_EQ(rects[0].y, 0);
    EXPECT_EQ(rects[1].y, rects[0].h);  // the rows meet
    EXPECT_EQ(rects[1].w, 18);
    EXPECT_EQ(rects[2].y + rects[2].h, 540);  // the 26th row's top two scanlines, at the bottom
    EXPECT_EQ(map.rows_of(398, 2).count, rects[2].h);
    // No preset row scan: the 26th row is not on screen.
    EXPECT_EQ(rowscan::cell_rects(spans, rowscan::CellGrid{}, map).size(), 2u);

    const int w = 720, h = 540, pitch = 730;
    std::vector<uint32_t> picture(static_cast<size_t>(pitch) * h);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<uint32_t>(i * 2654435761u) & 0x00FFFFFF;
    const std::vector<uint32_t> before = picture;
    rowscan::invert_pixels(rects, picture.data(), pitch);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bool inside = false;
            for (const auto& r : rects)
                inside = inside || (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h);
            const size_t i = static_cast<size_t>(y) * pitch + x;
            ASSERT_EQ(picture[i], inside ? before[i] ^ 0x00FFFFFF : before[i]) << x << "," << y;
        }
    }
    rowscan::invert_pixels(rects, picture.data(), pitch);
    EXPECT_EQ(picture, before);
}

// --- the links -----------------------------------------------------------------------------

TEST(Links, FoundPerRowWithTheirTrailingPunctuationLeftOut)
{
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        std::vector<std::string> targets;
    };
    const std::string at_the_end = std::string(80 - 26, ' ') + "see https://example.org/lo";
    const Case cases[] = {
        {"http", {"Home: http://example.com/index.html"}, {"http://example.com/index.html"}},
        {"https and a full stop",
         {"See https://example.com/a?b=c&d=e#f."},
         {"https://example.com/a?b=c&d=e#f"}},
        {"www gets https", {"(www.example.com)"}, {"https://www.example.com"}},
        {"brackets the address opened stay",
         {"https://en.wikipedia.org/wiki/Code_page_(IBM), read it"},
         {"https://en.wikipedia.org/wiki/Code_page_(IBM)"}},
        {"quotes and angle brackets end it",
         {"\"http://a.example/x\" <http://b.example/y>"},
         {"http://a.example/x", "http://b.example/y"}},
        {"an e-mail address",
         {"Mail me: someone.else+nfo@mail.example.org!"},
         {"mailto:someone.else+nfo@mail.example.org"}},
        {"several in a row",
         {"www.a.example, me@b.example and http://c.example;"},
         {"https://www.a.example", "mailto:me@b.example", "http://c.example"}},
        {"a URL that fills the row goes on on the next",
         {at_the_end, "ng/path ok"},
         {"https://example.org/long/path"}},
        {"a URL ending short of the last column does not",
         {"http://a.example/x", "tail"},
         {"http://a.example/x"}},
        {"case of the scheme", {"HTTP://EXAMPLE.COM"}, {"HTTP://EXAMPLE.COM"}},
        {"the user of an address in a URL is no e-mail",
         {"ftp-less http://user@host.example/"},
         {"http://user@host.example/"}},
        {"no host, no link", {"http:// and www. and www.x and a@b and @example.com"}, {}},
        {"only the web's schemes", {"file:///etc/passwd javascript:alert(1) ftp://x.example"}, {}},
        {"inside a word is no start", {"xhttp://a.example nowww.b.example"}, {}},
        {"CP437 art around an address", {"\xBA www.example.net \xBA"}, {"https://www.example.net"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> targets;
        for (const rowscan::Link& link : rowscan::find_links(c.rows))
            targets.push_back(link.target);
        EXPECT_EQ(targets, c.targets);
    }
}

TEST(Links, ALinkCoversItsCellsAcrossTheRowEnd)
{
    const std::string at_the_end = std::string(80 - 22, ' ') + "https://example.org/lo";
    Screen s({"mail: me@example.com", at_the_end, "ng rest"});
    const std::vector<rowscan::Link> links = rowscan::find_links(s.screen);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].target, "mailto:me@example.com");
    EXPECT_EQ(links[0].first, (CellPos{6, 0}));
    EXPECT_EQ(links[0].last, (CellPos{19, 0}));
    EXPECT_EQ(links[1].target, "https://example.org/long");
    EXPECT_EQ(links[1].first, (CellPos{58, 1}));
    EXPECT_EQ(links[1].last, (CellPos{1, 2}));
    EXPECT_EQ(rowscan::link_at(links, {79, 1}), &links[1]);
    EXPECT_EQ(rowscan::link_at(links, {0, 2}), &links[1]);
    EXPECT_EQ(rowscan::link_at(links, {2, 2}), nullptr);
    EXPECT_EQ(rowscan::link_at(links, {57, 1}), nullptr);
    EXPECT_EQ(rowscan::link_at(links, {6, 0}), &links[0]);
    EXPECT_EQ(rowscan::link_at(links, {5, 0}), nullptr);
}

// A sheet buffer as the viewer copies from: rows of 80, a NUL, 160 spaces.
std::vector<uint8_t> sheet_buffer(const std::vector<std::string>& rows)
{
    std::string text;
    for (std::string row : rows) {
        row.resize(80, ' ');
        text += row;
    }
    text += '\0';
    text += std::string(160, ' ');
    return {text.begin(), text.end()};
}

// The same link wherever the view is: one running off the screen's last row, or begun in a row
// scrolled off the top, opens whole.
TEST(SheetLinks, ALinkOpensWholeAtEveryScrollPosition)
{
    std::vector<std::string> rows(40, "plain text");
    rows[24] = std::string(80 - 22, ' ') + "https://example.org/lo";  // the first screen's last row
    rows[25] = "ng/path and more";
    rows[30] = "mail me@example.org";
    const std::string url = "https://example.org/long/path";
    const std::vector<uint8_t> sheet = sheet_buffer(rows);
    rowscan::SheetLinks links;
    links.use_sheet(sheet.data(), sheet.size());
    const struct {
        const char* what;
        int top_row;
        CellPos cell;
        std::string target;  // "" for none
    } cases[] = {
        {"the start, its first part on the last row", 0, {60, 24}, url},
        {"the start, the first part's last cell", 0, {79, 24}, url},
        {"a row on, both parts shown", 1, {2, 24}, url},
        {"the row above the sheet on top, the 26th row", -1, {60, 25}, url},
        {"its first part scrolled off the top", 25, {3, 0}, url},
        {"its first part cut by the preset row scan, row 0", 24, {70, 0}, url},
        {"past its end", 25, {7, 0}, ""},
        {"before its start", 0, {57, 24}, ""},
        {"an e-mail address further down", 10, {8, 20}, "mailto:me@example.org"},
        {"the row above the sheet", -1, {60, 0}, ""},
        {"the rows past the sheet's end", 16, {60, 24}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const rowscan::Link* link = links.link_at(c.cell, c.top_row);
        EXPECT_EQ(link ? link->target : "", c.target);
    }
}

TEST(SheetLinks, AnotherSheetIsReadAgainAndAnOverlongLinkIsCut)
{
    rowscan::SheetLinks links;
    const std::vector<uint8_t> first = sheet_buffer({"www.first.example"});
    links.use_sheet(first.data(), first.size());
    std::vector<std::string> rows(40, std::string(80, 'a'));
    rows[0] = "www.second.example/" + std::string(61, 'a');
    const std::vector<uint8_t> second = sheet_buffer(rows);
    links.use_sheet(second.data(), second.size());
    const rowscan::Link* link = links.link_at({0, 0}, 0);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->target, "https://" + std::string(second.begin(), second.begin() + 2000));
    EXPECT_EQ(links.link_at({0, 25}, 0), nullptr);  // past the cut
    EXPECT_EQ(rowscan::top_row_of(0xFFB0), -1);
    EXPECT_EQ(rowscan::top_row_of(816 * 80), 816);
}

}  // namespace
