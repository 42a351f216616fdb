// SPDX-License-Identifier: MIT
// The pieces of the window that need no display: the sharp scaler, the frame snapshot that
// decides whether anything must be drawn, and the real-time clock's waiting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

#include "emu/pc.h"
#include "frontends/window/real_time_clock.h"
#include "host/render/frame_scaler.h"
#include "host/render/render.h"
#include "host/render/sharp_scaler.h"
#include "host/render/vga_screen.h"
#include "machine/ports.h"

namespace {

using rowscan::SharpScaler;

// --- the sharp scaler ------------------------------------------------------------------------

// Pixels that make edges everywhere: every pixel differs from its neighbours in each channel.
std::vector<uint32_t> noise(int w, int h)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    uint32_t seed = 2463534242u;
    for (uint32_t& p : pixels) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        p = seed & 0x00FFFFFF;
    }
    return pixels;
}

int channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// What the scaler stands for, done the slow way: blow the picture up k times with the nearest
// pixel (k whole, the least that reaches the target), then filter linearly to the target size.
std::vector<uint32_t> reference_scale(const std::vector<uint32_t>& source, int sw, int sh, int tw,
                                      int th)
{
    const int kx = std::max(1, (tw + sw - 1) / sw), ky = std::max(1, (th + sh - 1) / sh);
    const int bw = sw * kx, bh = sh * ky;
    auto blown = [&](int x, int y) {
        x = std::clamp(x, 0, bw - 1);
        y = std::clamp(y, 0, bh - 1);
        return source[static_cast<size_t>(y / ky) * sw + x / kx];
    };
    std::vector<uint32_t> target(static_cast<size_t>(tw) * th);
    for (int y = 0; y < th; ++y) {
        const double v = std::max(0.0, (y + 0.5) * bh / th - 0.5);
        const int y0 = static_cast<int>(std::floor(v));
        const double fy = v - y0;
        for (int x = 0; x < tw; ++x) {
            const double u = std::max(0.0, (x + 0.5) * bw / tw - 0.5);
            const int x0 = static_cast<int>(std::floor(u));
            const double fx = u - x0;
            uint32_t out = 0;
            for (int shift : {0, 8, 16}) {
                const double top = channel(blown(x0, y0), shift) * (1 - fx) +
                                   channel(blown(x0 + 1, y0), shift) * fx;
                const double bottom = channel(blown(x0, y0 + 1), shift) * (1 - fx) +
                                      channel(blown(x0 + 1, y0 + 1), shift) * fx;
                out |= static_cast<uint32_t>(std::lround(top * (1 - fy) + bottom * fy)) << shift;
            }
            target[static_cast<size_t>(y) * tw + x] = out;
        }
    }
    return target;
}

TEST(SharpScaler, MatchesBlowingUpByWholePixelsThenFilteringLinearlyAtAnySize)
{
    struct Size {
        int w, h;
    };
    // Window sizes at 4:3 from small to large, and odd ones a resize can give.
    const Size sizes[] = {{720, 540},   {1080, 810}, {960, 720}, {1272, 954}, {1920, 1440},
                          {2880, 1600}, {500, 375},  {733, 401}, {1441, 799}};
    const int sw = 720, sh = 400;
    const std::vector<uint32_t> source = noise(sw, sh);
    SharpScaler scaler;
    for (const Size& size : sizes) {
        scaler.set_sizes(sw, sh, size.w, size.h);
        std::vector<uint32_t> target(static_cast<size_t>(size.w) * size.h);
        scaler.scale(source.data(), target.data(), size.w);
        const std::vector<uint32_t> expected = reference_scale(source, sw, sh, size.w, size.h);
        int worst = 0;
        for (size_t i = 0; i < target.size(); ++i) {
            for (int shift : {0, 8, 16}) {
                worst = std::max(worst,
                                 std::abs(channel(target[i], shift) - channel(expected[i], shift)));
            }
        }
        // Weights in 256ths, applied across and then down: two roundings.
        EXPECT_LE(worst, 2) << size.w << "x" << size.h;
    }
}

