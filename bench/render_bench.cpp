// SPDX-License-Identifier: MIT
// Cost of drawing one 720x400 mode 03h frame, as the window does 70 times a second, in the mode
// set's look and in one of a program's own.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "render.h"

namespace {

// A screenful of sheet-like text: mostly printable characters, some box drawing, green on
// black, with the 26th row filled so a scrolled frame touches real cells too.
std::vector<uint8_t> make_text_memory()
{
    std::vector<uint8_t> memory(rowscan::TEXT_MEMORY_BYTES);
    uint32_t seed = 12345;
    for (int cell = 0; cell < rowscan::TEXT_MEMORY_CELLS; ++cell) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t pick = seed >> 16;
        uint8_t character = static_cast<uint8_t>(0x20 + pick % 95);
        if (pick % 7 == 0) character = 0x20;
        if (pick % 23 == 0) character = static_cast<uint8_t>(0xB0 + pick % 48);
        memory[2 * cell] = character;
        memory[2 * cell + 1] = 0x02;
    }
    return memory;
}

void BM_RenderFrame(benchmark::State& state)
{
    const std::vector<uint8_t> memory = make_text_memory();
    std::vector<uint32_t> pixels(rowscan::SCREEN_WIDTH * rowscan::SCREEN_HEIGHT);
    rowscan::TextScreen screen{};
    screen.text_memory = memory.data();
    screen.cursor_start = static_cast<uint8_t>(state.range(0) ? 0x0D : 0x20);
    uint32_t frame = 0;
    for (auto _ : state) {
        // Scroll a scanline a frame, as the viewer does.
        screen.preset_row_scan = static_cast<uint8_t>(frame % 16);
        screen.start_address = static_cast<uint16_t>((frame / 16 % 100) * 80);
        screen.frame_number = frame++;
        rowscan::render_text_screen(screen, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels.size()) * 4);
}
BENCHMARK(BM_RenderFrame)->ArgName("cursor")->Arg(0)->Arg(1);

// The same through a look of a program's own: a font in plane 2 of 8x8 cells (50 rows), 8 dots
// wide, and its own DAC.
void BM_RenderFrameOwnLook(benchmark::State& state)
{
    const std::vector<uint8_t> memory = make_text_memory();
    std::vector<uint8_t> font(rowscan::FONT_PLANE_BYTES);
    for (size_t i = 0; i < font.size(); ++i) font[i] = static_cast<uint8_t>(i * 37 >> 3);
    std::vector<uint8_t> dac(3 * 256);
    for (size_t i = 0; i < dac.size(); ++i) dac[i] = static_cast<uint8_t>(i % 64);
    std::vector<uint32_t> pixels(rowscan::SCREEN_WIDTH * rowscan::SCREEN_HEIGHT);
    rowscan::TextScreen screen{};
    screen.text_memory = memory.data();
    screen.look.font_plane = font.data();
    screen.look.dac = dac.data();
    screen.look.cell_height = 8;
    screen.look.cell_width = static_cast<uint8_t>(state.range(0));
    screen.look_id = 1;
    uint32_t frame = 0;
    for (auto _ : state) {
        screen.preset_row_scan = static_cast<uint8_t>(frame % 8);
        screen.start_address = static_cast<uint16_t>((frame / 8 % 100) * 80);
        screen.frame_number = frame++;
        rowscan::render_text_screen(screen, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderFrameOwnLook)->ArgName("dots")->Arg(9)->Arg(8);

// Wide rows panned across, as art of 160 columns is: the offset at 50h, a dot more each frame
// through the nine pel panning values, a cell more every nine.
void BM_RenderFramePanned(benchmark::State& state)
{
    const std::vector<uint8_t> memory = make_text_memory();
    std::vector<uint32_t> pixels(rowscan::SCREEN_WIDTH * rowscan::SCREEN_HEIGHT);
    rowscan::TextScreen screen{};
    screen.text_memory = memory.data();
    screen.cursor_start = 0x20;
    screen.offset = 0x50;
    constexpr uint8_t PEL_PANNING_BY_DOT[9] = {8, 0, 1, 2, 3, 4, 5, 6, 7};
    uint32_t frame = 0;
    for (auto _ : state) {
        screen.pel_panning = PEL_PANNING_BY_DOT[frame % 9];
        screen.start_address = static_cast<uint16_t>(frame / 9 % 80);
        screen.frame_number = frame++;
        rowscan::render_text_screen(screen, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderFramePanned);

}  // namespace
