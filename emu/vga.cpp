// SPDX-License-Identifier: MIT
#include "emu/vga.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "emu/bus.h"
#include "emu/rom_fonts.h"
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
    0x9C, 0x8E, 0x8F, MODE_03_OFFSET, 0x1F, 0x96, 0xB9,
    0xA3,  // 10-17 retrace, display end, offset, ...
    0xFF,  // 18 line compare
};

// The attribute controller as the BIOS loads it for mode 03h: the palette registers, then Mode
// Control 0Ch, overscan 0, colour planes 0Fh, panning 08h (none at 9 dots), colour select 0.
constexpr std::array<uint8_t, ATTRIBUTE_REGISTERS> make_mode_03_attributes()
{
    std::array<uint8_t, ATTRIBUTE_REGISTERS> registers{};
    for (int i = 0; i < ATTRIBUTE_PALETTE_REGISTERS; ++i) registers[i] = MODE_03_PALETTE[i];
    registers[ATTRIBUTE_MODE_CONTROL] = MODE_03_MODE_CONTROL;
    registers[ATTRIBUTE_OVERSCAN] = 0x00;
    registers[ATTRIBUTE_COLOUR_PLANE_ENABLE] = 0x0F;
    registers[ATTRIBUTE_HORIZONTAL_PANNING] = MODE_03_PEL_PANNING;
    registers[ATTRIBUTE_COLOUR_SELECT] = 0x00;
    return registers;
}
constexpr std::array<uint8_t, ATTRIBUTE_REGISTERS> MODE_03_ATTRIBUTES = make_mode_03_attributes();

constexpr uint8_t CRTC_PROTECT_BIT = 0x80;  // in 11h: registers 00h-07h read-only...
constexpr uint8_t CRTC_OVERFLOW = 0x07;
constexpr uint8_t OVERFLOW_LINE_COMPARE_BIT = 0x10;  // ...except bit 4 of 07h

// The DAC as the mode set loads it.
constexpr std::array<uint8_t, 3 * DAC_ENTRIES> make_mode_03_dac()
{
    std::array<uint8_t, 3 * DAC_ENTRIES> dac{};
    for (int entry = 0; entry < DAC_ENTRIES; ++entry)
        for (int gun = 0; gun < 3; ++gun) dac[3 * entry + gun] = mode_03_dac(entry, gun);
    return dac;
}
constexpr std::array<uint8_t, 3 * DAC_ENTRIES> MODE_03_DAC = make_mode_03_dac();

constexpr uint32_t MAP_A0000 = 0x00000, MAP_B0000 = 0x10000, MAP_B8000 = 0x18000;
constexpr uint32_t MAP_64K = 0x10000, MAP_32K = 0x8000;

// Each look a program makes gets a number no other has had in this process.
std::atomic<uint64_t> last_look_id{0};

constexpr int64_t RETRACE_START_DOT = RETRACE_START_LINE * DOTS_PER_LINE;
constexpr int64_t RETRACE_END_DOT = RETRACE_END_LINE * DOTS_PER_LINE;

}  // namespace

Vga::Vga(Clock& clock)
    : clock_(clock),
      attribute_(MODE_03_ATTRIBUTES),
      other_plane_bytes_(2 * PLANE_BYTES),
      font_plane_(PLANE_BYTES),
      plane_3_(PLANE_BYTES)
{
    load_mode_03_look();
}

