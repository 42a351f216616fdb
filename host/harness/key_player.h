// SPDX-License-Identifier: MIT
// Plays a key script into a viewer that runs on its own clock (the page's, in real time), a byte
// a cycle by the scripted run's cycles (scripted_run.h): a cycle begins at the first poll of Input
// Status #1 after start-up or after a key read, and the script's next byte is put at port 60h
// then. So the viewer goes through the very cycles rowscan-trace shows for that script, however
// late the host runs it. When the script runs out, the port keeps the last byte, as it keeps a
// keyboard's, and the viewer goes on with it.
#pragma once

#include <cstdint>
#include <functional>

#include "emu/bus.h"
#include "emu/pc.h"
#include "host/harness/key_script.h"

namespace rowscan {

class KeyPlayer final : public emu::PortObserver {
public:
    // Takes the bus's one observer. at_end is called at the start of the cycle after the last.
    KeyPlayer(emu::Pc& pc, KeyScript script, std::function<void()> at_end);
    ~KeyPlayer() override;
    KeyPlayer(const KeyPlayer&) = delete;
    KeyPlayer& operator=(const KeyPlayer&) = delete;

    bool before_port_access(uint16_t port, bool is_write, uint8_t value) override;

    // Keys the viewer has read since it started, the script's and any after its end. A picture
    // taken at a retrace start while this is N is the picture rowscan-shot draws for the script's
    // first N cycles, as long as N is no more than the script's cycles.
    uint64_t keys_read() const { return keys_read_; }
    uint64_t script_cycles() const { return script_.total_cycles(); }
    bool ended() const { return ended_; }

private:
    emu::Pc& pc_;
    KeyScript script_;
    KeyScript::Cursor cursor_;
    std::function<void()> at_end_;
    bool started_ = false;
    bool key_read_ = false;
    bool ended_ = false;
    uint64_t keys_read_ = 0;
};

}  // namespace rowscan
