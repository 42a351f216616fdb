// SPDX-License-Identifier: MIT
// What a sheet costs to read, as the window pays it on every save under --watch: the largest file
// the reader takes (4 MiB), far past the sheet's limit, against a sheet that fits.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "authoring/sheet_reader.h"

namespace {

namespace sr = sheet_reader;

std::string largest_file(char fill)
{
    std::string text(sr::MAX_FILE_BYTES, fill);
    if (fill != '\n') {
        for (std::size_t at = 80; at < text.size(); at += 81) text[at] = '\n';
    }
    return text;
}

void read_text(benchmark::State& state, const std::string& text, sr::Encoding encoding)
{
    sr::ReadOptions options;
    options.encoding = encoding;
    for (auto _ : state) {
        const sr::ReadResult result = sr::read_sheet(text, options);
        benchmark::DoNotOptimize(result.errors.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// 4 MiB of newlines: 4,194,304 blank rows, 5,000 times what the sheet holds.
void BM_FourMiBOfNewlines(benchmark::State& state)
{
    read_text(state, largest_file('\n'), static_cast<sr::Encoding>(state.range(0)));
}
BENCHMARK(BM_FourMiBOfNewlines)
    ->Arg(static_cast<int>(sr::Encoding::automatic))
    ->Arg(static_cast<int>(sr::Encoding::cp437))
    ->Unit(benchmark::kMillisecond);

// 4 MiB of full rows of text.
void BM_FourMiBOfRows(benchmark::State& state)
{
    read_text(state, largest_file('x'), sr::Encoding::automatic);
}
BENCHMARK(BM_FourMiBOfRows)->Unit(benchmark::kMillisecond);

// A sheet that fits: 800 rows of text, the size a real one comes near.
void BM_SheetThatFits(benchmark::State& state)
{
    std::string text;
    for (int row = 0; row < 800; ++row) text += std::string(79, 'x') + "\xE2\x96\x88\n";
    read_text(state, text, sr::Encoding::automatic);
}
BENCHMARK(BM_SheetThatFits)->Unit(benchmark::kMicrosecond);

}  // namespace