void Vga::load_mode_03_look()
{
    std::copy(std::begin(MODE_03_SEQUENCER), std::end(MODE_03_SEQUENCER), sequencer_.begin());
    std::copy(std::begin(MODE_03_GRAPHICS), std::end(MODE_03_GRAPHICS), graphics_.begin());
    sequencer_index_ = graphics_index_ = 0;
    dac_ = MODE_03_DAC;
    pixel_mask_ = MODE_03_PIXEL_MASK;
    dac_write_index_ = dac_read_index_ = dac_component_ = 0;
    dac_state_ = DAC_STATE_WRITING;
    // The BIOS clears plane 2 and loads its 8x16 font into table 0.
    std::fill(font_plane_.begin(), font_plane_.end(), 0);
    load_font(0, 0, 256, 16, &ROM_FONT_8X16[0][0]);
    look_generation_ = 0;
    look_id_ = 0;  // the next look is a new one, whatever its count of writes
}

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
    bus.map_port(
        PORT_SEQUENCER_INDEX, [this] { return sequencer_index_; },
        [this](uint8_t v) { sequencer_index_ = v; });
    bus.map_port(
        PORT_SEQUENCER_DATA, [this] { return sequencer(sequencer_index_); },
        [this](uint8_t v) { write_sequencer_data(v); });
    bus.map_port(
        PORT_GRAPHICS_INDEX, [this] { return graphics_index_; },
        [this](uint8_t v) { graphics_index_ = v; });
    bus.map_port(
        PORT_GRAPHICS_DATA, [this] { return graphics(graphics_index_); },
        [this](uint8_t v) { write_graphics_data(v); });
    bus.map_port(
        PORT_DAC_PIXEL_MASK, [this] { return pixel_mask_; },
        [this](uint8_t v) {
            pixel_mask_ = v;
            look_changed();
        });
    bus.map_port(
        PORT_DAC_READ_INDEX, [this] { return dac_state_; },
        [this](uint8_t v) { write_dac_read_index(v); });
    bus.map_port(
        PORT_DAC_WRITE_INDEX, [this] { return dac_write_index_; },
        [this](uint8_t v) { write_dac_write_index(v); });
    bus.map_port(
        PORT_DAC_DATA, [this] { return read_dac_data(); },
        [this](uint8_t v) { write_dac_data(v); });
}

void Vga::write_sequencer_data(uint8_t value) { write_sequencer_register(sequencer_index_, value); }

void Vga::write_sequencer_register(uint8_t index, uint8_t value)
{
    if (index >= SEQUENCER_REGISTERS) return;
    sequencer_[index] = value;
    if (index == SEQUENCER_CLOCKING_MODE || index == SEQUENCER_CHARACTER_MAP) look_changed();
}

void Vga::write_crtc_register(uint8_t index, uint8_t value)
{
    const uint8_t program_index = crtc_index_;
    crtc_index_ = index;
    write_crtc_data(value);
    crtc_index_ = program_index;
}

void Vga::write_graphics_data(uint8_t value)
{
    if (graphics_index_ < GRAPHICS_REGISTERS) graphics_[graphics_index_] = value;
}

void Vga::write_dac_write_index(uint8_t index)
{
    dac_write_index_ = index;
    dac_component_ = 0;
    dac_state_ = DAC_STATE_WRITING;
}

void Vga::write_dac_read_index(uint8_t index)
{
    dac_read_index_ = index;
    dac_write_index_ = static_cast<uint8_t>(index + 1);  // as DOSBox and the VGA leave it
    dac_component_ = 0;
    dac_state_ = DAC_STATE_READING;
}

void Vga::write_dac_data(uint8_t value)
{
    // The DAC takes an entry whole, once its blue has come.
    dac_pending_[dac_component_] = value & DAC_VALUE_MASK;
    if (++dac_component_ < 3) return;
    dac_component_ = 0;
    set_dac_entry(dac_write_index_, dac_pending_[0], dac_pending_[1], dac_pending_[2]);
    ++dac_write_index_;
}

uint8_t Vga::read_dac_data()
{
    const uint8_t value = dac_[3 * dac_read_index_ + dac_component_];
    if (++dac_component_ == 3) {
        dac_component_ = 0;
        ++dac_read_index_;
    }
    return value;
}

void Vga::set_dac_entry(uint8_t entry, uint8_t red, uint8_t green, uint8_t blue)
{
    dac_[3 * entry] = red & DAC_VALUE_MASK;
    dac_[3 * entry + 1] = green & DAC_VALUE_MASK;
    dac_[3 * entry + 2] = blue & DAC_VALUE_MASK;
    look_changed();
}

