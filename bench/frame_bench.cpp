// SPDX-License-Identifier: MIT
// The cost of a frame of the window's work, emulated PC and picture, without the display: the
// viewer's cycle (retrace polls, preset row scan, page copy, key read, on virtual time so no
// sleeping), the frame snapshot at retrace start, and the render when the picture changed.
// Then the window's scaling of a drawn frame to a 4:3 picture.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "emu/native/native_viewer.h"
#include "emu/pc.h"
#include "host/render/render.h"
#include "host/render/sharp_scaler.h"
#include "host/render/vga_screen.h"
#include "viewer/view_state.h"

namespace {

constexpr emu::KeyCode KEYPAD_PGDN = 0x51;
constexpr int WARMUP_FRAMES = 40;     // a page key reaches 16 scanlines a frame in 34
constexpr int MEASURED_FRAMES = 100;  // 100 rows at top speed: the built-in sheet has 167

enum class Load { idle, idle_render_every_frame, page_down_held };

// Runs the viewer for WARMUP_FRAMES + MEASURED_FRAMES frames, doing at each retrace start what
// the window does there and in the wait after it, and times the measured frames.
struct FrameRun : emu::RetraceListener {
    emu::VirtualClock clock;
    emu::Pc pc{clock};
    rowscan::FrameSnapshot snapshot;
    std::vector<uint32_t> pixels =
        std::vector<uint32_t>(static_cast<size_t>(rowscan::SCREEN_WIDTH) * rowscan::SCREEN_HEIGHT);
    Load load;
    int frame = 0;
    int renders = 0;
    uint8_t slowest = TOP_SPEED;  // over the measured frames
    std::chrono::steady_clock::time_point start, end;

    explicit FrameRun(Load l) : load(l) { pc.vga.set_retrace_listener(this); }

    void on_retrace_start(emu::Vga& vga) override
    {
        if (frame == 0 && load == Load::page_down_held) pc.keyboard.press(KEYPAD_PGDN);
        if (frame == WARMUP_FRAMES) start = std::chrono::steady_clock::now();
        if (frame == WARMUP_FRAMES + MEASURED_FRAMES) {
            end = std::chrono::steady_clock::now();
            pc.halt();
            return;
        }
        if (frame > WARMUP_FRAMES && VIEW_STATE.Y_ADD < slowest) slowest = VIEW_STATE.Y_ADD;
        const bool changed = snapshot.update(vga);
        if (changed || load == Load::idle_render_every_frame) {
            rowscan::render_text_screen(snapshot.screen(), pixels.data());
            if (frame >= WARMUP_FRAMES) ++renders;
        }
        benchmark::DoNotOptimize(pixels.data());
        ++frame;
    }
};

void BM_Frame(benchmark::State& state, Load load)
{
    int renders = 0;
    for (auto _ : state) {
        FrameRun run(load);
        emu::run_native_viewer(run.pc);
        state.SetIterationTime(std::chrono::duration<double>(run.end - run.start).count());
        renders += run.renders;
        if (load == Load::page_down_held && run.slowest != TOP_SPEED)
            state.SkipWithError("not at top speed");
    }
    state.counters["frame"] =
        benchmark::Counter(MEASURED_FRAMES, benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
    state.counters["rendered"] =
        static_cast<double>(renders) / static_cast<double>(state.iterations() * MEASURED_FRAMES);
}
BENCHMARK_CAPTURE(BM_Frame, idle, Load::idle)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, idle_drawn_every_frame, Load::idle_render_every_frame)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, pgdn_16_scanlines_a_frame, Load::page_down_held)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The drawn frame scaled to the window's picture: 720x540 (1:1 across), 1080x810 (the first
// window on a 1280x1024 or 1920x1080 desktop) and 1440x1080 (full screen at 1080 lines).
void BM_SharpScale(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = w * 3 / 4;
    std::vector<uint8_t> memory(rowscan::TEXT_MEMORY_BYTES);
    for (size_t i = 0; i < memory.size(); i += 2) {
        memory[i] = static_cast<uint8_t>(i % 7 == 0 ? ' ' : 'A' + i % 26);
        memory[i + 1] = 0x02;
    }
    rowscan::TextScreen screen{};
    screen.text_memory = memory.data();
    screen.cursor_start = 0x2D;
    std::vector<uint32_t> pixels(static_cast<size_t>(rowscan::SCREEN_WIDTH) *
                                 rowscan::SCREEN_HEIGHT);
    rowscan::render_text_screen(screen, pixels.data());
    rowscan::SharpScaler scaler;
    scaler.set_sizes(rowscan::SCREEN_WIDTH, rowscan::SCREEN_HEIGHT, w, h);
    std::vector<uint32_t> target(static_cast<size_t>(w) * h);
    for (auto _ : state) {
        scaler.scale(pixels.data(), target.data(), w);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SharpScale)->Arg(720)->Arg(1080)->Arg(1440)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
