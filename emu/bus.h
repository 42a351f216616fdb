// SPDX-License-Identifier: MIT
// The I/O port map. Devices register handlers by port number and never learn where they sit; an
// optional observer sees every access first (the trace harness counts cycles with it).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "emu/clock.h"

namespace emu {

class PortObserver {
public:
    virtual ~PortObserver() = default;
    // Called before the access is carried out; returning false suppresses it (a read then gives
    // FFh, like an empty bus).
    virtual bool before_port_access(uint16_t port, bool is_write, uint8_t value) = 0;
    // Called after a read that was carried out, with what the device answered.
    virtual void after_port_read(uint16_t /*port*/, uint8_t /*value*/) {}
};

class Bus {
public:
    using Reader = std::function<uint8_t()>;
    using Writer = std::function<void(uint8_t)>;

    void map_port(uint16_t port, Reader reader, Writer writer);
    uint8_t in(uint16_t port);
    void out(uint16_t port, uint8_t value);
    void set_observer(PortObserver* observer) { observer_ = observer; }
    // Exact time: every access takes access_ns on `clock`, after the device has answered. Null
    // (the default) makes accesses take no time.
    void set_access_time(Clock* clock, Nanoseconds access_ns)
    {
        clock_ = clock;
        access_ns_ = access_ns;
    }

    static constexpr uint8_t OPEN_BUS = 0xFF;
    // An I/O cycle of the ISA bus, which the VGA's and the 8042's ports sit behind, is about a
    // microsecond (8 MHz bus clocks with wait states); DOSBox charges the same a port read.
    static constexpr Nanoseconds ISA_ACCESS_NS = 1'000;

private:
    struct Mapping {
        uint16_t port;
        Reader reader;
        Writer writer;
    };
    const Mapping* find(uint16_t port) const;

    std::vector<Mapping> mappings_;
    void take_access_time()
    {
        if (clock_) clock_->wait_until(clock_->now_ns() + access_ns_);
    }

    PortObserver* observer_ = nullptr;
    Clock* clock_ = nullptr;
    Nanoseconds access_ns_ = 0;
};

}  // namespace emu