void Vga::load_font(uint8_t table, uint16_t first, uint16_t count, uint8_t height,
                    const uint8_t* rows)
{
    const uint32_t base = font_table_offset(table % FONT_TABLES);
    for (uint32_t i = 0; i < count && first + i < 256; ++i) {
        uint8_t* glyph = &font_plane_[base + (first + i) * FONT_GLYPH_BYTES];
        const uint32_t kept = std::min<uint32_t>(height, FONT_GLYPH_BYTES);
        std::memcpy(glyph, rows + i * height, kept);
        std::memset(glyph + kept, 0, FONT_GLYPH_BYTES - kept);
    }
    look_changed();
}

uint64_t Vga::look_id()
{
    if (look_generation_ == 0) return 0;
    if (look_id_ == 0 || look_id_generation_ != look_generation_) {
        look_id_ = ++last_look_id;
        look_id_generation_ = look_generation_;
    }
    return look_id_;
}

bool Vga::decode(uint32_t address, uint32_t* offset) const
{
    switch ((graphics_[GRAPHICS_MISC] >> GRAPHICS_MISC_MAP_SHIFT) & GRAPHICS_MISC_MAP_MASK) {
    case 0: *offset = address & (PLANE_BYTES - 1); return address < 2 * MAP_64K;
    case 1: *offset = address - MAP_A0000; return address - MAP_A0000 < MAP_64K;
    case 2: *offset = address - MAP_B0000; return address - MAP_B0000 < MAP_32K;
    default: *offset = address - MAP_B8000; return address - MAP_B8000 < MAP_32K;
    }
}

void Vga::write_plane(int plane, uint32_t address, uint8_t value)
{
    if (plane < 2 && address % 2 == 0 && address < TEXT_MEMORY_BYTES) {
        write_memory(address + static_cast<uint32_t>(plane), value);
    } else if (plane < 2) {
        other_plane_bytes_[static_cast<size_t>(plane) * PLANE_BYTES + address] = value;
    } else if (plane == FONT_PLANE) {
        font_plane_[address] = value;
        look_changed();
    } else {
        plane_3_[address] = value;
    }
}

uint8_t Vga::read_plane(int plane, uint32_t address) const
{
    if (plane < 2 && address % 2 == 0 && address < TEXT_MEMORY_BYTES)
        return text_memory_[address + static_cast<uint32_t>(plane)];
    if (plane < 2) return other_plane_bytes_[static_cast<size_t>(plane) * PLANE_BYTES + address];
    return plane == FONT_PLANE ? font_plane_[address] : plane_3_[address];
}

void Vga::cpu_write(uint32_t address, uint8_t value)
{
    uint32_t offset = 0;
    if (!decode(address, &offset)) return;
    uint8_t planes = sequencer_[SEQUENCER_MAP_MASK] & 0x0F;
    uint32_t plane_address = offset;
    if (!(sequencer_[SEQUENCER_MEMORY_MODE] & MEMORY_MODE_SEQUENTIAL_BIT)) {
        // Odd/even: the address's bit 0 picks planes 0 and 2 or 1 and 3.
        planes &= (offset & 1) ? 0x0A : 0x05;
        plane_address = offset & ~1u;
    }
    for (int plane = 0; plane < 4; ++plane) {
        if (planes & (1 << plane)) write_plane(plane, plane_address, value);
    }
}

uint8_t Vga::cpu_read(uint32_t address) const
{
    uint32_t offset = 0;
    if (!decode(address, &offset)) return Bus::OPEN_BUS;
    const uint8_t read_map = graphics_[GRAPHICS_READ_MAP] & 3;
    if (graphics_[GRAPHICS_MODE] & GRAPHICS_MODE_ODD_EVEN_BIT)
        return read_plane((read_map & 2) | static_cast<int>(offset & 1), offset & ~1u);
    return read_plane(read_map, offset);
}

