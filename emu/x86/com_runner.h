// SPDX-License-Identifier: MIT
// Runs ROWSCAN.COM itself on the emulated PC: libx86emu executes the program's real-mode code,
// and every access it makes goes to the same devices the native viewer talks to. Port I/O goes
// to Pc::bus (never to the host's ports), B800:0000 to the VGA's text memory, INT 10h to the
// video BIOS, INT 21h to DOS. The rest of the first megabyte is plain memory holding the PSP and
// the program.
//
// The run ends when the program terminates, when whoever drives the machine halts it
// (Pc::halt(), as ScriptedRun does at the end of its script), or with an error: a CPU fault, an
// interrupt the machine does not provide, or a runaway program that goes a whole budget of work
// without making progress. Progress is a new byte at the keyboard controller's port, which is
// how the driver moves on (ScriptedRun puts one there at the start of each cycle), so a program
// either moves through its script or is stopped. Work is instructions, with each iteration of a
// repeated string instruction counted as one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emu/pc.h"
#include "emu/x86/com_program.h"
#include "viewer/view_state.h"

struct x86emu_s;

namespace emu::x86 {

class ComRunner {
public:
    // Where the program is loaded. Any segment does for a .COM; this one keeps it clear of the
    // (unused) interrupt vectors and BIOS data.
    static constexpr uint16_t PSP_SEGMENT = 0x1000;
    // A frame of ROWSCAN.COM is under 7,000 instructions, and its start-up, which scans the
    // sheet for its NUL at some five a byte, about 320,000 with the largest sheet. Six times
    // that leaves room, and stops a runaway within a tenth of a second.
    static constexpr uint64_t DEFAULT_CYCLE_BUDGET = 2'000'000;

    enum class Outcome { terminated, halted, ran_away, faulted };

    // The CPU the program finds. libx86emu runs 386 code (and more) whatever is chosen; the
    // runner makes PUSHF show FLAGS bits 12-15 as the chosen CPU keeps them in real mode, which
    // is how a program tells them apart, and on the two older ones refuses the first 386
    // instruction (a 32-bit prefix, FS or GS, or a 386 opcode after 0Fh) as invalid.
    enum class Cpu { i8086, i286, i386 };
    struct Result {
        Outcome outcome;
        std::optional<int> return_code;  // set when the program terminated
        std::string error;               // set for ran_away and faulted: one line
    };

    ComRunner(Pc& pc, const ComProgram& program);
    ~ComRunner();
    ComRunner(const ComRunner&) = delete;
    ComRunner& operator=(const ComRunner&) = delete;

    // Most work allowed from start-up, or from the last byte that arrived at port 60h, to the next.
    void set_cycle_budget(uint64_t work) { cycle_budget_ = work; }

    void set_cpu(Cpu cpu) { cpu_ = cpu; }

    // Runs the program from its first instruction. A runner runs its program once.
    Result run();

    // VIEW_STATE as it is in the program's memory now (during the run, or after it).
    ViewState view_state() const;
    // Instructions executed so far, and work done (the same, with string iterations counted).
    uint64_t instructions() const { return instructions_; }
    uint64_t work() const { return work_; }
    // One byte of the program's segment, as the program sees it.
    uint8_t program_byte(uint16_t offset) const;

private:
    static unsigned on_memio(x86emu_s* emu, uint32_t address, uint32_t* value, unsigned type);
    static int on_interrupt(x86emu_s* emu, uint8_t number, unsigned type);
    static int on_instruction(x86emu_s* emu);

    uint8_t read_byte(uint32_t address) const;
    void write_byte(uint32_t address, uint8_t value);
    uint8_t port_in(uint16_t port);
    void port_out(uint16_t port, uint8_t value);
    void handle_interrupt(uint8_t number, unsigned type);
    void note_progress();
    bool check_instruction();
    bool host_would_trap(uint8_t opcode, uint8_t next, bool operand32) const;
    bool model_cpu(uint32_t at, unsigned prefixes, bool has_386_prefix, uint8_t opcode);
    void write_dos_string();
    bool video_palette_call();
    bool character_generator_call();
    void note_text_layout();
    void charge(uint64_t work);
    void fail(Outcome outcome, std::string error);
    std::string where() const;

    Pc& pc_;
    ComProgram program_;
    std::vector<uint8_t> memory_;
    x86emu_s* emu_ = nullptr;
    bool ran_ = false;
    std::optional<Outcome> outcome_;
    std::string error_;
    uint64_t instructions_ = 0;
    uint64_t work_ = 0;
    uint64_t cycle_budget_ = DEFAULT_CYCLE_BUDGET;
    uint64_t since_progress_ = 0;
    uint64_t bytes_seen_ = 0;
    // The repeated string instruction under way: its count register before it ran.
    struct StringRun {
        uint32_t count;
        bool count_is_ecx;
    };
    std::optional<StringRun> string_run_;
    Cpu cpu_ = Cpu::i386;
    uint16_t flags_12_15_ = 0;   // IOPL and NT as the 386 holds them; libx86emu keeps none
    bool pushed_flags_ = false;  // the last instruction was PUSHF: its word is the model's to fix
};

}  // namespace emu::x86
