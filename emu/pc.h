// SPDX-License-Identifier: MIT
// The emulated PC: one object holding every device a program touches, wired to one port bus and
// one clock. It knows no program: a run enters one compiled into this process (emu/native/ binds
// the machine primitives to the running Pc) or a .COM under libx86emu (emu/x86/), and ends when
// the program terminates or whoever started it halts the machine; either way control comes back
// to the caller, so one process can run many programs, one after another.
#pragma once

#include <cstdint>
#include <optional>

#include "emu/bios.h"
#include "emu/bus.h"
#include "emu/clock.h"
#include "emu/dos.h"
#include "emu/kbc.h"
#include "emu/keyboard.h"
#include "emu/pic.h"
#include "emu/vga.h"

namespace emu {

// How time moves on the emulated PC. Fast: the VGA lets time run on to the next retrace edge
// whenever a poll of Input Status #1 would find the same retrace bit as the last one (a frame
// costs two polls), and nothing else takes time. Exact: every port access takes an ISA bus
// cycle and the VGA answers each poll with the status of its moment, as the hardware does; a
// frame of waiting then costs some 13,000 polls.
enum class Timing { fast, exact };

class Pc {
public:
    explicit Pc(Clock& clock);
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    Clock& clock;
    Bus bus;
    Vga vga;
    Kbc kbc;
    Keyboard keyboard;
    Pic pic;
    Bios bios;
    Dos dos;

    void set_timing(Timing timing);
    Timing timing() const { return timing_; }

    // Stops the running program at its next access to the machine.
    void halt() { halted_ = true; }
    bool halted() const { return halted_; }

    // Runs a program compiled into this process from its entry point, the way DOS starts one:
    // DOS's state fresh, the machine not halted. Returns the process's return code, or nothing if
    // the machine was halted first. The caller loads the program's own state beforehand.
    std::optional<int> run_native(void (*entry)());

    // Thrown by the native primitives to unwind the program when the machine halts.
    struct Halted {};
    // The machine the native primitives talk to; set while run_native runs.
    static Pc& current();
    static bool native_program_running();
    void throw_if_halted() const
    {
        if (halted_) throw Halted{};
    }

private:
    bool halted_ = false;
    Timing timing_ = Timing::fast;
};

}  // namespace emu
