// SPDX-License-Identifier: MIT
// Keys recorded as they are read: the byte each of the viewer's cycles found at the keyboard port,
// written as a key script (key_script.h) that rowscan-trace, rowscan-shot and the page play back
// cycle for cycle. The viewer reads port 60h once a cycle, so the bytes a run's reads returned
// are the whole of what the keyboard did to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emu/bus.h"
#include "emu/pc.h"
#include "host/harness/key_script.h"

namespace rowscan {

// Bytes a cycle each, kept as runs: an hour of a held key is one run.
class KeyRecording {
public:
    // A run longer than this is written as more than one token: the most a token's count holds.
    static constexpr uint64_t MAX_TOKEN_CYCLES = 4'294'967'295u;
    // Tokens go on a line until it would pass this many columns.
    static constexpr size_t LINE_COLUMNS = 78;

    void add(uint8_t byte, uint64_t cycles = 1);
    const std::vector<KeyScript::Run>& runs() const { return runs_; }
    uint64_t cycles() const { return cycles_; }

    // The runs as key script tokens: HH for a single cycle, HH*N for N; each line ends in a
    // newline. Empty for no cycles.
    std::string script_text() const;

private:
    std::vector<KeyScript::Run> runs_;
    uint64_t cycles_ = 0;
};

// Records the answer of every read of the keyboard controller's data port on a machine. It takes
// the bus's one observer while it records.
class KeyReadRecorder final : public emu::PortObserver {
public:
    explicit KeyReadRecorder(emu::Pc& pc);
    ~KeyReadRecorder() override;
    KeyReadRecorder(const KeyReadRecorder&) = delete;
    KeyReadRecorder& operator=(const KeyReadRecorder&) = delete;

    bool before_port_access(uint16_t, bool, uint8_t) override { return true; }
    void after_port_read(uint16_t port, uint8_t value) override;

    // Lets go of the bus; what was recorded stays.
    void stop();
    bool recording() const { return recording_; }
    const KeyRecording& recorded() const { return recorded_; }

private:
    emu::Pc& pc_;
    bool recording_ = true;
    KeyRecording recorded_;
};

}  // namespace rowscan
