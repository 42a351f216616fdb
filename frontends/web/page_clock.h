// SPDX-License-Identifier: MIT
// The emulated PC's clock in a browser page. The viewer's code never returns to the page, so
// its waits are where the page gets its turn: a wait for a moment the page's time has not reached
// yet sleeps until the next animation frame (the viewer's stack is unwound and rewound by
// Asyncify), and one the page's time has passed returns at once. Emulated time jumps to exactly
// the moment waited for, as in the headless tools, so each animation frame runs the VGA's frames
// that have come due since the last and the page presents the newest.
#pragma once

#include <cstdint>

#include "emu/clock.h"

namespace rowscan {

class PageClock final : public emu::Clock {
public:
    // The page's time in milliseconds (performance.now()), and the sleep until its next
    // animation frame.
    using Milliseconds = double (*)();
    using Sleep = void (*)();

    // A page that was hidden (no animation frames) or a machine too slow to keep up falls
    // behind; past this, the time lost is dropped instead of being run at full speed to catch up,
    // as if the PC had been paused.
    static constexpr emu::Nanoseconds MAX_LAG_NS = 250'000'000;

    PageClock(Milliseconds page_ms, Sleep sleep_until_frame);

    emu::Nanoseconds now_ns() const override { return now_ns_; }
    void wait_until(emu::Nanoseconds t_ns) override;

    uint64_t sleeps() const { return sleeps_; }

private:
    emu::Nanoseconds page_ns() const;

    Milliseconds page_ms_;
    Sleep sleep_until_frame_;
    double origin_ms_;  // page time at emulated time 0 (moves on when lost time is dropped)
    emu::Nanoseconds now_ns_ = 0;
    uint64_t sleeps_ = 0;
};

}  // namespace rowscan
