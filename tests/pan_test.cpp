// SPDX-License-Identifier: MIT
// The viewer across a wide colour sheet: PAN and the horizontal keys, frame by frame, on the
// native viewer, against the vertical motion they mirror, and the registers the VGA latches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/harness/tour.h"
#include "machine/ports.h"
#include "tests/viewer_run.h"
#include "text/text.h"

namespace {

using rowscan::testing::sheet_buffer_of;
using rowscan::testing::ViewerRun;

constexpr uint16_t COLUMNS = 205;  // an odd width: rows of 206, the last cell blank
constexpr uint16_t ROW_CELLS = 206;
constexpr uint16_t RIGHT_STOP = COLUMNS - 80;

// A sheet of `rows` rows of ROW_CELLS cells, each cell naming its column and row by its
// character and attribute, so a copy from the wrong offset shows.
struct WideSheet {
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> plane;
    emu::ColourPlane colour;

    explicit WideSheet(int rows, uint8_t lines = 16, bool eight_dots = false)
    {
        std::string text;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < ROW_CELLS; ++c)
                text += c < COLUMNS ? static_cast<char>('!' + (c + 3 * r) % 90) : ' ';
        }
        buffer = sheet_buffer_of(text);
        plane.resize(buffer.size());
        for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint8_t>(0x11 + 5 * i);
        colour = emu::ColourPlane{plane.data(), false, lines};
        colour.eight_dots = eight_dots;
        colour.row_cells = ROW_CELLS;
        colour.columns = COLUMNS;
    }
};

// The view's left edge, in dots from the sheet's.
int edge(const ViewState& s, int dots = 9) { return s.COLUMN * dots + s.X_COUNT; }

// What each cycle left the VGA latched for the frame being drawn at its end: the picture's left
// edge in dots (start address and pel panning) and its preset row scan.
struct LatchRun : ViewerRun {
    std::vector<int> shown_edge;
    std::vector<int> shown_scan;
    void on_cycle(const rowscan::CycleReport& r) override
    {
        ViewerRun::on_cycle(r);
        shown_edge.push_back(pc.vga.latched_start_address() * 9 +
                             pel_panning_dots(pc.vga.latched_pel_panning(), true));
        shown_scan.push_back(pc.vga.latched_preset_row_scan());
    }
};

// A vertical key script as the horizontal keys: Down Right, Up Left, PgDn End, PgUp Home.
std::string across(const std::string& script)
{
    std::string out = script;
    const std::pair<const char*, const char*> keys[] = {
        {"50", "4D"}, {"48", "4B"}, {"51", "4F"}, {"49", "47"}};
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        if (i > 0 && out[i - 1] != ' ') continue;
        for (const auto& [down, right] : keys) {
            if (out.compare(i, 2, down) == 0 && (i + 2 == out.size() || out[i + 2] != '0')) {
                out.replace(i, 2, right);
                break;
            }
        }
    }
    return out;
}

}  // namespace

// Each horizontal key does what its vertical twin does, frame for frame: the same speeds, grace,
// direction and divider, and moves of as many dots as the vertical ones move scanlines, while
// neither axis reaches a stop.
TEST(PanPhysics, TheHorizontalKeysMoveAsTheVerticalOnes)
{
    const char* scripts[] = {
        "50*40",                      // steady
        "51*40 00*60",                // accelerating, then coasting to rest
        "51*20 50*10",                // an arrow drops a page key's speed to 1 at once
        "51*30 49*40",                // a reversal brakes first
        "51*10 E0 51*10 E0 D1 00*9",  // grey keys: the prefix frame is grace
        "51*25 48 00*20 49*3",        // every key, and none
    };
    const WideSheet sheet(100);  // 76 rows of travel down: more than the 125 columns across
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        ViewerRun down, right;
        down.run(script, sheet.buffer, &sheet.colour);
        right.run(across(script), sheet.buffer, &sheet.colour);
        ASSERT_EQ(down.cycles.size(), right.cycles.size());
        bool moved = false;
        for (size_t f = 1; f <= down.cycles.size(); ++f) {
            const ViewState& v = down.state(f);
            const ViewState& h = right.state(f);
            ASSERT_EQ(h.X_ADD, v.Y_ADD) << "frame " << f;
            ASSERT_EQ(h.X_SUB, v.Y_SUB) << "frame " << f;
            ASSERT_EQ(h.X_DIR, v.SCR_DIR) << "frame " << f;
            ASSERT_EQ(h.X_FUKKA, v.FUKKA) << "frame " << f;
            ASSERT_EQ(h.X_DUM_COUNT, v.DUM_COUNT) << "frame " << f;
            // A horizontal key is no vertical key: that run never moves down.
            ASSERT_EQ(h.LINE_COUNT, 0) << "frame " << f;
            ASSERT_EQ(h.HCOUNT, 0) << "frame " << f;
            // The same moves, until either axis meets a stop.
            const int scanlines = static_cast<int16_t>(v.LINE_COUNT) / ROW_CELLS * 16 + v.HCOUNT;
            ASSERT_EQ(edge(h), std::clamp(scanlines, 0, RIGHT_STOP * 9)) << "frame " << f;
            if (v.LINE_COUNT == v.END_LINE || (scanlines <= 0 && moved) ||
                scanlines >= RIGHT_STOP * 9)
                break;
            moved = moved || scanlines > 0;
        }
        EXPECT_TRUE(moved);
    }
}

