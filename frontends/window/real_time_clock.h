// SPDX-License-Identifier: MIT
// The emulated PC on real time: emulated nanosecond t is real time t after start(). Waiting
// sleeps until then, handling the host's events as they come, so a program polling the VGA for
// its retrace costs a few wakeups a frame, not a spinning core.
#pragma once

#include <cstdint>

#include "emu/clock.h"

namespace rowscan {

// CLOCK_MONOTONIC in nanoseconds: the host's time, which the real-time clock and the window share.
int64_t monotonic_ns();

class RealTimeClock final : public emu::Clock {
public:
    class Host {
    public:
        virtual ~Host() = default;
        // Sleeps at most timeout_ns (0: not at all) or until host events come, and handles
        // every event there is.
        virtual void wait_events(emu::Nanoseconds timeout_ns) = 0;
        // A piece of deferred work (drawing and presenting a frame), done while the emulated PC
        // has time to spare; returns false when there is none.
        virtual bool idle_work() = 0;
    };

    // Deferred work is only started with at least this much time left before the moment waited
    // for, so that it cannot make the program late for the frame start after a retrace.
    static constexpr emu::Nanoseconds IDLE_WORK_MIN_NS = 4'000'000;
    // A host too slow ever to sleep still has its events handled this often.
    static constexpr emu::Nanoseconds MAX_EVENT_GAP_NS = 20'000'000;

    explicit RealTimeClock(Host& host);
    // Emulated time 0 is now.
    void start();

    emu::Nanoseconds now_ns() const override;
    void wait_until(emu::Nanoseconds t_ns) override;

    // The moment the wait in progress is for (the last one's, between waits): what deferred
    // work may rely on not happening before.
    emu::Nanoseconds waiting_until() const { return waiting_until_ns_; }

    // How often wait_until slept or worked, to see that it does not spin.
    uint64_t wakeups() const { return wakeups_; }

private:
    Host& host_;
    int64_t origin_ns_ = 0;  // CLOCK_MONOTONIC at emulated time 0
    emu::Nanoseconds last_events_ns_ = 0;
    uint64_t wakeups_ = 0;
    emu::Nanoseconds waiting_until_ns_ = 0;
};

}  // namespace rowscan
