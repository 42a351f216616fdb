// SPDX-License-Identifier: MIT
#include "host/harness/scripted_run.h"

#include "machine/ports.h"

namespace rowscan {

namespace {
constexpr size_t TOP_BYTES = 27 * 80 * 2;
constexpr uint32_t FNV_OFFSET_BASIS = 0x811C9DC5u;
constexpr uint32_t FNV_PRIME = 0x01000193u;
}  // namespace

uint32_t hash_top_of_text_memory(const emu::Vga& vga)
{
    uint32_t hash = FNV_OFFSET_BASIS;
    const uint8_t* memory = vga.text_memory();
    for (size_t i = 0; i < TOP_BYTES; ++i) {
        hash ^= memory[i];
        hash *= FNV_PRIME;
    }
    return hash;
}

ScriptedRun::ScriptedRun(emu::Pc& pc, const KeyScript& script, StateReader read_state,
                         CycleSink& sink)
    : pc_(pc), cursor_(script), read_state_(std::move(read_state)), sink_(sink)
{
    pc_.bus.set_observer(this);
}

ScriptedRun::~ScriptedRun() { pc_.bus.set_observer(nullptr); }

uint32_t ScriptedRun::top_hash()
{
    const uint64_t generation = pc_.vga.text_memory_generation();
    if (hashed_generation_ != generation) {
        top_hash_ = hash_top_of_text_memory(pc_.vga);
        hashed_generation_ = generation;
    }
    return top_hash_;
}

void ScriptedRun::begin_cycle()
{
    if (sink_.failed()) {
        pc_.halt();
        return;
    }
    // Counted by their ends, which is what a wait returns at: a run that starts in the middle
    // of a retrace has a short first frame, on the hardware as here.
    const uint64_t retraces = emu::Vga::retrace_ends_by(pc_.clock.now_ns());
    if (cycle_ > 0 && retraces - retraces_at_cycle_start_ != 1) {
        pacing_error_ = std::to_string(retraces - retraces_at_cycle_start_) +
                        " vertical retraces ended between the starts of cycles " +
                        std::to_string(cycle_) + " and " + std::to_string(cycle_ + 1) +
                        ", not one: the wait for the retrace does not hold the loop to the frame";
        pc_.halt();
        return;
    }
    retraces_at_cycle_start_ = retraces;
    const std::optional<uint8_t> key = cursor_.next();
    if (!key) {
        sink_.on_script_end();
        pc_.halt();
        return;
    }
    ++cycle_;
    key_ = *key;
    pc_.kbc.put_byte(key_);
    in_cycle_ = true;
    key_read_ = false;
    preset_row_scan_.reset();
    writes_at_cycle_start_ = pc_.vga.preset_row_scan_writes();
    copies_at_cycle_start_ = pc_.vga.copy_starts();
}

void ScriptedRun::end_cycle()
{
    in_cycle_ = false;
    CycleReport report{};
    report.cycle = cycle_;
    report.key = key_;
    report.preset_row_scan = preset_row_scan_;
    report.preset_row_scan_writes = pc_.vga.preset_row_scan_writes() - writes_at_cycle_start_;
    report.copies = pc_.vga.copy_starts() - copies_at_cycle_start_;
    report.state = read_state_();
    report.top_hash = top_hash();
    sink_.on_cycle(report);
}

bool ScriptedRun::before_port_access(uint16_t port, bool is_write, uint8_t value)
{
    if (pc_.halted()) return false;
    if (!is_write && port == PORT_INPUT_STATUS_1) {
        if (!started_) {
            started_ = true;
            StartReport report{};
            report.mask = pc_.pic.mask();
            report.mode = pc_.bios.last_mode();
            report.cursor_start = pc_.vga.crtc(CRTC_CURSOR_START);
            report.state = read_state_();
            report.top_hash = top_hash();
            sink_.on_start(report);
            begin_cycle();
        } else if (key_read_) {
            // A program that wrote the mask as if to exit and then carried on polling is still
            // looping: its next cycle begins, and the script moves on.
            if (in_cycle_) end_cycle();
            begin_cycle();
        }
        return !pc_.halted();
    }
    if (!is_write && port == PORT_KBC_DATA && in_cycle_) {
        key_read_ = true;
    } else if (is_write && port == PORT_CRTC_INDEX) {
        crtc_index_ = value;
    } else if (is_write && port == PORT_CRTC_DATA && crtc_index_ == CRTC_PRESET_ROW_SCAN &&
               in_cycle_) {
        preset_row_scan_ = value;
    } else if (is_write && port == PORT_PIC1_MASK && in_cycle_ && key_read_) {
        end_cycle();  // the exit sequence has begun
    }
    return true;
}

}  // namespace rowscan
