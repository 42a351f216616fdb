// SPDX-License-Identifier: MIT
#include "host/harness/key_player.h"

#include "machine/ports.h"

namespace rowscan {

KeyPlayer::KeyPlayer(emu::Pc& pc, KeyScript script, std::function<void()> at_end)
    : pc_(pc), script_(std::move(script)), cursor_(script_), at_end_(std::move(at_end))
{
    pc_.bus.set_observer(this);
}

KeyPlayer::~KeyPlayer() { pc_.bus.set_observer(nullptr); }

bool KeyPlayer::before_port_access(uint16_t port, bool is_write, uint8_t /*value*/)
{
    if (is_write) return true;
    if (port == PORT_KBC_DATA) {
        if (started_) {
            key_read_ = true;
            ++keys_read_;
        }
    } else if (port == PORT_INPUT_STATUS_1 && (!started_ || key_read_)) {
        started_ = true;
        key_read_ = false;
        if (ended_) return true;
        if (const std::optional<uint8_t> key = cursor_.next()) {
            pc_.kbc.put_byte(*key);
        } else {
            ended_ = true;
            if (at_end_) at_end_();
        }
    }
    return true;
}

}  // namespace rowscan
