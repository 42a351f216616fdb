// SPDX-License-Identifier: MIT
#include "host/render/sharp_scaler.h"

#include <algorithm>
#include <cstring>

namespace rowscan {

namespace {

constexpr uint32_t WEIGHT_ONE = 256;
constexpr uint32_t RED_BLUE = 0x00FF00FF;
constexpr uint32_t GREEN = 0x0000FF00;

// Both channels of a pair in one multiply: the lanes are 16 bits apart and never carry over.
// A weight of 0 gives a back exactly, so copies need no branch.
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t weight)
{
    const uint32_t keep = WEIGHT_ONE - weight;
    const uint32_t rb = (((a & RED_BLUE) * keep + (b & RED_BLUE) * weight) >> 8) & RED_BLUE;
    const uint32_t g = (((a & GREEN) * keep + (b & GREEN) * weight) >> 8) & GREEN;
    return rb | g;
}

// Four pixels at a time as eight 16-bit lanes: blue and red in one set, green (and the unused
// top byte) shifted down into another, so 255 * 256 still fits and no lane carries into the
// next. SSE2 on x86-64 without intrinsics.
typedef uint16_t Lanes __attribute__((vector_size(16)));

}  // namespace

void SharpScaler::blend_rows(const uint32_t* a, const uint32_t* b, uint32_t* out, int count,
                             uint32_t weight)
{
    const Lanes keep = Lanes{} + static_cast<uint16_t>(WEIGHT_ONE - weight);
    const Lanes take = Lanes{} + static_cast<uint16_t>(weight);
    const Lanes low_byte = Lanes{} + static_cast<uint16_t>(0x00FF);
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        Lanes va, vb;
        std::memcpy(&va, a + x, sizeof va);
        std::memcpy(&vb, b + x, sizeof vb);
        const Lanes red_blue = ((va & low_byte) * keep + (vb & low_byte) * take) >> 8;
        const Lanes green = ((va >> 8) * keep + (vb >> 8) * take) >> 8;
        const Lanes result = red_blue | ((green & low_byte) << 8);
        std::memcpy(out + x, &result, sizeof result);
    }
    for (; x < count; ++x) out[x] = blend(a[x], b[x], weight);
}

std::vector<SharpScaler::Tap> SharpScaler::taps(int source_size, int target_size)
{
    // In a picture blown up k times (k whole, the least that reaches the target size), target
    // pixel j's centre lies at u = (j + 1/2) * P / target - 1/2, P = k * source; linear
    // filtering mixes blown-up pixels floor(u) and floor(u) + 1, which are different source
    // pixels only where a source edge lies between them. All in integers: u * 2 * target.
    std::vector<Tap> taps(static_cast<size_t>(std::max(target_size, 0)));
    if (source_size <= 0 || target_size <= 0) return taps;
    const int64_t k = std::max<int64_t>(1, (target_size + source_size - 1) / source_size);
    const int64_t blown_up = k * source_size;
    const int64_t denominator = 2 * static_cast<int64_t>(target_size);
    for (int j = 0; j < target_size; ++j) {
        const int64_t numerator = (2 * static_cast<int64_t>(j) + 1) * blown_up - target_size;
        Tap& tap = taps[static_cast<size_t>(j)];
        if (numerator < 0) {  // before the first pixel's centre: all of it
            tap = {0, 0, 0};
            continue;
        }
        const int64_t p0 = numerator / denominator;
        const int64_t fraction = numerator % denominator;
        const int64_t a = p0 / k;
        const int64_t b = std::min<int64_t>(p0 + 1, blown_up - 1) / k;
        const auto weight =
            static_cast<uint32_t>((fraction * WEIGHT_ONE + denominator / 2) / denominator);
        if (a == b || weight == 0) {
            tap = {static_cast<int>(a), 0, 0};
        } else if (weight >= WEIGHT_ONE) {
            tap = {static_cast<int>(b), 0, 0};
        } else {
            tap = {static_cast<int>(a), weight, 0};
        }
        tap.next = std::min(tap.index + 1, source_size - 1);
    }
    return taps;
}

void SharpScaler::set_sizes(int source_w, int source_h, int target_w, int target_h)
{
    if (source_w == source_w_ && source_h == source_h_ && target_w == target_w_ &&
        target_h == target_h_)
        return;
    source_w_ = source_w;
    source_h_ = source_h;
    target_w_ = target_w;
    target_h_ = target_h;
    columns_ = taps(source_w, target_w);
    rows_ = taps(source_h, target_h);
    wide_rows_.assign(static_cast<size_t>(std::max(source_h, 0)) * std::max(target_w, 0), 0);
}

void SharpScaler::scale_row(const uint32_t* in, uint32_t* out) const
{
    for (int x = 0; x < target_w_; ++x) {
        const Tap& tap = columns_[static_cast<size_t>(x)];
        const uint32_t a = in[tap.index];
        const uint32_t b = in[tap.next];
        out[x] = a == b ? a : blend(a, b, tap.weight);
    }
}

void SharpScaler::scale(const uint32_t* source, uint32_t* target, int target_pitch)
{
    if (target_w_ <= 0 || target_h_ <= 0) return;
    // Across first, once per source row; then each target row is a copy of one wide row, or a
    // blend of two at a source row's edge. Text leaves many rows the same as the row above (the
    // blank scanlines between character rows) and most neighbouring pixels the same colour, so
    // both are looked for before any arithmetic.
    const size_t source_row_bytes = static_cast<size_t>(source_w_) * sizeof(uint32_t);
    const size_t wide_row_bytes = static_cast<size_t>(target_w_) * sizeof(uint32_t);
    for (int y = 0; y < source_h_; ++y) {
        const uint32_t* in = source + static_cast<size_t>(y) * source_w_;
        uint32_t* out = wide_rows_.data() + static_cast<size_t>(y) * target_w_;
        if (y > 0 && std::memcmp(in, in - source_w_, source_row_bytes) == 0) {
            std::memcpy(out, out - target_w_, wide_row_bytes);
            continue;
        }
        scale_row(in, out);
    }
    for (int y = 0; y < target_h_; ++y) {
        const Tap& tap = rows_[static_cast<size_t>(y)];
        const uint32_t* a = wide_rows_.data() + static_cast<size_t>(tap.index) * target_w_;
        uint32_t* out = target + static_cast<size_t>(y) * target_pitch;
        if (tap.weight == 0) {
            std::memcpy(out, a, wide_row_bytes);
            continue;
        }
        blend_rows(a, a + target_w_, out, target_w_, tap.weight);
    }
}

}  // namespace rowscan