TEST(SharpScaler, WholeMultiplesAreExactCopiesAndEdgesStayWithinOnePixelOtherwise)
{
    for (int target : {720, 1440, 2160}) {
        for (const SharpScaler::Tap& tap : SharpScaler::taps(720, target))
            EXPECT_EQ(tap.weight, 0u) << target;
        const auto taps = SharpScaler::taps(720, target);
        EXPECT_EQ(taps[target - 1].index, 719);
        EXPECT_EQ(taps[target / 2].index, 360);
    }
    // 400 scanlines to 4:3 heights. Beyond twice the size, runs of exact copies of each source
    // row with at most one blended row between two runs: every scanline keeps a row of its own,
    // so a line one scanline thick stays a sharp line. Below that a scanline may fall between
    // two rows, but the rows still go down the picture in order.
    for (int target : {540, 810, 1080, 1350}) {
        const auto taps = SharpScaler::taps(400, target);
        std::vector<int> copies(400, 0);
        for (size_t j = 0; j < taps.size(); ++j) {
            if (taps[j].weight == 0) ++copies[static_cast<size_t>(taps[j].index)];
            if (j == 0) continue;
            EXPECT_LE(taps[j - 1].index, taps[j].index) << target << " row " << j;
            if (target > 800 && taps[j].weight != 0) {
                EXPECT_EQ(taps[j - 1].weight, 0u) << target << " row " << j;
            }
        }
        if (target < 800) continue;
        const int most = static_cast<int>(std::ceil(target / 400.0));
        for (int row = 0; row < 400; ++row) {
            EXPECT_GE(copies[static_cast<size_t>(row)], 1) << target << " " << row;
            EXPECT_LE(copies[static_cast<size_t>(row)], most) << target << " " << row;
        }
    }
}

TEST(SharpScaler, WritesOnlyTheTargetsWidthOfEachRow)
{
    const std::vector<uint32_t> source = noise(720, 400);
    SharpScaler scaler;
    scaler.set_sizes(720, 400, 1000, 750);
    const int pitch = 1024;
    std::vector<uint32_t> target(static_cast<size_t>(pitch) * 750 + 16, 0xDEADBEEF);
    scaler.scale(source.data(), target.data(), pitch);
    for (int y = 0; y < 750; ++y) {
        for (int x = 1000; x < pitch; ++x)
            ASSERT_EQ(target[static_cast<size_t>(y) * pitch + x], 0xDEADBEEF) << y;
        EXPECT_NE(target[static_cast<size_t>(y) * pitch + 999], 0xDEADBEEF) << y;
    }
    EXPECT_EQ(target.back(), 0xDEADBEEF);
}

// --- the frame scaler: cached scanlines, only changed rows written ---------------------------

// Text memory with a blinking cell, line graphics and a cursor, scrolled and blinking across
// frames as the viewer and the VGA do it.
struct ScrollingText {
    std::vector<uint8_t> memory = std::vector<uint8_t>(rowscan::TEXT_MEMORY_BYTES);
    ScrollingText()
    {
        for (int cell = 0; cell < rowscan::TEXT_MEMORY_CELLS; ++cell) {
            const int row = cell / rowscan::TEXT_COLUMNS;
            memory[2 * cell] =
                static_cast<uint8_t>(row % 5 == 0 ? 0xC4 : 'a' + (cell * 7 + row) % 26);
            memory[2 * cell + 1] = static_cast<uint8_t>(cell == 85 ? 0x8E : 0x02);
        }
    }
    // Frame f: one scanline further down a frame, the cursor on row 1, blinking as it does.
    rowscan::TextScreen frame(uint32_t f) const
    {
        rowscan::TextScreen screen{};
        screen.text_memory = memory.data();
        screen.start_address = static_cast<uint16_t>(f / 16 * rowscan::TEXT_COLUMNS);
        screen.preset_row_scan = static_cast<uint8_t>(f % 16);
        screen.cursor_start = 0x0D;
        screen.cursor_end = 0x0E;
        screen.cursor_location = 90;
        screen.frame_number = f;
        return screen;
    }
};

