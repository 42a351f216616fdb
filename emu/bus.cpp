// SPDX-License-Identifier: MIT
#include "emu/bus.h"

#include <utility>

namespace emu {

void Bus::map_port(uint16_t port, Reader reader, Writer writer)
{
    mappings_.push_back({port, std::move(reader), std::move(writer)});
}

const Bus::Mapping* Bus::find(uint16_t port) const
{
    // The first mapping of a port wins; a later one for the same port is never reached.
    for (const Mapping& m : mappings_) {
        if (m.port == port) return &m;
    }
    return nullptr;
}

uint8_t Bus::in(uint16_t port)
{
    // A suppressed read reaches no device, takes no time and brings no after_port_read call.
    if (observer_ && !observer_->before_port_access(port, false, 0)) return OPEN_BUS;
    const Mapping* m = find(port);
    const uint8_t value = (m && m->reader) ? m->reader() : OPEN_BUS;
    if (observer_) observer_->after_port_read(port, value);
    take_access_time();
    return value;
}

void Bus::out(uint16_t port, uint8_t value)
{
    if (observer_ && !observer_->before_port_access(port, true, value)) return;
    const Mapping* m = find(port);
    // A write with no handler is dropped, yet still takes its access time.
    if (m && m->writer) m->writer(value);
    take_access_time();
}

}  // namespace emu
