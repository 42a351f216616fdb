// SPDX-License-Identifier: MIT
#include "emu/vga.h"

#include "emu/bus.h"
#include "machine/ports.h"

namespace emu {

namespace vga_timing {

int64_t dots_at(Nanoseconds t_ns)
{
    return static_cast<int64_t>(static_cast<__int128>(t_ns) * DOT_CLOCK_HZ / 1'000'000'000);
}

Nanoseconds time_of_dot(int64_t dot)
{
    const __int128 scaled = static_cast<__int128>(dot) * 1'000'000'000;
    return static_cast<Nanoseconds>((scaled + DOT_CLOCK_HZ - 1) / DOT_CLOCK_HZ);
}

Nanoseconds next_frame_start_after(Nanoseconds t_ns)
{
    const int64_t dot = dots_at(t_ns);
    return time_of_dot(dot - dot % DOTS_PER_FRAME + DOTS_PER_FRAME);
}

}  // namespace vga_timing

using namespace vga_timing;

namespace {

// The register set the BIOS loads for mode 03h (720x400, 9-dot characters, 16 scanlines a row).
constexpr std::array<uint8_t, Vga::CRTC_REGISTERS> MODE_03_CRTC = {
    0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F,  // 00-07 horizontal/vertical timing, overflow
    0x00, 0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00,  // 08 preset row scan, 09 max scan line,
                                                     // 0A-0B cursor 13-14, 0C-0F start/cursor 0
    0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3,  // 10-17 retrace, display end, offset, ...
    0xFF,                                            // 18 line compare
};

// The attribute controller as the BIOS loads it for mode 03h: the EGA palette (colour 6 brown,
// 8-15 the bright set), then Mode Control 0Ch, overscan 0, colour planes 0Fh, panning 08h, 0.
constexpr std::array<uint8_t, ATTRIBUTE_REGISTERS> MODE_03_ATTRIBUTES = {
    0x00,
    0x01,
    0x02,
    0x03,
    0x04,
    0x05,
    0x14,
    0x07,
    0x38,
    0x39,
    0x3A,
    0x3B,
    0x3C,
    0x3D,
    0x3E,
    0x3F,
    MODE_03_MODE_CONTROL,
    0x00,
    0x0F,
    0x08,
    0x00,
};

constexpr uint8_t CRTC_PROTECT_BIT = 0x80;  // in 11h: registers 00h-07h read-only...
constexpr uint8_t CRTC_OVERFLOW = 0x07;
constexpr uint8_t OVERFLOW_LINE_COMPARE_BIT = 0x10;  // ...except bit 4 of 07h

constexpr int64_t RETRACE_START_DOT = RETRACE_START_LINE * DOTS_PER_LINE;
constexpr int64_t RETRACE_END_DOT = RETRACE_END_LINE * DOTS_PER_LINE;

}  // namespace

Vga::Vga(Clock& clock) : clock_(clock), attribute_(MODE_03_ATTRIBUTES) {}

void Vga::attach(Bus& bus)
{
    bus.map_port(
        PORT_CRTC_INDEX, [this] { return read_crtc_index(); },
        [this](uint8_t v) { write_crtc_index(v); });
    bus.map_port(
        PORT_CRTC_DATA, [this] { return read_crtc_data(); },
        [this](uint8_t v) { write_crtc_data(v); });
    // Writes to 3DAh go to the feature control register, which does nothing on a VGA.
    bus.map_port(
        PORT_INPUT_STATUS_1, [this] { return read_input_status(); }, nullptr);
    // 3C0h reads back the index; 3C1h is read-only.
    bus.map_port(
        PORT_ATTRIBUTE_INDEX_DATA, [this] { return attribute_index_; },
        [this](uint8_t v) { write_attribute_port(v); });
    bus.map_port(
        PORT_ATTRIBUTE_DATA_READ, [this] { return read_attribute_data(); }, nullptr);
}

void Vga::load_mode_03()
{
    latch_up_to(clock_.now_ns());
    crtc_ = MODE_03_CRTC;
    attribute_ = MODE_03_ATTRIBUTES;  // blink on again
    attribute_index_ = ATTRIBUTE_PALETTE_SOURCE_BIT;
    attribute_data_next_ = false;
    ++text_memory_generation_;
    for (size_t i = 0; i < TEXT_MEMORY_BYTES; i += 2) {
        text_memory_[i] = 0x20;
        text_memory_[i + 1] = 0x07;
    }
}

uint64_t Vga::retrace_ends_by(Nanoseconds t_ns)
{
    const int64_t dot = dots_at(t_ns);
    return dot < RETRACE_END_DOT
               ? 0
               : static_cast<uint64_t>((dot - RETRACE_END_DOT) / DOTS_PER_FRAME) + 1;
}

bool Vga::in_retrace(Nanoseconds t_ns)
{
    const int64_t pos = dots_at(t_ns) % DOTS_PER_FRAME;
    return pos >= RETRACE_START_DOT && pos < RETRACE_END_DOT;
}

uint8_t Vga::status_at(Nanoseconds t_ns)
{
    const int64_t pos = dots_at(t_ns) % DOTS_PER_FRAME;
    const int64_t line = pos / DOTS_PER_LINE;
    const bool blank = line >= DISPLAY_LINES || pos % DOTS_PER_LINE >= DISPLAY_DOTS_PER_LINE;
    uint8_t status = 0;
    if (blank) status |= STATUS_DISPLAY_BLANK;
    if (in_retrace(t_ns)) status |= STATUS_VERTICAL_RETRACE;
    return status;
}

Nanoseconds Vga::next_retrace_edge_after(Nanoseconds t_ns) const
{
    const int64_t dot = dots_at(t_ns);
    const int64_t frame_start = dot - dot % DOTS_PER_FRAME;
    const int64_t pos = dot - frame_start;
    int64_t edge;
    if (pos < RETRACE_START_DOT) {
        edge = frame_start + RETRACE_START_DOT;
    } else if (pos < RETRACE_END_DOT) {
        edge = frame_start + RETRACE_END_DOT;
    } else {
        edge = frame_start + DOTS_PER_FRAME + RETRACE_START_DOT;
    }
    return time_of_dot(edge);
}

Nanoseconds Vga::next_retrace_start_after(Nanoseconds t_ns) const
{
    const int64_t dot = dots_at(t_ns);
    const int64_t frame_start = dot - dot % DOTS_PER_FRAME;
    const int64_t start = dot - frame_start < RETRACE_START_DOT
                              ? frame_start + RETRACE_START_DOT
                              : frame_start + DOTS_PER_FRAME + RETRACE_START_DOT;
    return time_of_dot(start);
}

uint8_t Vga::read_input_status()
{
    // A polling loop on this port only ever waits for the retrace bit to change. Rather than
    // answer millions of polls, the VGA lets time run on to the next retrace edge whenever the
    // bit has not changed since the last poll: on virtual time a frame costs two polls, and on
    // real time the wait sleeps instead of spinning. A poll that comes after an edge the caller
    // has not yet seen (a late caller, or an oversleep) is answered at once, as the hardware would.
    //
    // On exact time the VGA does none of that: each poll is answered with the status of its own
    // moment, and what moves time is the bus, a microsecond an access. A wait that is missing one
    // of its two loops then runs as it would on the hardware.
    Nanoseconds t = clock_.now_ns();
    bool retrace = in_retrace(t);
    if (!exact_time_ && retrace == last_reported_retrace_) {
        t = next_retrace_edge_after(t);
        clock_.wait_until(t);
        retrace = in_retrace(t);
    }
    attribute_data_next_ = false;  // the read resets the attribute controller's flip-flop
    const bool retrace_began = retrace && !last_reported_retrace_;
    last_reported_retrace_ = retrace;
    if (retrace_began && listener_) listener_->on_retrace_start(*this);
    return status_at(t);
}

void Vga::write_attribute_port(uint8_t value)
{
    if (attribute_data_next_) {
        write_attribute_register(attribute_index_ & ATTRIBUTE_INDEX_MASK, value);
    } else {
        attribute_index_ = value;
    }
    attribute_data_next_ = !attribute_data_next_;
}

uint8_t Vga::read_attribute_data() const
{
    return attribute_register(attribute_index_ & ATTRIBUTE_INDEX_MASK);
}

void Vga::write_attribute_register(uint8_t index, uint8_t value)
{
    if (index < ATTRIBUTE_REGISTERS) attribute_[index] = value;
}

uint8_t Vga::read_crtc_data() const { return crtc(crtc_index_); }

void Vga::write_crtc_data(uint8_t value)
{
    const uint8_t index = crtc_index_;
    if (index >= CRTC_REGISTERS) return;
    latch_up_to(clock_.now_ns());
    if (index <= CRTC_OVERFLOW && (crtc_[CRTC_VERTICAL_RETRACE_END] & CRTC_PROTECT_BIT)) {
        if (index == CRTC_OVERFLOW) {
            crtc_[index] = static_cast<uint8_t>((crtc_[index] & ~OVERFLOW_LINE_COMPARE_BIT) |
                                                (value & OVERFLOW_LINE_COMPARE_BIT));
        }
        return;
    }
    crtc_[index] = value;
    if (index == CRTC_PRESET_ROW_SCAN) {
        ++preset_row_scan_writes_;
        last_preset_row_scan_write_ = value;
    }
}

void Vga::latch_up_to(Nanoseconds t_ns)
{
    // Registers only change through writes, and every write latches first, so the value in the
    // register now is the value it had at the most recent frame start.
    const uint64_t frame = static_cast<uint64_t>(dots_at(t_ns) / DOTS_PER_FRAME);
    if (frame > latch_frame_) {
        latch_frame_ = frame;
        latched_preset_row_scan_ = crtc_[CRTC_PRESET_ROW_SCAN];
    }
}

uint8_t Vga::latched_preset_row_scan()
{
    latch_up_to(clock_.now_ns());
    return latched_preset_row_scan_;
}

uint64_t Vga::frame_number() const
{
    return static_cast<uint64_t>(dots_at(clock_.now_ns()) / DOTS_PER_FRAME);
}

void Vga::write_memory(uint32_t offset, uint8_t value)
{
    if (offset >= TEXT_MEMORY_BYTES) return;
    if (offset == 0) ++copy_starts_;
    ++text_memory_generation_;
    text_memory_[offset] = value;
}

uint8_t Vga::read_memory(uint32_t offset) const
{
    return offset < TEXT_MEMORY_BYTES ? text_memory_[offset] : Bus::OPEN_BUS;
}

void Vga::store_cells(uint16_t first_cell, const uint8_t* chars, uint16_t count, uint8_t attribute)
{
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = 2 * (static_cast<uint32_t>(first_cell) + i);
        write_memory(offset, chars[i]);
        write_memory(offset + 1, attribute);
    }
}

void Vga::store_colour_cells(uint16_t first_cell, const uint8_t* chars, const uint8_t* attributes,
                             uint16_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = 2 * (static_cast<uint32_t>(first_cell) + i);
        write_memory(offset, chars[i]);
        write_memory(offset + 1, attributes[i]);
    }
}

void Vga::fill_cells(uint16_t first_cell, uint8_t character, uint16_t count, uint8_t attribute)
{
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = 2 * (static_cast<uint32_t>(first_cell) + i);
        write_memory(offset, character);
        write_memory(offset + 1, attribute);
    }
}

}  // namespace emu