std::vector<uint32_t> scaled_whole(const rowscan::TextScreen& screen, int w, int h)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(rowscan::SCREEN_WIDTH) *
                                 rowscan::SCREEN_HEIGHT);
    rowscan::render_text_screen(screen, pixels.data());
    SharpScaler scaler;
    scaler.set_sizes(rowscan::SCREEN_WIDTH, rowscan::SCREEN_HEIGHT, w, h);
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    scaler.scale(pixels.data(), out.data(), w);
    return out;
}

TEST(FrameScaler, EachFrameEqualsTheWholeFrameScaledAndOnlyChangedRowsAreWritten)
{
    const ScrollingText text;
    for (const auto& [w, h] :
         std::vector<std::pair<int, int>>{{720, 540}, {1080, 810}, {1000, 750}, {1920, 1440}}) {
        rowscan::FrameScaler scaler;
        scaler.set_target_size(w, h);
        std::vector<uint32_t> target(static_cast<size_t>(w) * h, 0xDEADBEEF), before;
        int most_scanlines_drawn = 0;
        // Down held, then still (the blink goes on), then back up past the start.
        std::vector<uint32_t> frames;
        for (uint32_t f = 0; f < 40; ++f) frames.push_back(f);
        for (int i = 0; i < 20; ++i) frames.push_back(39);
        for (uint32_t f = 39; f-- > 0;) frames.push_back(f);
        uint32_t time = 0;
        for (size_t i = 0; i < frames.size(); ++i, ++time) {
            rowscan::TextScreen screen = text.frame(frames[i]);
            screen.frame_number = time;
            before = target;
            const auto& written = scaler.draw(screen, target.data(), w);
            ASSERT_EQ(target, scaled_whole(screen, w, h)) << w << "x" << h << ", frame " << i;
            std::vector<bool> said(static_cast<size_t>(h), false);
            for (const auto& span : written) {
                for (int y = span.first; y < span.first + span.count; ++y)
                    said[static_cast<size_t>(y)] = true;
            }
            for (int y = 0; y < h; ++y) {
                const bool changed = !std::equal(target.begin() + static_cast<long>(y) * w,
                                                 target.begin() + static_cast<long>(y + 1) * w,
                                                 before.begin() + static_cast<long>(y) * w);
                if (changed) {
                    ASSERT_TRUE(said[static_cast<size_t>(y)])
                        << w << "x" << h << ", frame " << i << ", row " << y;
                }
            }
            if (i > 0)
                most_scanlines_drawn = std::max(most_scanlines_drawn, scaler.scanlines_drawn());
        }
        // A scanline of scrolling exposes one new scanline, the blink changes the two with the
        // cursor and a glyph's height of the blinking cell: everything else came from the cache.
        EXPECT_LE(most_scanlines_drawn, 2 * 16 + 2) << w << "x" << h;
    }
}

TEST(FrameScaler, AStillFrameWritesNothingUntilTheTargetIsForgottenOrResized)
{
    const ScrollingText text;
    rowscan::TextScreen screen = text.frame(5);
    screen.cursor_start = 0x2D;
    rowscan::FrameScaler scaler;
    scaler.set_target_size(1080, 810);
    std::vector<uint32_t> target(1080 * 810);
    const auto full = [](const std::vector<rowscan::FrameScaler::RowSpan>& spans, int h) {
        return spans.size() == 1 && spans[0].first == 0 && spans[0].count == h;
    };
    EXPECT_TRUE(full(scaler.draw(screen, target.data(), 1080), 810));
    EXPECT_TRUE(scaler.draw(screen, target.data(), 1080).empty());
    EXPECT_EQ(scaler.scanlines_drawn(), 0);
    scaler.forget_target();
    EXPECT_TRUE(full(scaler.draw(screen, target.data(), 1080), 810));
    EXPECT_EQ(scaler.scanlines_drawn(), 0);  // the pixels were lost, not the scanlines
    scaler.set_target_size(720, 540);
    EXPECT_TRUE(full(scaler.draw(screen, target.data(), 720), 540));
    const std::vector<uint32_t> whole = scaled_whole(screen, 720, 540);
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), target.begin()));
}

// --- the frame snapshot ----------------------------------------------------------------------

