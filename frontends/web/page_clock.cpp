// SPDX-License-Identifier: MIT
#include "frontends/web/page_clock.h"

#include <cmath>

namespace rowscan {

PageClock::PageClock(Milliseconds page_ms, Sleep sleep_until_frame)
    : page_ms_(page_ms), sleep_until_frame_(sleep_until_frame), origin_ms_(page_ms())
{
}

emu::Nanoseconds PageClock::page_ns() const
{
    return static_cast<emu::Nanoseconds>(std::floor((page_ms_() - origin_ms_) * 1e6));
}

void PageClock::wait_until(emu::Nanoseconds t_ns)
{
    if (t_ns <= now_ns_) return;
    while (page_ns() < t_ns) {
        ++sleeps_;
        sleep_until_frame_();
    }
    // Resumed much later than the moment waited for: the machine carries on from that moment.
    const emu::Nanoseconds lag = page_ns() - t_ns;
    if (lag > MAX_LAG_NS) origin_ms_ += static_cast<double>(lag) / 1e6;
    now_ns_ = t_ns;
}

}  // namespace rowscan
