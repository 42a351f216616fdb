// SPDX-License-Identifier: MIT
// Draws the VGA's frames at any size through the sharp scaler, into a target that keeps what was
// drawn there before (the window's surface), and writes only the target rows that change.
//
// Scrolling by scanlines shows the same scanlines frame after frame, one place further up; at
// most a cell's height are new. So each scanline is drawn and scaled across once, kept under its
// key (what it shows), and reused while it stays on screen. A target row is the copy of one scaled
// scanline, or the blend of two at a source edge; if it takes the same ones as last frame, it is
// left alone, and a blend of two equal scanlines is a copy.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "host/render/render.h"
#include "host/render/sharp_scaler.h"

namespace rowscan {

// Where the picture goes in a window of w x h: the largest 4:3 rectangle, centred (the 720x400
// pixels are each 1.35 times as tall as wide on a 4:3 screen), black bars around it.
struct PictureRect {
    int x, y, w, h;
};
PictureRect picture_rect(int w, int h);

class FrameScaler {
public:
    struct RowSpan {
        int first, count;  // target rows first .. first + count - 1
    };
    // Turns count drawn pixels (0x00RRGGBB) into the target's own 32-bit format, in place.
    using Conversion = std::function<void(uint32_t* pixels, int count)>;

    // A new target size; what any target held is forgotten.
    void set_target_size(int w, int h);
    int target_w() const { return scaler_.target_w(); }
    int target_h() const { return scaler_.target_h(); }
    // The target's pixels were lost or are new: the next draw writes every row.
    void forget_target() { target_known_ = false; }
    void set_conversion(Conversion conversion);

    // Draws screen into target (rows target_pitch pixels apart); returns the rows written, in
    // order, neighbouring rows merged.
    const std::vector<RowSpan>& draw(const TextScreen& screen, uint32_t* target, int target_pitch);

    // Scanlines drawn and scaled across by the last draw (the rest came from the cache).
    int scanlines_drawn() const { return scanlines_drawn_; }

private:
    struct Entry {
        ScanlineKey key;
        // Equal ids mean equal pixels, across frames too: scanlines of different keys that draw
        // alike (the blank ones above and below most glyphs, every line of an empty row) share
        // one, so a target row that changes only between such scanlines is left alone.
        uint64_t id;
        uint64_t last_used;            // the draw that last showed it
        std::vector<uint32_t> source;  // SCREEN_WIDTH pixels, in the target's format
        std::vector<uint32_t> wide;    // target_w pixels
    };
    // What a target row was made of.
    struct RowSource {
        uint64_t a = 0, b = 0;  // entry ids; 0: nothing
        uint32_t weight = 0;
        bool operator==(const RowSource& o) const
        {
            return a == o.a && b == o.b && weight == o.weight;
        }
    };
    // An open-addressed table from a hash to entries, rebuilt whenever entries go.
    struct Slot {
        uint64_t hash = 0;
        uint32_t entry_plus_one = 0;  // 0: empty
    };

    void clear_cache();
    void evict_unused();
    void index_entry(std::vector<Slot>& table, uint64_t hash, size_t entry);
    size_t entry_for(const ScanlineKey& key);

    SharpScaler scaler_;
    Conversion conversion_;
    std::vector<Entry> entries_;
    std::vector<Slot> by_key_, by_pixels_;
    std::vector<ScanlineKey> keys_;
    std::vector<size_t> source_entries_;  // per source line, this draw
    std::vector<RowSource> shown_;        // per target row, what it holds
    std::vector<uint32_t> line_;          // one drawn source scanline
    std::vector<RowSpan> written_;
    const VgaLook* look_ = nullptr;  // the look of the frame being drawn
    bool target_known_ = false;
    uint64_t next_id_ = 1;
    uint64_t draws_ = 0;
    int scanlines_drawn_ = 0;
};

// The window's picture of screen at w x h, bars and all, 0x00RRGGBB, as one frame drawn from
// nothing (what rowscan-shot --size writes).
std::vector<uint32_t> window_picture(const TextScreen& screen, int w, int h);

}  // namespace rowscan
