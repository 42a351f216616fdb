// SPDX-License-Identifier: MIT
#include "emu/pc.h"

#include <stdexcept>

namespace emu {

namespace {
// Null between runs; run_native lets one machine at a time hold it, across the whole process.
Pc* running_pc = nullptr;
}  // namespace

Pc::Pc(Clock& clock_in)
    : clock(clock_in), vga(clock_in), kbc(clock_in), keyboard(clock_in), bios(vga)
{
    vga.attach(bus);
    kbc.attach(bus);
    pic.attach(bus);
    kbc.connect(&keyboard);
    vga.load_mode_03();  // what the BIOS left at boot
}

void Pc::set_timing(Timing timing)
{
    timing_ = timing;
    const bool exact = timing == Timing::exact;
    bus.set_access_time(exact ? &clock : nullptr, exact ? Bus::ISA_ACCESS_NS : 0);
    vga.set_exact_time(exact);
}

Pc& Pc::current()
{
    if (!running_pc) throw std::logic_error("no emulated PC is running a native program");
    return *running_pc;
}

bool Pc::native_program_running() { return running_pc != nullptr; }

std::optional<int> Pc::run_native(void (*entry)())
{
    // Tested before the guard below exists, so a refused nested call leaves the outer run's
    // pointer in place.
    if (running_pc) throw std::logic_error("a native program is already running on a machine");
    // Clears the pointer however the run ends, even by an exception other than Halted, so that the
    // next run is not refused.
    struct Running {
        ~Running() { running_pc = nullptr; }
    } running;
    running_pc = this;
    dos.reset();
    halted_ = false;
    try {
        entry();
    } catch (const Halted&) {
    }
    return dos.exit_code();
}

}  // namespace emu
