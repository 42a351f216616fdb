// SPDX-License-Identifier: MIT
// The 8042 keyboard controller's data port, 60h, polled with IRQ 1 masked. The port holds one
// byte. Reading it empties the output buffer but leaves the byte, so a second read returns the
// same byte. The next byte from the keyboard moves in only after the last one was read, and a
// short transfer time later.
#pragma once

#include <cstdint>

#include "emu/clock.h"

namespace emu {

class Bus;
class Keyboard;

class Kbc {
public:
    static constexpr Nanoseconds TRANSFER_NS = 300'000;  // dosbox-staging's delay after a read

    explicit Kbc(Clock& clock) : clock_(clock) {}
    void attach(Bus& bus);
    void connect(Keyboard* keyboard) { keyboard_ = keyboard; }

    uint8_t read_data();
    uint8_t read_status();
    // The byte arrives at the port at once, as if the keyboard had just sent it (key scripts).
    void put_byte(uint8_t byte);
    uint8_t data() const { return data_; }
    bool output_buffer_full() const { return output_full_; }
    // Bytes that have arrived at the port so far, from the keyboard or put there: the measure of
    // a driven program's progress (ScriptedRun puts one a cycle).
    uint64_t bytes_arrived() const { return bytes_arrived_; }

private:
    void take_from_keyboard(Nanoseconds t_ns);

    Clock& clock_;
    Keyboard* keyboard_ = nullptr;
    uint8_t data_ =
        0x9C;  // the Enter key's break code, left from typing the command that started us
    bool output_full_ = false;
    Nanoseconds ready_ns_ = 0;
    uint64_t bytes_arrived_ = 0;
};

}  // namespace emu
