// SPDX-License-Identifier: MIT
// The window's drawing per frame, scrolling a scanline a frame (Down held): the whole frame
// rendered and scaled, as the window did, against the frame scaler with its cache of scaled
// scanlines, which writes only the rows that change. Target sizes: 720x540, 1080x810 (the first
// window on a 1280x1024 screen), 1920x1440.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "host/render/frame_scaler.h"
#include "host/render/render.h"
#include "host/render/sharp_scaler.h"

namespace {

// Sheet-like text: words of letters with spaces, every fourth row empty, green on black.
std::vector<uint8_t> make_text_memory()
{
    std::vector<uint8_t> memory(rowscan::TEXT_MEMORY_BYTES);
    uint32_t seed = 12345;
    for (int cell = 0; cell < rowscan::TEXT_MEMORY_CELLS; ++cell) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t pick = seed >> 16;
        const bool empty_row = cell / rowscan::TEXT_COLUMNS % 4 == 3;
        memory[2 * cell] = static_cast<uint8_t>(empty_row || pick % 6 == 0 ? ' ' : 'a' + pick % 26);
        memory[2 * cell + 1] = 0x02;
    }
    return memory;
}

rowscan::TextScreen scrolled(const std::vector<uint8_t>& memory, uint32_t frame)
{
    rowscan::TextScreen screen{};
    screen.text_memory = memory.data();
    screen.cursor_start = 0x2D;  // hidden, as the viewer has it
    screen.preset_row_scan = static_cast<uint8_t>(frame % 16);
    screen.start_address = static_cast<uint16_t>(frame / 16 % 100 * rowscan::TEXT_COLUMNS);
    screen.frame_number = frame;
    return screen;
}

void BM_WholeFrameScaled(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = w * 3 / 4;
    const std::vector<uint8_t> memory = make_text_memory();
    std::vector<uint32_t> pixels(static_cast<size_t>(rowscan::SCREEN_WIDTH) *
                                 rowscan::SCREEN_HEIGHT);
    std::vector<uint32_t> target(static_cast<size_t>(w) * h);
    rowscan::SharpScaler scaler;
    scaler.set_sizes(rowscan::SCREEN_WIDTH, rowscan::SCREEN_HEIGHT, w, h);
    uint32_t frame = 0;
    for (auto _ : state) {
        rowscan::render_text_screen(scrolled(memory, frame++), pixels.data());
        scaler.scale(pixels.data(), target.data(), w);
        benchmark::ClobberMemory();
    }
    state.counters["rows_written"] = h;
}
BENCHMARK(BM_WholeFrameScaled)->ArgName("width")->Arg(720)->Arg(1080)->Arg(1920);

void BM_FrameScalerCached(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = w * 3 / 4;
    const std::vector<uint8_t> memory = make_text_memory();
    std::vector<uint32_t> target(static_cast<size_t>(w) * h);
    rowscan::FrameScaler scaler;
    scaler.set_target_size(w, h);
    uint32_t frame = 0;
    int64_t rows = 0, scanlines = 0, frames = 0;
    for (auto _ : state) {
        for (const auto& span : scaler.draw(scrolled(memory, frame++), target.data(), w))
            rows += span.count;
        scanlines += scaler.scanlines_drawn();
        ++frames;
        benchmark::ClobberMemory();
    }
    state.counters["rows_written"] = static_cast<double>(rows) / static_cast<double>(frames);
    state.counters["scanlines_drawn"] =
        static_cast<double>(scanlines) / static_cast<double>(frames);
}
BENCHMARK(BM_FrameScalerCached)->ArgName("width")->Arg(720)->Arg(1080)->Arg(1920);

}  // namespace

BENCHMARK_MAIN();
