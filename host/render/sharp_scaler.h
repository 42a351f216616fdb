// SPDX-License-Identifier: MIT
// Scales a picture to any size the way a sharp monitor would show it: each target pixel takes
// the source pixel it falls on, and only a target pixel that a source pixel's edge runs through
// blends the two. (The same as blowing the picture up by whole pixels to at least the target
// size and filtering that down linearly.) Edges stay within one pixel at any size, and rows
// keep an even height, which plain nearest-pixel scaling by 1.35 does not.
#pragma once

#include <cstdint>
#include <vector>

namespace rowscan {

class SharpScaler {
public:
    // Which source pixel a target pixel shows, and how much of the next one it blends in.
    struct Tap {
        int index;
        uint32_t weight;  // of pixel index + 1, in 256ths; 0 for a pure copy
        int next;         // index + 1, or index itself at the last pixel
    };

    static std::vector<Tap> taps(int source_size, int target_size);

    void set_sizes(int source_w, int source_h, int target_w, int target_h);
    int target_w() const { return target_w_; }
    int target_h() const { return target_h_; }

    // source: source_w x source_h pixels, 0x00RRGGBB; target: rows target_pitch pixels apart.
    void scale(const uint32_t* source, uint32_t* target, int target_pitch);

    // The two passes on their own, for a caller that keeps scaled rows between frames.
    // Across: one source row (source_w pixels) to target_w pixels.
    void scale_row(const uint32_t* in, uint32_t* out) const;
    // Down: target row y takes scaled source row rows()[y].index, blended with the row after it
    // by rows()[y].weight.
    const std::vector<Tap>& rows() const { return rows_; }
    // out = a blended with b by weight (in 256ths of b), count pixels. The low three bytes of a
    // pixel are blended each on its own, so any order of three 8-bit channels works.
    static void blend_rows(const uint32_t* a, const uint32_t* b, uint32_t* out, int count,
                           uint32_t weight);

private:
    int source_w_ = 0, source_h_ = 0, target_w_ = 0, target_h_ = 0;
    std::vector<Tap> columns_, rows_;
    std::vector<uint32_t> wide_rows_;  // each source row scaled to the target width
};

}  // namespace rowscan