// The stops are the edges: column 0 and the sheet's last 80 columns, reached exactly, held
// without a write while a key still pushes against them, and left at once the other way.
TEST(PanPhysics, StopsAtTheLeftAndRightEdges)
{
    struct Case {
        const char* name;
        const char* script;
        uint16_t column;  // after the script
        uint8_t x_count;
        bool moves_at_the_end;  // whether the last 19 cycles moved
    };
    const Case cases[] = {
        {"left from the start: nothing moves", "4B*20", 0, 0, false},
        {"Home from the start", "47*40", 0, 0, false},
        {"End to the right edge, held there", "4F*200", RIGHT_STOP, 0, false},
        {"End then Right along the edge", "4F*200 4D*20", RIGHT_STOP, 0, false},
        // At the edge End's 16 still brakes a dot a frame, 16 frames without a move, before
        // Left's dot a frame: 23 dots in the last 23 of 40 cycles, 1,125 - 23 = 122 x 9 + 4.
        {"off the right edge to the left", "4F*200 4B*40", RIGHT_STOP - 3, 4, true},
        {"back to the left edge", "4F*40 47*200", 0, 0, false},
    };
    const WideSheet sheet(40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerRun v;
        v.run(c.script, sheet.buffer, &sheet.colour);
        const ViewState& last = v.cycles.back().state;
        EXPECT_EQ(last.END_COLUMN, RIGHT_STOP);
        EXPECT_EQ(last.COLUMN, c.column);
        EXPECT_EQ(last.X_COUNT, c.x_count);
        // Never past either edge, in any frame.
        for (const auto& cycle : v.cycles) {
            ASSERT_LE(edge(cycle.state), RIGHT_STOP * 9);
            ASSERT_LT(cycle.state.X_COUNT, 9);
        }
        const size_t n = v.cycles.size();
        const bool moved = v.state(n).COLUMN != v.state(n - 19).COLUMN ||
                           v.state(n).X_COUNT != v.state(n - 19).X_COUNT;
        EXPECT_EQ(moved, c.moves_at_the_end);
        EXPECT_EQ(
            v.pc.vga.crtc(CRTC_START_ADDRESS_HIGH) << 8 | v.pc.vga.crtc(CRTC_START_ADDRESS_LOW),
            c.column);
    }
}