struct Vga {
    emu::VirtualClock clock;
    emu::Pc pc{clock};
    rowscan::FrameSnapshot snapshot;

    void crtc_write(uint8_t index, uint8_t value)
    {
        pc.bus.out(PORT_CRTC_INDEX, index);
        pc.bus.out(PORT_CRTC_DATA, value);
    }
    // To the next retrace start, as the window's listener sees it.
    void next_retrace() { clock.wait_until(pc.vga.next_retrace_start_after(clock.now_ns())); }
    // Frames from here on whose snapshot would be drawn.
    int frames_drawn(int frames)
    {
        int drawn = 0;
        for (int f = 0; f < frames; ++f) {
            next_retrace();
            drawn += snapshot.update(pc.vga) ? 1 : 0;
        }
        return drawn;
    }
};

TEST(FrameSnapshot, AStillScreenIsDrawnOnceAndEveryVisibleChangeAgain)
{
    Vga v;
    v.crtc_write(CRTC_CURSOR_START, 0x2D);  // the viewer's hidden cursor
    EXPECT_EQ(v.frames_drawn(100), 1);

    v.pc.vga.fill_cells(2079, 'x', 1, 0x02);  // the 26th row's last cell shows with a row scan
    EXPECT_EQ(v.frames_drawn(10), 1);

    // A preset row scan written now shows from the next frame start, so from the next frame's
    // retrace, not this one's.
    v.next_retrace();
    v.snapshot.update(v.pc.vga);
    v.crtc_write(CRTC_PRESET_ROW_SCAN, 5);
    EXPECT_FALSE(v.snapshot.update(v.pc.vga));
    v.next_retrace();
    EXPECT_TRUE(v.snapshot.update(v.pc.vga));
    EXPECT_EQ(v.snapshot.screen().preset_row_scan, 5);

    v.crtc_write(CRTC_START_ADDRESS_LOW, 80);
    EXPECT_EQ(v.frames_drawn(10), 1);
    EXPECT_EQ(v.snapshot.screen().start_address, 80);

    // Blink turned off changes what bit 7 means, even where no cell has it.
    v.pc.bios.set_blink(0);
    EXPECT_EQ(v.frames_drawn(10), 1);
    EXPECT_FALSE(v.snapshot.screen().blink_enabled);
}

TEST(FrameSnapshot, TheCopyKeepsTheFrameAsItWasWhileTheProgramMovesOn)
{
    Vga v;
    v.pc.vga.fill_cells(0, 'A', 1, 0x02);
    v.next_retrace();
    ASSERT_TRUE(v.snapshot.update(v.pc.vga));
    v.pc.vga.fill_cells(0, 'B', 1, 0x02);  // the next frame's copy, after the retrace
    EXPECT_EQ(v.snapshot.screen().text_memory[0], 'A');
    EXPECT_NE(v.snapshot.screen().text_memory, v.pc.vga.text_memory());
}

