// SPDX-License-Identifier: MIT
// A run started at a place: the viewer driven somewhere on one sheet and halted, then started
// again on another sheet where the first left off, as the window does when a watched sheet is
// saved. The new run must open at that top row and scanline (or at the nearest stop), show it
// from its very first frame, and leave the viewer's own stops alone.
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "emu/native/viewer_place.h"
#include "emu/vga.h"
#include "text/text.h"
#include "viewer_run.h"

namespace {

using rowscan::testing::numbered_sheet;
using rowscan::testing::sheet_buffer_of;

// Virtual time that takes each frame as it begins, as the window does: the preset row scan the
// frame began with, for each frame whose text memory by then held a copy made after
// copies_before (the new run's).
class FrameTakingClock final : public emu::Clock {
public:
    emu::Vga* vga = nullptr;
    uint64_t copies_before = UINT64_MAX;
    std::vector<uint8_t> new_frames;

    emu::Nanoseconds now_ns() const override { return now_ns_; }
    void wait_until(emu::Nanoseconds t_ns) override
    {
        for (;;) {
            const emu::Nanoseconds frame_start = emu::vga_timing::next_frame_start_after(now_ns_);
            if (!vga || frame_start > t_ns) break;
            now_ns_ = frame_start;
            if (vga->copy_starts() > copies_before)
                new_frames.push_back(vga->latched_preset_row_scan());
        }
        if (t_ns > now_ns_) now_ns_ = t_ns;
    }

private:
    emu::Nanoseconds now_ns_ = 0;
};

// When in its frame the second run starts. A scripted run is halted just after a retrace ends;
// the window halts one whenever a save comes.
enum class Moment { after_a_retrace, mid_frame, in_a_retrace };

void PrintTo(Moment moment, std::ostream* os) { *os << static_cast<int>(moment); }

// One machine, two runs: the first on `first` with `script`, halted when the script ends; the
// second on `second` from where the first stopped, with a few frames of no key.
struct Resumed : rowscan::CycleSink {
    FrameTakingClock clock;
    emu::Pc pc{clock};
    std::optional<rowscan::StartReport> start;
    std::vector<rowscan::CycleReport> cycles;
    std::optional<int> return_code;
    emu::ViewerPlace left_at{};

    Resumed() { clock.vga = &pc.vga; }
    void on_start(const rowscan::StartReport& r) override { start = r; }
    void on_cycle(const rowscan::CycleReport& r) override { cycles.push_back(r); }

    void run(const std::string& script_text, const std::vector<uint8_t>& sheet,
             const std::optional<emu::ViewerPlace>& place = std::nullopt)
    {
        std::string error;
        const auto script = rowscan::KeyScript::parse(script_text, &error);
        ASSERT_TRUE(script) << error;
        cycles.clear();
        start.reset();
        rowscan::ScriptedRun scripted(
            pc, *script, [] { return VIEW_STATE; }, *this);
        return_code = emu::run_native_viewer(pc, sheet.data(), sheet.size(), place);
    }

    void run_twice(const std::vector<uint8_t>& first, const std::string& script,
                   const std::vector<uint8_t>& second, Moment moment = Moment::after_a_retrace)
    {
        run(script, first);
        ASSERT_FALSE(return_code) << "the first run was to be halted, not ended";
        left_at = emu::viewer_place();
        using namespace emu::vga_timing;
        const int64_t frame = dots_at(clock.now_ns()) / DOTS_PER_FRAME;
        const int64_t line_dot = moment == Moment::mid_frame
                                     ? 200 * DOTS_PER_LINE
                                     : RETRACE_START_LINE * DOTS_PER_LINE + 1;
        if (moment != Moment::after_a_retrace) {
            clock.wait_until(time_of_dot((frame + 1) * DOTS_PER_FRAME + line_dot));
        }
        clock.copies_before = pc.vga.copy_starts();
        run("00*4", second, left_at);
    }

