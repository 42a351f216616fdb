// SPDX-License-Identifier: MIT
// Time on the emulated PC, in nanoseconds since power-on. The machine never reads the host's
// clock itself: the headless tools run it on virtual time, which jumps to whatever moment a device
// waits for, and the window runs it on real time, sleeping until that moment.
#pragma once

#include <cstdint>

namespace emu {

using Nanoseconds = int64_t;

class Clock {
public:
    virtual ~Clock() = default;
    virtual Nanoseconds now_ns() const = 0;
    // Returns once now_ns() >= t_ns (real time may overshoot a little).
    virtual void wait_until(Nanoseconds t_ns) = 0;
};

class VirtualClock final : public Clock {
public:
    Nanoseconds now_ns() const override { return now_ns_; }
    void wait_until(Nanoseconds t_ns) override
    {
        if (t_ns > now_ns_) now_ns_ = t_ns;
    }

private:
    Nanoseconds now_ns_ = 0;
};

}  // namespace emu
