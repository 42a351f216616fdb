// SPDX-License-Identifier: MIT
// Animated PNG written by this program rather than FFmpeg's encoder, which deflates each frame
// three times over and compares it pixel by pixel. Each frame after the first is the band of
// rows that changed from the one before, drawn over it (dispose none, blend source: exactly the
// new frame); indexed by the run's palette where it has one (4 bits a pixel up to 16 colours),
// RGB otherwise; deflated by libdeflate on as many threads as it is given, written in order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rowscan::record {

class ApngWriter {
public:
    struct Options {
        int width = 0, height = 0;
        int64_t rate_num = 1, rate_den = 1;  // frames a second
        std::vector<uint32_t> palette;       // every pixel's colour, 0x00RRGGBB; empty: RGB
        int threads = 1;                     // deflating frames side by side
    };

    // Begins the file at path (created or truncated); nothing, and *error set, if it cannot.
    static std::unique_ptr<ApngWriter> open(const std::string& path, const Options& options,
                                            std::string* error);
    ~ApngWriter();
    ApngWriter(const ApngWriter&) = delete;
    ApngWriter& operator=(const ApngWriter&) = delete;

    // The next frame: width x height pixels, 0x00RRGGBB, rows top first.
    bool add_frame(const uint32_t* pixels, std::string* error);
    // Writes the frames still being deflated and the end, and closes the file.
    bool finish(std::string* error);

    struct State;

private:
    explicit ApngWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace rowscan::record
