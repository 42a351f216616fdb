// SPDX-License-Identifier: MIT
// What ANSI art costs to read when it is made to hurt: each hostile shape at the largest size a
// door takes (4 MiB) and at 64 KiB, beside a file of the same length that holds known sequences
// (ESC[0;1;31m and a character, over and over). `x_known` is the ratio of the two times: a reader
// in linear time keeps it near 1 at any size, a quadratic one multiplies it by 64 from 64 KiB to
// 4 MiB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "authoring/ansi_reader.h"

namespace {

namespace ar = ansi_reader;
using Clock = std::chrono::steady_clock;

const std::string CSI = "\x1B[";

// `unit` over and over, cut or padded to `size` bytes; `head` first, `tail` last.
std::string repeated(const std::string& unit, std::size_t size, const std::string& head = "",
                     const std::string& tail = "")
{
    std::string text = head;
    while (text.size() + unit.size() + tail.size() <= size) text += unit;
    text.resize(size - tail.size(), unit.back());
    return text + tail;
}

struct Shape {
    const char* name;
    std::string (*make)(std::size_t size);
    sheet_reader::Encoding encoding = sheet_reader::Encoding::automatic;
};

const Shape SHAPES[] = {
    // The two files every shape is measured against.
    {"known_sequences", [](std::size_t n) { return repeated(CSI + "0;1;31mX", n); }},
    {"plain_text", [](std::size_t n) { return repeated(std::string(79, 'x') + "\r\n", n); }},
    // One SGR whose every value is unknown, and one of known values.
    {"one_sgr_of_unknown_values", [](std::size_t n) { return repeated("99;", n, CSI, "99mX\n"); }},
    {"one_sgr_of_known_values", [](std::size_t n) { return repeated("1;31;", n, CSI, "0mX\n"); }},
    // A warning each: unknown SGRs, unknown sequences, a cursor that climbs off the sheet.
    {"unknown_sgrs", [](std::size_t n) { return repeated(CSI + "99mX", n); }},
    {"unknown_sequences", [](std::size_t n) { return repeated(CSI + "2;3zX", n); }},
    {"long_unknown_sequence", [](std::size_t n) { return repeated("1;", n, CSI, "z"); }},
    {"long_unfinished_sequence", [](std::size_t n) { return repeated("1;", n, CSI, "\n"); }},
    {"giant_number", [](std::size_t n) { return repeated("9", n, CSI, "CX"); }},
    {"huge_cursor_moves",
     [](std::size_t n) { return repeated(CSI + "99999999C" + CSI + "65535BX", n); }},
    {"cursor_climbs", [](std::size_t n) { return repeated(CSI + "65535A", n, "X"); }},
    {"save_and_restore", [](std::size_t n) { return repeated(CSI + "s" + CSI + "uX", n); }},
    {"clear_and_draw_far_down",
     [](std::size_t n) { return repeated(CSI + "2J" + CSI + "816BX", n); }},
    {"erase_lines", [](std::size_t n) { return repeated(CSI + "K", n); }},
    {"escapes_alone", [](std::size_t n) { return std::string(n, '\x1B'); }},
    {"one_giant_line", [](std::size_t n) { return repeated("x", n, CSI + "31m"); }},
    {"characters_cp437_lacks",
     [](std::size_t n) { return repeated("\xF0\x9F\x98\x80", n, CSI + "31m"); }},
    {"bytes_not_utf8", [](std::size_t n) { return repeated("\xFF", n, CSI + "31m"); },
     sheet_reader::Encoding::utf8},
};

double read_seconds(const std::string& text, const ar::Options& options)
{
    const Clock::time_point start = Clock::now();
    const sheet_reader::Sheet sheet = ar::read_ansi(text, options);
    benchmark::DoNotOptimize(sheet.text.data());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The known file's time at this size, the least of a few readings.
double known_seconds(std::size_t size)
{
    static std::map<std::size_t, double> known;
    if (const auto found = known.find(size); found != known.end()) return found->second;
    const std::string text = SHAPES[0].make(size);
    double best = read_seconds(text, {});
    for (int i = 0; i < 9; ++i) best = std::min(best, read_seconds(text, {}));
    return known[size] = best;
}

void BM_Read(benchmark::State& state, const Shape& shape)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const std::string text = shape.make(size);
    ar::Options options;
    options.encoding = shape.encoding;
    double seconds = 0;
    for (auto _ : state) seconds += read_seconds(text, options);
    const double known = known_seconds(size);
    state.counters["x_known"] = seconds / static_cast<double>(state.iterations()) / known;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

const int REGISTERED = [] {
    for (const Shape& shape : SHAPES) {
        benchmark::RegisterBenchmark(shape.name, BM_Read, shape)
            ->Arg(64 << 10)
            ->Arg(static_cast<int>(sheet_reader::MAX_FILE_BYTES))
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

}  // namespace