    const rowscan::CycleReport& cycle(size_t one_based) const { return cycles.at(one_based - 1); }
    const ViewState& state(size_t one_based) const { return cycle(one_based).state; }
};

struct PlaceCase {
    const char* name;
    int first_rows;
    std::string script;
    int second_rows;
    // Where the second run must stand; same_place: exactly where the first stopped.
    bool same_place;
    uint16_t top_line;
    uint8_t hcount;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

// END_LINE for a sheet of `rows` full rows: the NUL opens row `rows`.
constexpr uint16_t end_line_of(int rows)
{
    return static_cast<uint16_t>(rows >= 25 ? (rows - 24) * 80 : rows * 80);
}

const PlaceCase PLACE_CASES[] = {
    {"mid_row_on_the_same_sheet", 100, "50*21", 100, true, 0, 0},
    {"several_rows_in_then_a_longer_sheet", 60, "51*30 D1*40", 200, true, 0, 0},
    {"past_the_end_of_a_shorter_sheet", 100, "51*200 D1*60", 40, false, end_line_of(40), 0},
    {"past_the_end_of_a_sheet_of_under_25_rows", 100, "51*80 D1*40", 10, false, end_line_of(10), 0},
    {"anywhere_on_an_empty_sheet", 100, "51*40 D1*40", 0, false, 0, 0},
    {"the_forward_stop_then_a_longer_sheet", 40, "51*200 D1*60", 100, false, end_line_of(40), 0},
    {"the_row_above_the_sheet", 100, "48*10 C8*4", 30, false, ROW_BEFORE_SHEET, 14},
};

class PlaceTest : public ::testing::TestWithParam<std::tuple<PlaceCase, Moment>> {};

TEST_P(PlaceTest, SecondRunOpensThereFromItsFirstFrame)
{
    const auto& [c, moment] = GetParam();
    Resumed machine;
    machine.run_twice(sheet_buffer_of(numbered_sheet(c.first_rows)), c.script,
                      sheet_buffer_of(numbered_sheet(c.second_rows)), moment);
    const uint16_t top_line = c.same_place ? machine.left_at.top_line : c.top_line;
    const uint8_t hcount = c.same_place ? machine.left_at.hcount : c.hcount;
    if (c.same_place) {
        // A case about keeping a place has to be somewhere inside the sheet.
        ASSERT_NE(machine.left_at.top_line, ROW_BEFORE_SHEET);
        ASSERT_TRUE(machine.left_at.top_line > 0 || machine.left_at.hcount > 0);
    }

    ASSERT_TRUE(machine.start);
    EXPECT_EQ(machine.start->state.START_LINE, top_line);
    EXPECT_EQ(machine.start->state.LINE_COUNT, top_line);
    EXPECT_EQ(machine.start->state.HCOUNT, hcount);
    EXPECT_EQ(machine.start->state.END_LINE, end_line_of(c.second_rows));
    // At rest with no key, every frame with the new sheet shows that scanline, the first included.
    ASSERT_GE(machine.clock.new_frames.size(), 3u);
    for (size_t frame = 0; frame < machine.clock.new_frames.size(); ++frame) {
        EXPECT_EQ(machine.clock.new_frames[frame], hcount)
            << "frame " << frame + 1 << " of the new sheet";
    }
    ASSERT_FALSE(machine.cycles.empty());
    EXPECT_EQ(machine.cycle(machine.cycles.size()).state.START_LINE, top_line);
    // The copy at start-up shows the new sheet from that row.
    const std::string second = numbered_sheet(c.second_rows);
    const uint8_t* cells = machine.pc.vga.text_memory();
    const size_t first_sheet_row = top_line == ROW_BEFORE_SHEET ? 1 : 0;
    const size_t source = top_line == ROW_BEFORE_SHEET ? 0 : top_line;
    for (size_t column = 0; column < 80 && source + column < second.size(); ++column) {
        EXPECT_EQ(cells[2 * (first_sheet_row * 80 + column)],
                  static_cast<uint8_t>(second[source + column]))
            << "column " << column;
    }
}

std::string place_case_name(const ::testing::TestParamInfo<PlaceTest::ParamType>& info)
{
    static const char* const MOMENTS[] = {"after_a_retrace", "mid_frame", "in_a_retrace"};
    return std::string(std::get<0>(info.param).name) + "_" +
           MOMENTS[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaceTest,
                         ::testing::Combine(::testing::ValuesIn(PLACE_CASES),
                                            ::testing::Values(Moment::after_a_retrace,
                                                              Moment::mid_frame,
                                                              Moment::in_a_retrace)),
                         place_case_name);

// The stops still work from a place: forward from a clamped end stays there, and a place in the
// middle scrolls on at one scanline a frame under Down.
TEST(PlaceTest, StopsAndMotionGoOnFromThePlace)
{
    Resumed machine;
    const std::vector<uint8_t> sheet = sheet_buffer_of(numbered_sheet(100));
    machine.run("50*21", sheet);
    const emu::ViewerPlace mid = emu::viewer_place();

    machine.run("50*3", sheet, mid);
    ASSERT_EQ(machine.cycles.size(), 3u);
    // A key read in one cycle moves the next: the first cycle stands, then one scanline a frame.
    ASSERT_LT(mid.hcount, 14);
    EXPECT_EQ(machine.state(1).HCOUNT, mid.hcount);
    EXPECT_EQ(machine.state(2).HCOUNT, mid.hcount + 1);
    EXPECT_EQ(machine.state(3).HCOUNT, mid.hcount + 2);
    EXPECT_EQ(machine.state(3).START_LINE, mid.top_line);

    // Past the end of a shorter sheet: its forward stop, held there by PgDn.
    machine.run("51*5", sheet_buffer_of(numbered_sheet(30)), emu::ViewerPlace{80 * 90, 7});
    ASSERT_EQ(machine.cycles.size(), 5u);
    for (const auto& cycle : machine.cycles) {
        EXPECT_EQ(cycle.state.START_LINE, end_line_of(30));
        EXPECT_EQ(cycle.state.HCOUNT, 0);
    }
}

}  // namespace

// A place is kept within the new run's rows: a sheet in a font of 8-line cells takes the row and
// at most its last scanline, and the forward stop of those rows (50 whole rows on the screen).
TEST(PlaceTest, APlaceIsTakenWithinTheRowsOfTheNewRun)
{
    const std::vector<uint8_t> sheet = sheet_buffer_of(numbered_sheet(100));
    const std::vector<uint8_t> plane(sheet.size(), 0x1E);
    struct Case {
        const char* name;
        uint8_t lines;
        emu::ViewerPlace place, taken;
    };
    const Case cases[] = {
        {"a scanline the short row has", 8, {800, 5}, {800, 5}},
        {"past the short row's last scanline", 8, {800, 15}, {800, 7}},
        {"past the stop of 8-line rows", 8, {6000, 3}, {(100 - 49) * 80, 0}},
        {"the same place in 16-line rows", 16, {800, 15}, {800, 15}},
        {"the row above the sheet in 32-line rows",
         32,
         {ROW_BEFORE_SHEET, 20},
         {ROW_BEFORE_SHEET, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emu::VirtualClock clock;
        emu::Pc pc(clock);
        const emu::ColourPlane colour{plane.data(), false, c.lines};
        const rowscan::KeyScript none = *rowscan::KeyScript::parse("", nullptr);
        struct Quiet final : rowscan::CycleSink {
        } sink;
        rowscan::ScriptedRun scripted(
            pc, none, [] { return VIEW_STATE; }, sink);
        emu::ViewerPlace taken{};
        emu::run_native_viewer(pc, sheet.data(), sheet.size(), c.place, &taken, &colour);
        EXPECT_EQ(taken.top_line, c.taken.top_line);
        EXPECT_EQ(taken.hcount, c.taken.hcount);
    }
}
