// SPDX-License-Identifier: MIT
#include "host/render/frame_scaler.h"

#include <cstring>

namespace rowscan {

namespace {

// Room for what the last frame showed and a whole new frame besides: the last frame's scanlines
// stay cached, so scrolling back finds them again.
constexpr size_t CACHE_ENTRIES = 3 * SCREEN_HEIGHT;
constexpr size_t TABLE_SLOTS = 4096;  // a power of two, over three times the entries: short probes
static_assert(TABLE_SLOTS > 3 * CACHE_ENTRIES, "tables stay sparse");

uint64_t pixels_hash(const std::vector<uint32_t>& pixels)
{
    uint64_t hash = 0x9E3779B97F4A7C15u;
    for (size_t i = 0; i + 1 < pixels.size(); i += 2) {
        hash =
            (hash ^ (static_cast<uint64_t>(pixels[i]) << 32 | pixels[i + 1])) * 0xFF51AFD7ED558CCDu;
        hash ^= hash >> 29;
    }
    return hash;
}

}  // namespace

void FrameScaler::set_target_size(int w, int h)
{
    if (w == target_w() && h == target_h()) return;
    scaler_.set_sizes(SCREEN_WIDTH, SCREEN_HEIGHT, w, h);
    clear_cache();
}

void FrameScaler::set_conversion(Conversion conversion)
{
    conversion_ = std::move(conversion);
    clear_cache();
}

void FrameScaler::clear_cache()
{
    entries_.clear();
    by_key_.assign(TABLE_SLOTS, Slot{});
    by_pixels_.assign(TABLE_SLOTS, Slot{});
    target_known_ = false;
}

void FrameScaler::index_entry(std::vector<Slot>& table, uint64_t hash, size_t entry)
{
    size_t slot = hash & (TABLE_SLOTS - 1);
    while (table[slot].entry_plus_one != 0) slot = (slot + 1) & (TABLE_SLOTS - 1);
    table[slot] = {hash, static_cast<uint32_t>(entry + 1)};
}

void FrameScaler::evict_unused()
{
    // Called as a draw begins: what the last draw showed stays, the rest goes.
    std::vector<Entry> kept;
    kept.reserve(entries_.size());
    for (Entry& entry : entries_) {
        if (entry.last_used + 1 >= draws_) kept.push_back(std::move(entry));
    }
    entries_ = std::move(kept);
    by_key_.assign(TABLE_SLOTS, Slot{});
    by_pixels_.assign(TABLE_SLOTS, Slot{});
    for (size_t i = 0; i < entries_.size(); ++i) {
        index_entry(by_key_, entries_[i].key.hash(), i);
        index_entry(by_pixels_, pixels_hash(entries_[i].source), i);
    }
}

size_t FrameScaler::entry_for(const ScanlineKey& key)
{
    const uint64_t hash = key.hash();
    for (size_t slot = hash & (TABLE_SLOTS - 1); by_key_[slot].entry_plus_one != 0;
         slot = (slot + 1) & (TABLE_SLOTS - 1)) {
        if (by_key_[slot].hash != hash) continue;
        Entry& entry = entries_[by_key_[slot].entry_plus_one - 1];
        if (entry.key == key) {
            entry.last_used = draws_;
            return by_key_[slot].entry_plus_one - 1;
        }
    }
    ++scanlines_drawn_;
    Entry entry;
    entry.key = key;
    entry.last_used = draws_;
    entry.source.resize(SCREEN_WIDTH);
    render_scanline(key, *look_, entry.source.data());
    if (conversion_) conversion_(entry.source.data(), SCREEN_WIDTH);
    const uint64_t pixels = pixels_hash(entry.source);
    const Entry* same = nullptr;
    for (size_t slot = pixels & (TABLE_SLOTS - 1); by_pixels_[slot].entry_plus_one != 0;
         slot = (slot + 1) & (TABLE_SLOTS - 1)) {
        const Entry& other = entries_[by_pixels_[slot].entry_plus_one - 1];
        if (by_pixels_[slot].hash == pixels && other.source == entry.source) {
            same = &other;
            break;
        }
    }
    if (same) {
        entry.id = same->id;
        entry.wide = same->wide;
    } else {
        entry.id = next_id_++;
        entry.wide.resize(static_cast<size_t>(target_w()));
        scaler_.scale_row(entry.source.data(), entry.wide.data());
    }
    entries_.push_back(std::move(entry));
    index_entry(by_key_, hash, entries_.size() - 1);
    index_entry(by_pixels_, pixels, entries_.size() - 1);
    return entries_.size() - 1;
}

const std::vector<FrameScaler::RowSpan>& FrameScaler::draw(const TextScreen& screen,
                                                           uint32_t* target, int target_pitch)
{
    written_.clear();
    scanlines_drawn_ = 0;
    const int w = target_w(), h = target_h();
    if (w <= 0 || h <= 0) return written_;
    ++draws_;
    if (entries_.size() + SCREEN_HEIGHT > CACHE_ENTRIES) evict_unused();
    keys_.resize(SCREEN_HEIGHT);
    source_entries_.resize(SCREEN_HEIGHT);
    line_.resize(SCREEN_WIDTH);
    look_ = &screen.look;  // keys carry its id
    scanline_keys(screen, keys_.data());
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        source_entries_[static_cast<size_t>(y)] = entry_for(keys_[static_cast<size_t>(y)]);

    if (!target_known_) shown_.assign(static_cast<size_t>(h), RowSource{});
    const size_t row_bytes = static_cast<size_t>(w) * sizeof(uint32_t);
    const std::vector<SharpScaler::Tap>& taps = scaler_.rows();
    for (int y = 0; y < h; ++y) {
        const SharpScaler::Tap& tap = taps[static_cast<size_t>(y)];
        const Entry& a = entries_[source_entries_[static_cast<size_t>(tap.index)]];
        const Entry& b = entries_[source_entries_[static_cast<size_t>(tap.next)]];
        RowSource source{a.id, a.id, 0};
        if (tap.weight != 0 && b.id != a.id) source = {a.id, b.id, tap.weight};
        RowSource& shown = shown_[static_cast<size_t>(y)];
        if (source == shown) continue;
        uint32_t* out = target + static_cast<size_t>(y) * target_pitch;
        if (source.weight == 0) {
            std::memcpy(out, a.wide.data(), row_bytes);
        } else {
            SharpScaler::blend_rows(a.wide.data(), b.wide.data(), out, w, source.weight);
        }
        shown = source;
        if (!written_.empty() && written_.back().first + written_.back().count == y) {
            ++written_.back().count;
        } else {
            written_.push_back({y, 1});
        }
    }
    target_known_ = true;
    return written_;
}

PictureRect picture_rect(int w, int h)
{
    constexpr int ASPECT_WIDTH = 4, ASPECT_HEIGHT = 3;
    PictureRect r{};
    if (static_cast<int64_t>(w) * ASPECT_HEIGHT > static_cast<int64_t>(h) * ASPECT_WIDTH) {
        r.h = h;
        r.w = h * ASPECT_WIDTH / ASPECT_HEIGHT;
    } else {
        r.w = w;
        r.h = w * ASPECT_HEIGHT / ASPECT_WIDTH;
    }
    r.x = (w - r.w) / 2;
    r.y = (h - r.h) / 2;
    return r;
}

std::vector<uint32_t> window_picture(const TextScreen& screen, int w, int h)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0);
    const PictureRect picture = picture_rect(w, h);
    FrameScaler scaler;
    scaler.set_target_size(picture.w, picture.h);
    scaler.draw(screen, pixels.data() + static_cast<size_t>(picture.y) * w + picture.x, w);
    return pixels;
}

}  // namespace rowscan