void Vga::load_mode_03()
{
    latch_up_to(clock_.now_ns());
    crtc_ = MODE_03_CRTC;
    attribute_ = MODE_03_ATTRIBUTES;  // blink on again
    // The mode set reprograms the CRTC with the display off: the frame it shows starts at 0.
    retrace_latched_ = frame_latched_ = DisplayStart{};
    latched_pel_panning_ = MODE_03_PEL_PANNING;
    attribute_index_ = ATTRIBUTE_PALETTE_SOURCE_BIT;
    attribute_data_next_ = false;
    load_mode_03_look();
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
    if (index >= ATTRIBUTE_REGISTERS) return;
    if (index == ATTRIBUTE_HORIZONTAL_PANNING) latch_up_to(clock_.now_ns());
    const uint8_t old = attribute_[index];
    attribute_[index] = value;
    // Blink and the pel panning are the frame's own (TextScreen), and the overscan is not
    // drawn: an iCE sheet's blink off keeps the mode set's look.
    constexpr uint8_t DRAWN_MODE_BITS = MODE_CONTROL_LINE_GRAPHICS_BIT | MODE_CONTROL_P54S_BIT;
    if (index == ATTRIBUTE_MODE_CONTROL) {
        if ((old ^ value) & DRAWN_MODE_BITS) look_changed();
    } else if (index < ATTRIBUTE_PALETTE_REGISTERS || index == ATTRIBUTE_COLOUR_PLANE_ENABLE ||
               index == ATTRIBUTE_COLOUR_SELECT) {
        look_changed();
    }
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
    if (index == CRTC_MAX_SCAN_LINE) look_changed();
    if (index == CRTC_PRESET_ROW_SCAN) {
        ++preset_row_scan_writes_;
        last_preset_row_scan_write_ = value;
    }
}

Vga::DisplayStart Vga::display_start_registers() const
{
    DisplayStart start;
    start.address =
        static_cast<uint16_t>(crtc_[CRTC_START_ADDRESS_HIGH] << 8 | crtc_[CRTC_START_ADDRESS_LOW]);
    start.byte_panning =
        static_cast<uint8_t>(crtc_[CRTC_PRESET_ROW_SCAN] >> BYTE_PANNING_SHIFT & BYTE_PANNING_MASK);
    return start;
}

void Vga::latch_up_to(Nanoseconds t_ns)
{
    // Registers only change through writes, and every write latches first, so a latch that came
    // after the last write took the value the register holds now. The start address and byte
    // panning go through two latches: the CRTC takes them at retrace start, and the frame after
    // that retrace shows them. The preset row scan and the pel panning are taken at frame start.
    const int64_t dot = dots_at(t_ns);
    const uint64_t frame = static_cast<uint64_t>(dot / DOTS_PER_FRAME);
    const uint64_t retraces =
        dot < RETRACE_START_DOT
            ? 0
            : static_cast<uint64_t>((dot - RETRACE_START_DOT) / DOTS_PER_FRAME) + 1;
    if (frame > latch_frame_) {
        // Frame f shows what the retrace of frame f - 1 latched, the f-th retrace: if that one
        // was seen by the last call, before this frame began, it latched an older value.
        frame_latched_ = retraces_seen_ >= frame ? retrace_latched_ : display_start_registers();
        latch_frame_ = frame;
        latched_preset_row_scan_ = crtc_[CRTC_PRESET_ROW_SCAN];
        latched_pel_panning_ = attribute_[ATTRIBUTE_HORIZONTAL_PANNING];
    }
    if (retraces > retraces_seen_) {
        retraces_seen_ = retraces;
        retrace_latched_ = display_start_registers();
    }
}

uint8_t Vga::latched_preset_row_scan()
{
    latch_up_to(clock_.now_ns());
    return latched_preset_row_scan_;
}

uint16_t Vga::latched_start_address()
{
    latch_up_to(clock_.now_ns());
    return frame_latched_.address;
}

uint8_t Vga::latched_byte_panning()
{
    latch_up_to(clock_.now_ns());
    return frame_latched_.byte_panning;
}

uint8_t Vga::latched_pel_panning()
{
    latch_up_to(clock_.now_ns());
    return latched_pel_panning_;
}

uint16_t Vga::next_frame_start_address()
{
    latch_up_to(clock_.now_ns());
    return retraces_seen_ > latch_frame_ ? retrace_latched_.address
                                         : display_start_registers().address;
}

uint8_t Vga::next_frame_byte_panning()
{
    latch_up_to(clock_.now_ns());
    return retraces_seen_ > latch_frame_ ? retrace_latched_.byte_panning
                                         : display_start_registers().byte_panning;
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