TEST(FrameSnapshot, EveryChangeOfAStillScreensPictureIsTakenAndNoOtherFrame)
{
    // The renderer's own pictures of each frame are the reference: the snapshot must be taken
    // exactly at the frames whose picture differs from the frame before, whatever the blink
    // rates are.
    struct Case {
        const char* what;
        uint8_t cursor_start;
        uint16_t blinking_cell;  // 0xFFFF: none
        int at_least_changes;    // over the 128 frames, so a case cannot pass by showing nothing
        bool ice = false;        // blink off: bit 7 is a bright background, nothing blinks
        uint8_t offset = MODE_03_OFFSET;  // CRTC 13h: the cells of a row in memory, halved
        uint8_t pel_panning = MODE_03_PEL_PANNING;
    };
    const Case cases[] = {
        {"hidden cursor, no blinking cell", 0x2D, 0xFFFF, 0},
        {"cursor shown", 0x0D, 0xFFFF, 8},
        {"a blinking cell on screen", 0x2D, 100, 4},
        {"cursor and a blinking cell", 0x0D, 1999, 8},
        {"a blinking cell below the 26 rows shown", 0x2D, 2080, 0},
        {"a bright background with blink off", 0x2D, 100, 0, true},
        {"the cursor with blink off", 0x0D, 100, 8, true},
        {"a blinking cell in the 25th of 160-cell rows", 0x2D, 24 * 160 + 3, 4, false, 0x50},
        {"a blinking cell in a 160-cell row's unshown part", 0x2D, 100, 0, false, 0x50},
        {"a blinking 81st cell, unpanned", 0x2D, 80, 0, false, 0x50},
        {"a blinking 81st cell, panned a dot", 0x2D, 80, 4, false, 0x50, 0x00},
    };
    constexpr int FRAMES = 128;
    const size_t picture_pixels =
        static_cast<size_t>(rowscan::SCREEN_WIDTH) * rowscan::SCREEN_HEIGHT;
    for (const Case& c : cases) {
        Vga v;
        v.crtc_write(CRTC_CURSOR_START, c.cursor_start);
        v.pc.vga.fill_cells(0, 'A', 2000, 0x02);
        if (c.blinking_cell != 0xFFFF) v.pc.vga.fill_cells(c.blinking_cell, 'x', 1, 0x82);
        if (c.ice) v.pc.bios.set_blink(0);
        v.crtc_write(CRTC_OFFSET, c.offset);
        v.pc.vga.write_attribute_register(ATTRIBUTE_HORIZONTAL_PANNING, c.pel_panning);
        v.next_retrace();  // the frame after it starts with the pel panning
        std::vector<uint32_t> previous(picture_pixels), now(picture_pixels);
        v.next_retrace();
        ASSERT_TRUE(v.snapshot.update(v.pc.vga)) << c.what;
        rowscan::render_text_screen(rowscan::text_screen_of(v.pc.vga), previous.data());
        int changes = 0;
        for (int f = 0; f < FRAMES; ++f) {
            v.next_retrace();
            rowscan::render_text_screen(rowscan::text_screen_of(v.pc.vga), now.data());
            const bool changed = now != previous;
            changes += changed ? 1 : 0;
            EXPECT_EQ(v.snapshot.update(v.pc.vga), changed)
                << c.what << ", frame " << v.pc.vga.frame_number();
            previous.swap(now);
        }
        EXPECT_GE(changes, c.at_least_changes) << c.what;
        if (c.at_least_changes == 0) {
            EXPECT_EQ(changes, 0) << c.what;
        }
    }
}

TEST(FrameSnapshot, TheScreenComesFromTheCrtcRegistersAndTheLatchedRowScanAndStart)
{
    Vga v;
    v.crtc_write(CRTC_START_ADDRESS_HIGH, 0x01);
    v.crtc_write(CRTC_START_ADDRESS_LOW, 0x40);
    v.crtc_write(CRTC_CURSOR_LOCATION_HIGH, 0x02);
    v.crtc_write(CRTC_CURSOR_LOCATION_LOW, 0x10);
    v.crtc_write(CRTC_CURSOR_START, 0x0B);
    v.crtc_write(CRTC_CURSOR_END, 0x0C);
    v.crtc_write(CRTC_PRESET_ROW_SCAN, 9);
    const rowscan::TextScreen now = rowscan::text_screen_of(v.pc.vga);
    EXPECT_EQ(now.start_address, 0);  // latched at the retrace before frame 0: the mode set's
    EXPECT_EQ(now.cursor_location, 0x0210);
    EXPECT_EQ(now.cursor_start, 0x0B);
    EXPECT_EQ(now.cursor_end, 0x0C);
    EXPECT_EQ(now.preset_row_scan, 0);  // frame 0 started with the mode set's 0
    EXPECT_EQ(now.text_memory, v.pc.vga.text_memory());
    v.next_retrace();
    v.next_retrace();
    const rowscan::TextScreen later = rowscan::text_screen_of(v.pc.vga);
    EXPECT_EQ(later.preset_row_scan, 9);
    EXPECT_EQ(later.start_address, 0x0140);
    EXPECT_EQ(later.frame_number, 1u);
}

