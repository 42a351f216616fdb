// SPDX-License-Identifier: MIT
// The wheel with the real viewer: the notches typed by WheelKeys into the emulated keyboard, the
// native viewer reading them frame by frame, and how far the view moves measured in its state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "emu/native/native_viewer.h"
#include "emu/pc.h"
#include "host/keys/wheel_keys.h"
#include "viewer/view_state.h"

namespace {

constexpr emu::KeyCode GREY_UP = emu::EXTENDED_KEY | 0x48;
constexpr emu::KeyCode GREY_DOWN = emu::EXTENDED_KEY | 0x50;

// Runs the viewer on a sheet of its own, long enough that no stop is reached (the built-in sheet
// may be any a build was given), turning the wheel at the frames given, and letting the wheel type
// whenever the viewer touches a port (the window's clock lets it type in every wait). Its rows are
// the VGA's 16 lines, or those of a font of its own, as the window tells the wheel.
class WheelRun final : public emu::RetraceListener, public emu::PortObserver {
public:
    WheelRun(std::map<int, std::vector<double>> turns, int frames, int row_lines = 16)
        : turns_(std::move(turns)), frames_(frames), row_lines_(row_lines)
    {
        pc_.vga.set_retrace_listener(this);
        pc_.bus.set_observer(this);
        wheel_.set_row_lines(row_lines);
        if (row_lines == 16) {
            emu::run_native_viewer(pc_, sheet_.data(), sheet_.size());
            return;
        }
        const std::vector<uint8_t> attributes(sheet_.size(), 0x07);
        const std::vector<uint8_t> font(256 * static_cast<size_t>(row_lines), 0);
        emu::ColourPlane plane;
        plane.attributes = attributes.data();
        plane.cell_lines = static_cast<uint8_t>(row_lines);
        plane.font = font.data();
        plane.font_tables = 1;
        emu::run_native_viewer(pc_, sheet_.data(), sheet_.size(), std::nullopt, nullptr, &plane);
    }
    ~WheelRun() override
    {
        pc_.vga.set_retrace_listener(nullptr);
        pc_.bus.set_observer(nullptr);
    }

    void on_retrace_start(emu::Vga&) override
    {
        ++frame_;
        positions_.push_back(position());
        if (const auto t = turns_.find(frame_); t != turns_.end()) {
            for (const double notches : t->second) wheel_.turn(notches);
        }
        if (frame_ >= frames_) pc_.halt();
    }
    bool before_port_access(uint16_t, bool, uint8_t) override
    {
        wheel_.type_into(pc_.keyboard, clock_.now_ns());
        return true;
    }

    // Scanlines from the sheet's top, at the start of frame f (1-based).
    int at(int f) const { return positions_.at(static_cast<size_t>(f - 1)); }
    int last() const { return positions_.back(); }
    int highest_after(int f) const
    {
        return *std::max_element(positions_.begin() + f - 1, positions_.end());
    }
    // The first frame from which the view stays where it ends.
    int at_rest_from() const
    {
        int f = static_cast<int>(positions_.size());
        while (f > 1 && positions_[static_cast<size_t>(f - 2)] == positions_.back()) --f;
        return f;
    }

private:
    // 200 rows of spaces, the NUL and the 160 spaces behind it.
    std::vector<uint8_t> sheet_ = [] {
        std::vector<uint8_t> buffer(200 * 80, ' ');
        buffer.push_back(0);
        buffer.insert(buffer.end(), 160, ' ');
        return buffer;
    }();
    int position() const
    {
        return static_cast<int16_t>(VIEW_STATE.LINE_COUNT) / 80 * row_lines_ + VIEW_STATE.HCOUNT;
    }

    emu::VirtualClock clock_;
    emu::Pc pc_{clock_};
    rowscan::WheelKeys wheel_{GREY_UP, GREY_DOWN};
    std::map<int, std::vector<double>> turns_;
    int frames_;
    int row_lines_;
    int frame_ = 0;
    std::vector<int> positions_;
};

constexpr int START = 30;  // the viewer has drawn its sheet and rests at the top by then
constexpr int ROW = rowscan::WheelKeys::SCANLINES_PER_NOTCH;

TEST(WheelWithTheViewer, ANotchMovesOneTextRowAndNotchesInQuickSuccessionAddUp)
{
    struct Case {
        const char* name;
        std::map<int, std::vector<double>> turns;
        int rows;           // rows forward from the view at START
        int scanlines = 0;  // and scanlines beyond them
        int holds = 0;      // separate holds of the key, each a scanline off at most
    };
    const Case cases[] = {
        {"one_notch", {{START, {1}}}, 1, 0, 1},
        {"three_notches_in_one_event", {{START, {3}}}, 3, 0, 1},
        {"three_notches_a_few_frames_apart",
         {{START, {1}}, {START + 5, {1}}, {START + 9, {1}}},
         3,
         0,
         1},
        {"two_notches_after_the_first_has_come_to_rest",
         {{START, {1}}, {START + 60, {1}}},
         2,
         0,
         2},
        {"a_touchpads_quarters", {{START, {0.25, 0.25}}, {START + 2, {0.25, 0.25}}}, 1, 0, 1},
        {"less_than_a_notch", {{START, {0.75}}}, 0, 0, 0},
        {"a_fast_spin_is_cut_to_the_backlog",
         {{START, {100}}},
         rowscan::WheelKeys::MAX_WAITING_NOTCHES,
         0,
         2},
        {"down_then_one_back", {{START, {4}}, {START + 150, {-1}}}, 3, 0, 2},
        // The backward stop rests two scanlines into the row above the sheet.
        {"down_then_back_past_the_start", {{START, {2}}, {START + 80, {-5}}}, 0, -2, 0},
    };
    // The VGA's rows, and a sheet font's of 8 and 32 lines: a notch is a row of the screen.
    for (const int row : {ROW, 8, 32}) {
        for (const Case& c : cases) {
            // The viewer's speed divider runs in threes while it rests, and where it stands when
            // a key goes down decides whether the view coasts one, two or three scanlines after.
            for (int phase = 0; phase < 3; ++phase) {
                SCOPED_TRACE(std::string(c.name) + ", phase " + std::to_string(phase) +
                             ", rows of " + std::to_string(row) + " lines");
                std::map<int, std::vector<double>> turns;
                for (const auto& [frame, notches] : c.turns) turns[frame + phase] = notches;
                // Taller rows are held for longer.
                const int span = std::max(row, ROW) / ROW;
                const WheelRun run(turns, START + 400 * span, row);
                EXPECT_NEAR(run.last() - run.at(START), c.rows * row + c.scanlines, c.holds);
                EXPECT_LT(run.at_rest_from(), START + 350 * span);
            }
        }
    }
}

// Turned back while the hold still runs: the key goes up at once and the view comes back the
// notches turned back from wherever it had got to.
TEST(WheelWithTheViewer, TurningBackLetsGoAtOnce)
{
    const WheelRun run({{START + 10, {6}}, {START + 40, {-2}}}, START + 300);
    const int highest = run.highest_after(START);
    EXPECT_LT(highest - run.at(START + 10), 6 * ROW / 2) << "the forward hold ran on";
    // Less the scanlines the viewer brakes by while it still coasts forward.
    EXPECT_NEAR(highest - run.last(), 2 * ROW, 3);
}

}  // namespace
