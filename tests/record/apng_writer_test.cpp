// SPDX-License-Identifier: MIT
// rowscan's own APNG writer read back by FFmpeg's decoder, frame for frame: indexed at 4 and
// 8 bits and RGB, deflated inline and on threads, over frames that change in a band, not at
// all, everywhere, and at the first and last rows, and over odd widths.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/record/apng_writer.h"
#include "tests/record/decoded.h"
#include "tests/support/scratch.h"

namespace {

using rowscan::record::ApngWriter;
using rowscan::test_support::RecordingReader;

struct WriterCase {
    const char* name;
    int width, height;
    int colours;  // the palette's; 0: none (RGB), and the frames use 300
    int threads;
};

// clang-format off
const WriterCase WRITER_CASES[] = {
    {"four_bit_inline", 37, 23, 16, 1},  // an odd width: the last nibble of a row padded
    {"four_bit_threads", 37, 23, 16, 3},
    {"two_colours", 8, 5, 2, 2},
    {"eight_bit", 64, 30, 200, 4},
    {"rgb_inline", 21, 17, 0, 1},
    {"rgb_threads", 21, 17, 0, 5},
};
// clang-format on

uint32_t colour_of(int k) { return (static_cast<uint32_t>(k) * 0x9E3779B1u) >> 8; }

// Frame f of a run: a pattern moved down f rows (a scroll), with frames that repeat the last,
// touch only the first row or the last, or change one band in the middle.
std::vector<uint32_t> frame(const WriterCase& c, int f)
{
    const int colours = c.colours ? c.colours : 300;
    std::vector<uint32_t> pixels(static_cast<size_t>(c.width) * static_cast<size_t>(c.height));
    const int shown = f % 7 == 3 ? f - 1 : f;  // the same as the frame before
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const int k = (x * 3 + (y + shown) * 5 + (x / 4) * (y + shown)) % colours;
            pixels[static_cast<size_t>(y) * static_cast<size_t>(c.width) + static_cast<size_t>(x)] =
                colour_of(k);
        }
    }
    // Another of the palette's colours in one pixel.
    const auto flip = [](uint32_t& p) { p = p == colour_of(0) ? colour_of(1) : colour_of(0); };
    if (f % 7 == 5) flip(pixels.front());  // the first row
    if (f % 7 == 6) flip(pixels.back());   // the last row
    if (f % 5 == 4)
        flip(pixels[static_cast<size_t>(c.height / 2) * static_cast<size_t>(c.width)]);  // a band
    return pixels;
}

class ApngWriterTest : public rowscan::test_support::ScratchDir {};
class ApngWriterCase : public ApngWriterTest, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(ApngWriterCase, EveryFrameDecodesExactly)
{
    const WriterCase& c = GetParam();
    constexpr int FRAMES = 40;
    ApngWriter::Options options;
    options.width = c.width;
    options.height = c.height;
    options.rate_num = 283220;
    options.rate_den = 4041;
    for (int k = 0; k < c.colours; ++k) options.palette.push_back(colour_of(k));
    options.threads = c.threads;
    const std::string path = in_dir("out.apng");
    std::string error;
    auto writer = ApngWriter::open(path, options, &error);
    ASSERT_TRUE(writer) << error;
    for (int f = 0; f < FRAMES; ++f) {
        const std::vector<uint32_t> pixels = frame(c, f);
        ASSERT_TRUE(writer->add_frame(pixels.data(), &error)) << error;
    }
    ASSERT_TRUE(writer->finish(&error)) << error;

    auto reader = RecordingReader::open(path, &error);
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ(reader->info().width, c.width);
    EXPECT_EQ(reader->info().height, c.height);
    std::vector<uint32_t> pixels;
    double start = 0, end = 0;
    int f = 0;
    while (reader->next(&pixels, &start, &end)) {
        ASSERT_LT(f, FRAMES);
        EXPECT_EQ(pixels, frame(c, f)) << "frame " << f;
        ++f;
    }
    EXPECT_TRUE(reader->error().empty()) << reader->error();
    EXPECT_EQ(f, FRAMES);
}

INSTANTIATE_TEST_SUITE_P(Table, ApngWriterCase, ::testing::ValuesIn(WRITER_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A colour the palette lacks is refused, not written as some other colour.
TEST_F(ApngWriterTest, RefusesAColourOutsideItsPalette)
{
    const std::string path = in_dir("out.apng");
    ApngWriter::Options options;
    options.width = 4;
    options.height = 2;
    options.palette = {0x000000u, 0xFFFFFFu};
    std::string error;
    auto writer = ApngWriter::open(path, options, &error);
    ASSERT_TRUE(writer) << error;
    const std::vector<uint32_t> pixels = {0, 0, 0xFFFFFF, 0, 0, 0x123456, 0, 0};
    EXPECT_FALSE(writer->add_frame(pixels.data(), &error));
    EXPECT_NE(error.find("not in its palette"), std::string::npos) << error;
}

}  // namespace
