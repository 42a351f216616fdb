// SPDX-License-Identifier: MIT
#include "frontends/window/real_time_clock.h"

#include <ctime>

namespace rowscan {

// Maps the host's monotonic clock to emulated nanoseconds counted from an origin, and waits for a
// target time by alternating deferred work with sleeps that handle host events.
int64_t monotonic_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

RealTimeClock::RealTimeClock(Host& host) : host_(host) { start(); }

void RealTimeClock::start()
{
    origin_ns_ = monotonic_ns();
    last_events_ns_ = 0;
}

emu::Nanoseconds RealTimeClock::now_ns() const { return monotonic_ns() - origin_ns_; }

void RealTimeClock::wait_until(emu::Nanoseconds t_ns)
{
    waiting_until_ns_ = t_ns;
    for (;;) {
        const emu::Nanoseconds now = now_ns();
        const emu::Nanoseconds remaining = t_ns - now;
        if (remaining <= 0) {
            if (now - last_events_ns_ >= MAX_EVENT_GAP_NS) {
                host_.wait_events(0);
                last_events_ns_ = now;
            }
            return;
        }
        ++wakeups_;
        // Work takes real time, so the loop reads the clock again after it; with under 4 ms left,
        // or no work, the host sleeps instead.
        if (remaining >= IDLE_WORK_MIN_NS && host_.idle_work()) continue;
        host_.wait_events(remaining);
        last_events_ns_ = now_ns();
    }
}

}  // namespace rowscan