// Taken in the blank lines before a frame starts, the next frame is what the VGA then shows.
TEST(FrameSnapshot, TheNextFrameReadEarlyIsTheFrameAsItStarts)
{
    Vga v;
    v.pc.vga.fill_cells(0, 'A', 2000, 0x02);
    for (const uint8_t preset : {uint8_t{3}, uint8_t{0}, uint8_t{15}}) {
        v.next_retrace();  // the program writes in the retrace, then waits for the next one
        v.crtc_write(CRTC_PRESET_ROW_SCAN, preset);
        v.pc.vga.fill_cells(preset, 'B', 1, 0x02);
        const rowscan::TextScreen early = rowscan::text_screen_of_next_frame(v.pc.vga);
        v.clock.wait_until(emu::vga_timing::next_frame_start_after(v.clock.now_ns()));
        const rowscan::TextScreen started = rowscan::text_screen_of(v.pc.vga);
        EXPECT_EQ(early.preset_row_scan, preset);
        EXPECT_EQ(started.preset_row_scan, preset);
        EXPECT_EQ(early.frame_number, started.frame_number);
        EXPECT_EQ(early.start_address, started.start_address);
        EXPECT_EQ(early.cursor_start, started.cursor_start);
        EXPECT_EQ(early.cursor_location, started.cursor_location);
    }
}

// --- the real-time clock ---------------------------------------------------------------------

// A host that sleeps when asked to wait and counts what it was asked.
struct SleepingHost : rowscan::RealTimeClock::Host {
    int waits = 0;
    int idle_calls = 0;
    int idle_jobs = 0;
    emu::Nanoseconds longest_timeout_ns = 0;

    void wait_events(emu::Nanoseconds timeout_ns) override
    {
        ++waits;
        longest_timeout_ns = std::max(longest_timeout_ns, timeout_ns);
        timespec ts{static_cast<time_t>(timeout_ns / 1'000'000'000),
                    static_cast<long>(timeout_ns % 1'000'000'000)};
        nanosleep(&ts, nullptr);
    }
    bool idle_work() override
    {
        ++idle_calls;
        if (idle_jobs == 0) return false;
        --idle_jobs;
        return true;
    }
};

TEST(RealTimeClock, AWaitSleepsThroughInAFewWakeupsAndNeverReturnsEarly)
{
    SleepingHost host;
    rowscan::RealTimeClock clock(host);
    for (int frame = 1; frame <= 3; ++frame) {
        const emu::Nanoseconds t = clock.now_ns() + 14'268'000;
        const int before = host.waits;
        clock.wait_until(t);
        EXPECT_GE(clock.now_ns(), t);
        // One sleep for the whole stretch; a second only if the first was cut short.
        EXPECT_LE(host.waits - before, 2) << frame;
        EXPECT_LE(host.longest_timeout_ns, 14'268'000);
    }
    const int before = host.waits;
    clock.wait_until(clock.now_ns() - 1);  // already past: no sleep at all
    EXPECT_EQ(host.waits, before);
}

TEST(RealTimeClock, DeferredWorkRunsOnlyWhenTheWaitIsLongEnough)
{
    SleepingHost host;
    rowscan::RealTimeClock clock(host);
    host.idle_jobs = 5;
    clock.wait_until(clock.now_ns() + rowscan::RealTimeClock::IDLE_WORK_MIN_NS / 2);
    EXPECT_EQ(host.idle_calls, 0);  // the short wait after a retrace start: never
    EXPECT_EQ(host.idle_jobs, 5);
    clock.wait_until(clock.now_ns() + 3 * rowscan::RealTimeClock::IDLE_WORK_MIN_NS);
    EXPECT_EQ(host.idle_jobs, 0);  // all of it, then the sleep
    EXPECT_GE(host.idle_calls, 6);
}

TEST(RealTimeClock, EmulatedTimeStartsAtStartAndRunsWithRealTime)
{
    SleepingHost host;
    rowscan::RealTimeClock clock(host);
    timespec pause{0, 20'000'000};
    nanosleep(&pause, nullptr);
    EXPECT_GE(clock.now_ns(), 20'000'000);
    clock.start();
    EXPECT_LT(clock.now_ns(), 20'000'000);
    EXPECT_GE(clock.now_ns(), 0);
}

}  // namespace