// One byte a cycle, and a keyboard repeats only the last key pressed: PgDn then End glides
// diagonally, the vertical coasting while the horizontal speeds up, each axis as if alone.
TEST(PanPhysics, ADiagonalIsEachAxisAsIfTheOtherWereNotThere)
{
    const WideSheet sheet(100);
    ViewerRun both, down_alone, across_alone;
    both.run("51*40 4F*60 50*5 4B*30", sheet.buffer, &sheet.colour);
    down_alone.run("51*40 00*60 50*5 00*30", sheet.buffer, &sheet.colour);
    across_alone.run("00*40 4F*60 00*5 4B*30", sheet.buffer, &sheet.colour);
    ASSERT_EQ(both.cycles.size(), 135u);
    bool diagonal = false;
    for (size_t f = 1; f <= both.cycles.size(); ++f) {
        const ViewState& s = both.state(f);
        const ViewState& v = down_alone.state(f);
        const ViewState& h = across_alone.state(f);
        ASSERT_EQ(s.LINE_COUNT, v.LINE_COUNT) << "frame " << f;
        ASSERT_EQ(s.HCOUNT, v.HCOUNT) << "frame " << f;
        ASSERT_EQ(s.Y_ADD, v.Y_ADD) << "frame " << f;
        ASSERT_EQ(s.FUKKA, v.FUKKA) << "frame " << f;
        ASSERT_EQ(s.COLUMN, h.COLUMN) << "frame " << f;
        ASSERT_EQ(s.X_COUNT, h.X_COUNT) << "frame " << f;
        ASSERT_EQ(s.X_ADD, h.X_ADD) << "frame " << f;
        ASSERT_EQ(s.X_FUKKA, h.X_FUKKA) << "frame " << f;
        ASSERT_EQ(both.cycle(f).top_hash, down_alone.cycle(f).top_hash) << "frame " << f;
        diagonal = diagonal || (f > 1 && s.LINE_COUNT != both.state(f - 1).LINE_COUNT &&
                                edge(s) != edge(both.state(f - 1)));
    }
    EXPECT_TRUE(diagonal);
}

// The start address is written in the move's cycle and latched as the next retrace starts; the
// pel panning after that retrace, latched as the frame starts: the picture's left edge moves a
// dot a frame, across every cell's edge, a frame after the cycle's vertical move shows.
TEST(PanLatch, StartAddressAndPelPanningShowInTheSameFrame)
{
    const WideSheet sheet(40);
    LatchRun v;
    v.run("50*2 4D*40 00*3", sheet.buffer, &sheet.colour);
    const size_t n = v.cycles.size();
    for (size_t f = 3; f <= n; ++f) {
        // At a cycle's end the VGA draws the frame its retrace just ended: the vertical state of
        // the cycle before, and the horizontal of the one before that.
        EXPECT_EQ(v.shown_scan[f - 1], v.state(f - 1).HCOUNT) << "frame " << f;
        EXPECT_EQ(v.shown_edge[f - 1], edge(v.state(f - 2))) << "frame " << f;
        if (f > 5 && f <= 43) {
            EXPECT_EQ(v.shown_edge[f - 1] - v.shown_edge[f - 2], 1) << "frame " << f;
        }
    }
    EXPECT_GT(v.state(n).COLUMN, 3);  // the edge crossed cells
}

// A sheet as wide as the screen never pans: the horizontal keys write no register, and the
// vertical trace is the one with no key at all.
TEST(PanLatch, ASheetOfEightyColumnsWritesNothingNew)
{
    std::vector<uint8_t> buffer = sheet_buffer_of(std::string(80 * 40, 'x'));
    std::vector<uint8_t> plane(buffer.size(), 0x1E);
    const emu::ColourPlane colour{plane.data(), false};
    ViewerRun keys, none;
    keys.run("51*10 4F*40 4D*10 47*10 4B*10", buffer, &colour);
    none.run("51*10 00*70", buffer, &colour);
    ASSERT_EQ(keys.cycles.size(), none.cycles.size());
    for (size_t f = 1; f <= keys.cycles.size(); ++f) {
        const auto& k = keys.cycle(f);
        const auto& n = none.cycle(f);
        ASSERT_EQ(k.state.LINE_COUNT, n.state.LINE_COUNT) << "frame " << f;
        ASSERT_EQ(k.state.HCOUNT, n.state.HCOUNT) << "frame " << f;
        ASSERT_EQ(k.top_hash, n.top_hash) << "frame " << f;
        ASSERT_EQ(k.state.COLUMN, 0);
        ASSERT_EQ(k.state.X_COUNT, 0);
        ASSERT_EQ(k.state.END_COLUMN, 0);
    }
    EXPECT_EQ(keys.pc.vga.crtc(CRTC_START_ADDRESS_LOW), 0);
    EXPECT_EQ(keys.pc.vga.crtc(CRTC_OFFSET), MODE_03_OFFSET);
    EXPECT_EQ(keys.pc.vga.attribute_register(ATTRIBUTE_HORIZONTAL_PANNING), MODE_03_PEL_PANNING);
}

