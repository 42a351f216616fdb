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
        const sr::Sheet result = sr::read_sheet(text, options);
        benchmark::DoNotOptimize(result.text.data());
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

// 1 MiB of text as readers have it: 80-column lines with box drawing, tabs, and every tenth
// line 120 columns wide, in UTF-8 (valid, so auto decodes all of it) and as CP437 bytes. Rows past
// the 817 the viewer reaches are only counted.
std::string one_mib_of_text(bool utf8)
{
    std::string line;
    std::string text;
    for (int n = 0; text.size() < (1u << 20); ++n) {
        line = (utf8 ? std::string("\xE2\x95\x91") : std::string("\xBA")) + "\tline " +
               std::to_string(n) + " of the text, ";
        line += std::string((n % 10 == 0 ? 120u : 79u) - line.size() + (utf8 ? 2 : 0), '.');
        text += line + "\r\n";
    }
    text.resize(1u << 20);
    return text;
}

void BM_OneMiBOfText(benchmark::State& state)
{
    const bool utf8 = state.range(0) != 0;
    read_text(state, one_mib_of_text(utf8), utf8 ? sr::Encoding::automatic : sr::Encoding::cp437);
}
BENCHMARK(BM_OneMiBOfText)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A sheet that fits: 800 rows of text, the size a real one comes near.
void BM_SheetThatFits(benchmark::State& state)
{
    std::string text;
    for (int row = 0; row < 800; ++row) text += std::string(79, 'x') + "\xE2\x96\x88\n";
    read_text(state, text, sr::Encoding::automatic);
}
BENCHMARK(BM_SheetThatFits)->Unit(benchmark::kMicrosecond);

}  // namespace
