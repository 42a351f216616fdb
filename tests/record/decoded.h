// SPDX-License-Identifier: MIT
// Recordings read back, for the tests and the benchmark: the container's account of the stream,
// and every frame in 0x00RRGGBB as the recorder was given it (a 4:4:4 video turned back from
// studio-range BT.709, as players turn it). FFmpeg's libraries read all but animated WebP, which
// this FFmpeg cannot decode: libwebp's own demuxer reads that.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rowscan::test_support {

struct StreamInfo {
    std::string codec;    // "vp9", "h264", "apng", "gif", "webp"
    std::string profile;  // "High 4:4:4 Predictive", "Profile 1", or ""
    std::string pixel_format;
    int width = 0, height = 0;
    int64_t rate_num = 0, rate_den = 0;  // the frame rate the container gives (0/0: none)
    int64_t loop_count = -1;             // a WebP animation's (0: for ever); -1 elsewhere
};

class RecordingReader {
public:
    // Nothing, and *error set, if the file cannot be read.
    static std::unique_ptr<RecordingReader> open(const std::string& path, std::string* error);
    virtual ~RecordingReader() = default;

    const StreamInfo& info() const { return info_; }
    // The next frame into pixels (width x height), with the moments it starts and ends in
    // seconds; false at the end, or on an error (then error() says it).
    virtual bool next(std::vector<uint32_t>* pixels, double* start, double* end) = 0;
    const std::string& error() const { return error_; }

protected:
    StreamInfo info_;
    std::string error_;
};

// The peak signal-to-noise ratio of b against a, over all three channels, in decibels;
// EQUAL_PSNR for equal pictures.
constexpr double EQUAL_PSNR = 999.0;
double psnr(const uint32_t* a, const uint32_t* b, size_t count);

}  // namespace rowscan::test_support
