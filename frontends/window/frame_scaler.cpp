/*
 * Scales a text screen to the target's size, redoing only the work that changed. Each source
 * scanline is reduced to a key, and its converted, widened pixels are cached under that key;
 * target rows are then copied from one cached line or blended from two. A record of what each
 * target row last showed lets unchanged rows be skipped, so the caller must keep the target's
 * contents between draws.
 */
#include "frontends/window/frame_scaler.h"

#include <cstring>

namespace rowscan {

namespace {

// Two screens' worth of scanlines and then some: what the last frame showed stays cached, so
// scrolling back and forth finds it again.
constexpr size_t CACHE_ENTRIES = 3 * SCREEN_HEIGHT;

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
    // Cached lines hold pixels already converted, so they are stale under a new conversion.
    clear_cache();
}

void FrameScaler::clear_cache()
{
    entries_.clear();
    by_hash_.clear();
    target_known_ = false;
}

void FrameScaler::evict_unused()
{
    // Only what neither this draw nor the one before showed goes.
    std::vector<Entry> kept;
    kept.reserve(entries_.size());
    for (Entry& entry : entries_) {
        // At draw 10, a line last used in draw 9 stays (10 >= 10) and one from draw 8 goes (9 <
        // 10).
        if (entry.last_used + 1 >= draws_) kept.push_back(std::move(entry));
    }
    entries_ = std::move(kept);
    by_hash_.clear();
    // Eviction shifts positions in entries_, so the index is rebuilt from scratch.
    for (size_t i = 0; i < entries_.size(); ++i) by_hash_.emplace(entries_[i].key.hash(), i);
}

size_t FrameScaler::entry_for(const ScanlineKey& key)
{
    const uint64_t hash = key.hash();
    const auto [first, last] = by_hash_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        Entry& entry = entries_[it->second];
        // Different keys can share a hash, so the full key decides.
        if (entry.key == key) {
            entry.last_used = draws_;
            return it->second;
        }
    }
    ++scanlines_drawn_;
    Entry entry;
    entry.key = key;
    // Ids are not reused, even after the cache is cleared, so a row's record cannot mistake a new
    // line for an old one.
    entry.id = next_id_++;
    entry.last_used = draws_;
    entry.wide.resize(static_cast<size_t>(target_w()));
    render_scanline(key, line_.data());
    if (conversion_) conversion_(line_.data(), SCREEN_WIDTH);
    scaler_.scale_row(line_.data(), entry.wide.data());
    entries_.push_back(std::move(entry));
    by_hash_.emplace(hash, entries_.size() - 1);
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
    // Must come before source_entries_ is filled, as eviction would invalidate those positions.
    if (entries_.size() + SCREEN_HEIGHT > CACHE_ENTRIES) evict_unused();
    keys_.resize(SCREEN_HEIGHT);
    source_entries_.resize(SCREEN_HEIGHT);
    line_.resize(SCREEN_WIDTH);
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
        // Blending a line with itself is treated as a plain copy.
        if (tap.weight != 0 && b.id != a.id) source = {a.id, b.id, tap.weight};
        RowSource& shown = shown_[static_cast<size_t>(y)];
        if (source == shown) continue;
        // The pitch counts pixels, not bytes.
        uint32_t* out = target + static_cast<size_t>(y) * target_pitch;
        if (source.weight == 0) {
            std::memcpy(out, a.wide.data(), row_bytes);
        } else {
            SharpScaler::blend_rows(a.wide.data(), b.wide.data(), out, w, source.weight);
        }
        shown = source;
        // Adjacent rows merge: writing 5, 6, 7 and 9 gives {5, 3} and {9, 1}.
        if (!written_.empty() && written_.back().first + written_.back().count == y) {
            ++written_.back().count;
        } else {
            written_.push_back({y, 1});
        }
    }
    target_known_ = true;
    return written_;
}

}  // namespace rowscan
