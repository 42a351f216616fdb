// SPDX-License-Identifier: MIT
// Reads a recording against an exact one of the same run (an APNG or WebP of the same script
// and size) and prints the frames, the file's frame rate and the lowest and mean PSNR:
//   rowscan-record-compare EXACT RECORDING
// A GIF is compared at the frames it kept (at 50 a second), each against the exact frame on
// screen when it starts.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/record/decoded.h"

using rowscan::test_support::RecordingReader;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: rowscan-record-compare EXACT RECORDING\n");
        return 2;
    }
    std::string error;
    auto exact = RecordingReader::open(argv[1], &error);
    auto other = exact ? RecordingReader::open(argv[2], &error) : nullptr;
    if (!exact || !other) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // The VGA's frame rate, 28,322,000 / (900 x 449).
    const double rate = 28322000.0 / (900.0 * 449.0);
    // The exact recording has a frame for every source frame; the source frame each frame of
    // the other shows is told by its start: a GIF's starts at its fiftieth of a second, while
    // the source frame on screen then is shown; the other formats round a source frame's start
    // to their time unit (WebP's to the millisecond below, WebM's to the nearest).
    const bool gif = other->info().codec == "gif";
    std::vector<uint32_t> a, b;
    double a_start = 0, a_end = 0, b_start = 0, b_end = 0;
    long a_index = -1;
    double lowest = 1e9, sum = 0;
    long frames = 0;
    while (other->next(&b, &b_start, &b_end)) {
        const double at = b_start * rate;
        const long index = static_cast<long>(gif ? std::floor(at + 1e-6) : std::floor(at + 0.5));
        while (a_index < index && exact->next(&a, &a_start, &a_end)) ++a_index;
        if (a_index != index || a.size() != b.size()) {
            std::fprintf(stderr, "frame %ld: no such exact frame, or another size\n", frames);
            return 1;
        }
        const double p = rowscan::test_support::psnr(a.data(), b.data(), a.size());
        lowest = p < lowest ? p : lowest;
        sum += p;
        ++frames;
    }
    if (!other->error().empty() || !exact->error().empty()) {
        std::fprintf(stderr, "%s%s\n", other->error().c_str(), exact->error().c_str());
        return 1;
    }
    std::printf("frames %ld  rate %lld/%lld  end %.3f s  psnr lowest %.2f dB mean %.2f dB\n",
                frames, static_cast<long long>(other->info().rate_num),
                static_cast<long long>(other->info().rate_den), b_end, lowest,
                frames ? sum / static_cast<double>(frames) : 0.0);
    return 0;
}
