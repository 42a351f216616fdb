// SPDX-License-Identifier: MIT
// Plays a key script into the emulated PC, one byte per cycle of the viewer, and reports each
// cycle. It watches the port bus alone, so it works the same for the native viewer and for
// ROWSCAN.COM under the x86 emulator:
//   - a cycle begins at the first poll of Input Status #1 after start-up or after a key read;
//     the script's next byte is put at port 60h then;
//   - it ends at the next such poll, or when the exit sequence writes the interrupt mask (and
//     a poll after that still begins the next one).
// When the script runs out, or the sink has failed, the machine is halted at the start of the
// next cycle.
//
// Every cycle must also take exactly one frame: one vertical retrace ends between the start of a
// cycle and the start of the next. A loop that runs faster or slower than the display (a retrace
// wait missing one of its loops, on exact time) is halted at the start of the cycle that shows
// it, and pacing_error() says which.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "emu/pc.h"
#include "host/harness/key_script.h"
#include "viewer/view_state.h"

namespace rowscan {

// FNV-1a, 32 bits, of the top 27 rows of text memory (4,320 bytes: character, attribute, ...).
uint32_t hash_top_of_text_memory(const emu::Vga& vga);

struct StartReport {
    uint8_t mask;
    std::optional<uint8_t> mode;
    uint8_t cursor_start;
    ViewState state;
    uint32_t top_hash;
};

struct CycleReport {
    uint64_t cycle;  // 1-based
    uint8_t key;
    std::optional<uint8_t> preset_row_scan;  // the value written to CRTC 08h in the cycle
    uint64_t preset_row_scan_writes;
    uint64_t copies;
    ViewState state;
    uint32_t top_hash;
};

class CycleSink {
public:
    virtual ~CycleSink() = default;
    virtual void on_start(const StartReport&) {}
    virtual void on_cycle(const CycleReport&) {}
    virtual void on_script_end() {}
    // A sink that can no longer take reports (its output was lost) ends the run at the next cycle.
    virtual bool failed() const { return false; }
};

class ScriptedRun final : public emu::PortObserver {
public:
    using StateReader = std::function<ViewState()>;

    ScriptedRun(emu::Pc& pc, const KeyScript& script, StateReader read_state, CycleSink& sink);
    ~ScriptedRun() override;

    bool before_port_access(uint16_t port, bool is_write, uint8_t value) override;
    uint64_t cycles_run() const { return cycle_; }
    // Empty unless a cycle did not take exactly one frame; then one line.
    const std::string& pacing_error() const { return pacing_error_; }

private:
    void begin_cycle();
    void end_cycle();
    // The hash of the top of text memory, computed again only after a store to it.
    uint32_t top_hash();

    emu::Pc& pc_;
    KeyScript::Cursor cursor_;
    StateReader read_state_;
    CycleSink& sink_;
    bool started_ = false;
    bool in_cycle_ = false;
    bool key_read_ = false;
    uint64_t cycle_ = 0;
    uint8_t key_ = 0;
    uint8_t crtc_index_ = 0;
    std::optional<uint8_t> preset_row_scan_;
    uint64_t writes_at_cycle_start_ = 0;
    uint64_t copies_at_cycle_start_ = 0;
    std::optional<uint64_t> hashed_generation_;
    uint32_t top_hash_ = 0;
    uint64_t retraces_at_cycle_start_ = 0;
    std::string pacing_error_;
};

}  // namespace rowscan