// The vertical motion on rows of 206: the copy is page rows of whole wide rows from START_LINE,
// the offset register holds the stride, the forward stop puts the NUL's row on row 24, and the
// row before the sheet is -206.
TEST(WideRows, TheCopyAndTheStopsAreInRowsOfTheSheetsWidth)
{
    const WideSheet sheet(60);
    struct Case {
        const char* name;
        const char* script;
        uint16_t top;
    };
    const Case cases[] = {
        {"start", "", 0},
        {"one row down", "50*17", ROW_CELLS},
        {"forward stop", "51*120", (60 - 24) * ROW_CELLS},
        {"row before the sheet", "48*3", static_cast<uint16_t>(0x10000 - ROW_CELLS)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerRun v;
        v.run(c.script, sheet.buffer, &sheet.colour);
        const ViewState last = v.cycles.empty() ? v.start->state : v.cycles.back().state;
        EXPECT_EQ(last.START_LINE, c.top);
        EXPECT_EQ(last.END_LINE, (60 - 24) * ROW_CELLS);
        EXPECT_EQ(v.pc.vga.crtc(CRTC_OFFSET), ROW_CELLS / 2);
        const uint8_t* memory = v.pc.vga.text_memory();
        for (uint32_t i = 0; i < page_rows(16) * uint32_t{ROW_CELLS}; ++i) {
            const uint32_t offset = (c.top + i) & 0xFFFF;
            const bool before = c.top == 0x10000 - ROW_CELLS && i < ROW_CELLS;
            const bool inside = !before && offset < sheet.buffer.size();
            ASSERT_EQ(memory[2 * i], inside ? sheet.buffer[offset] : ' ') << "cell " << i;
            ASSERT_EQ(memory[2 * i + 1], inside ? sheet.plane[offset] : COLOUR_BLANK_ATTRIBUTE)
                << "cell " << i;
        }
    }
}

// What a run refuses: rows that are not the width rounded up to even, or whose copy would not
// fit text memory.
TEST(WideRows, RowsTheCopyCannotTakeAreRefused)
{
    struct Case {
        uint16_t row_cells, columns;
        uint8_t lines;
    };
    const Case cases[] = {{205, 205, 16}, {206, 80, 16}, {206, 203, 16},
                          {512, 511, 16}, {316, 315, 8}, {80, 81, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row_cells) + " for " + std::to_string(c.columns));
        WideSheet sheet(4, c.lines);
        sheet.colour.row_cells = c.row_cells;
        sheet.colour.columns = c.columns;
        emu::VirtualClock clock;
        emu::Pc pc{clock};
        EXPECT_THROW(emu::run_native_viewer(pc, sheet.buffer.data(), sheet.buffer.size(),
                                            std::nullopt, nullptr, &sheet.colour),
                     std::invalid_argument);
    }
}

// The tour of a wide sheet: Down to the forward stop, End to the right edge, Home back to the
// left one, PgUp back above the sheet, each phase ending on its stop.
TEST(WideRows, TheTourPansToBothEdgesAtTheForwardStop)
{
    const WideSheet sheet(60);
    ViewerRun start;
    start.run("", sheet.buffer, &sheet.colour);
    const std::string script = rowscan::tour_script_text(start.start->state);
    const rowscan::KeyScript tour = *rowscan::KeyScript::parse(script, nullptr);
    ASSERT_EQ(tour.runs().size(), 9u) << script;
    std::vector<size_t> ends;  // the last cycle of each phase
    size_t cycles = 0;
    for (const auto& run : tour.runs()) ends.push_back(cycles += run.cycles);
    ViewerRun v;
    v.run(script, sheet.buffer, &sheet.colour);
    ASSERT_EQ(v.cycles.size(), cycles);
    const ViewState& at_end = v.state(ends[2]);  // after the pause at the forward stop
    EXPECT_EQ(at_end.LINE_COUNT, (60 - 24) * ROW_CELLS);
    EXPECT_EQ(at_end.COLUMN, 0);
    const ViewState& right = v.state(ends[4]);  // after the pause at the right
    EXPECT_EQ(right.COLUMN, RIGHT_STOP);
    EXPECT_EQ(right.X_COUNT, 0);
    EXPECT_EQ(right.LINE_COUNT, at_end.LINE_COUNT);
    const ViewState& left = v.state(ends[6]);
    EXPECT_EQ(edge(left), 0);
    EXPECT_EQ(v.cycles.back().state.LINE_COUNT, static_cast<uint16_t>(0x10000 - ROW_CELLS));
}
