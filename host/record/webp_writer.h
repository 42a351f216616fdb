// SPDX-License-Identifier: MIT
// Animated WebP, lossless, written by this program with libwebp's encoder and muxer rather than
// through FFmpeg's one-frame-at-a-time animation encoder: each frame after the first is the band
// of rows that changed (from an even row, as WebP places frames at even offsets), replacing what
// was there (no blending, no disposal: exactly the new frame); a frame like the last lengthens it.
// The bands are encoded on as many threads as it is given and muxed in order; the muxer keeps the
// file until it is finished, as WebP's own tools do.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace rowscan::record {

class WebpWriter {
public:
    struct Options {
        int width = 0, height = 0;
        int64_t rate_num = 1, rate_den = 1;  // frames a second
        int threads = 1;
    };

    // Nothing, and *error set, if it cannot begin; the file at path is written by finish().
    static std::unique_ptr<WebpWriter> open(const std::string& path, const Options& options,
                                            std::string* error);
    ~WebpWriter();
    WebpWriter(const WebpWriter&) = delete;
    WebpWriter& operator=(const WebpWriter&) = delete;

    // The next frame: width x height pixels, 0x00RRGGBB, rows top first.
    bool add_frame(const uint32_t* pixels, std::string* error);
    // Encodes what is left, muxes the animation and writes the file (created or truncated).
    bool finish(std::string* error);

    struct State;

private:
    explicit WebpWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace rowscan::record
