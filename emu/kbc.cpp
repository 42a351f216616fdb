// SPDX-License-Identifier: MIT
#include "emu/kbc.h"

#include <algorithm>

#include "emu/bus.h"
#include "emu/keyboard.h"
#include "machine/ports.h"

namespace emu {

void Kbc::attach(Bus& bus)
{
    // Writes to 60h would be commands to the keyboard; the viewer sends none.
    bus.map_port(
        PORT_KBC_DATA, [this] { return read_data(); }, nullptr);
    // Writes to 64h would be controller commands; none is modelled.
    bus.map_port(
        PORT_KBC_STATUS, [this] { return read_status(); }, nullptr);
}

void Kbc::take_from_keyboard(Nanoseconds t_ns)
{
    if (output_full_ || !keyboard_ || t_ns < ready_ns_) return;
    if (auto byte = keyboard_->byte_ready(t_ns)) {
        data_ = *byte;
        output_full_ = true;
        ++bytes_arrived_;
        keyboard_->take_byte();
    }
}

uint8_t Kbc::read_data()
{
    const Nanoseconds now = clock_.now_ns();
    take_from_keyboard(now);
    if (output_full_) {
        output_full_ = false;
        ready_ns_ = now + TRANSFER_NS;
    }
    return data_;
}

uint8_t Kbc::read_status()
{
    take_from_keyboard(clock_.now_ns());
    return KBC_STATUS_SYSTEM_FLAG | KBC_STATUS_NOT_INHIBITED |
           (output_full_ ? KBC_STATUS_OUTPUT_FULL : 0);
}

void Kbc::put_byte(uint8_t byte)
{
    data_ = byte;
    output_full_ = true;
    ++bytes_arrived_;
}

}  // namespace emu
