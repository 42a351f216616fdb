// SPDX-License-Identifier: MIT
// The VGA in mode 03h: CRT controller registers (index 3D4h, data 3D5h), Input Status #1 (3DAh)
// driven by the mode's frame timing, the attribute controller's registers (3C0h, 3C1h) and the
// 32 KiB of colour text memory at B800h.
//
// Timing: 28.322 MHz dot clock, 900 dots a line, 449 lines a frame (70.0866 Hz). Lines 0-399 are
// displayed; vertical retrace runs from line 412 to line 414. The preset row scan register is
// loaded into the row counter at frame start, so a value written after a retrace shows from the
// very next frame; the VGA keeps that latched value for the frame it is drawing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "emu/clock.h"
#include "machine/ports.h"

namespace emu {

class Bus;
class Vga;

class RetraceListener {
public:
    virtual ~RetraceListener() = default;
    // A frame's 400 displayed lines are complete: the moment to present its picture.
    virtual void on_retrace_start(Vga& vga) = 0;
};

namespace vga_timing {
constexpr int64_t DOT_CLOCK_HZ = 28'322'000;
constexpr int64_t DOTS_PER_LINE = 900;
constexpr int64_t DISPLAY_DOTS_PER_LINE = 720;
constexpr int64_t LINES_PER_FRAME = 449;
constexpr int64_t DISPLAY_LINES = 400;
constexpr int64_t RETRACE_START_LINE = 412;
constexpr int64_t RETRACE_END_LINE = 414;
constexpr int64_t DOTS_PER_FRAME = DOTS_PER_LINE * LINES_PER_FRAME;

int64_t dots_at(Nanoseconds t_ns);
Nanoseconds time_of_dot(int64_t dot);  // the first nanosecond at or after that dot begins
Nanoseconds next_frame_start_after(Nanoseconds t_ns);  // where line 0 of the next frame begins
}  // namespace vga_timing

class Vga {
public:
    static constexpr size_t TEXT_MEMORY_BYTES = 0x8000;
    static constexpr uint8_t CRTC_REGISTERS = 0x19;

    explicit Vga(Clock& clock);
    void attach(Bus& bus);

    // What the video BIOS does for mode 03h: CRTC values, cursor and start address 0, text memory
    // filled with 0720h (space, light grey on black).
    void load_mode_03();

    uint8_t read_input_status();
    uint8_t read_crtc_index() const { return crtc_index_; }
    void write_crtc_index(uint8_t index) { crtc_index_ = index; }
    uint8_t read_crtc_data() const;
    void write_crtc_data(uint8_t value);

    uint8_t crtc(uint8_t index) const { return index < CRTC_REGISTERS ? crtc_[index] : 0xFF; }

    // The attribute controller. A write to 3C0h is an index or data by its flip-flop, which a
    // read of Input Status #1 puts back to index; 3C1h reads the indexed register. The renderer
    // honours Mode Control bit 3 (blink); the palette registers are kept but not drawn through.
    void write_attribute_port(uint8_t value);
    uint8_t read_attribute_data() const;
    uint8_t attribute_register(uint8_t index) const
    {
        return index < ATTRIBUTE_REGISTERS ? attribute_[index] : 0xFF;
    }
    // What the video BIOS does through the port, without moving the flip-flop the program sees.
    void write_attribute_register(uint8_t index, uint8_t value);
    // Attribute bit 7 blinks; otherwise it is the background's intensity (iCE colours).
    bool blink_enabled() const
    {
        return (attribute_[ATTRIBUTE_MODE_CONTROL] & MODE_CONTROL_BLINK_BIT) != 0;
    }
    // The preset row scan the frame being drawn now was started with.
    uint8_t latched_preset_row_scan();
    uint64_t frame_number() const;
    Nanoseconds next_retrace_edge_after(Nanoseconds t_ns) const;
    Nanoseconds next_retrace_start_after(Nanoseconds t_ns) const;
    static bool in_retrace(Nanoseconds t_ns);
    // Vertical retraces that have ended at or before t_ns.
    static uint64_t retrace_ends_by(Nanoseconds t_ns);
    // Exact time: Input Status #1 answers with the status of the moment it is read, and never
    // moves time itself (see read_input_status). Off by default.
    void set_exact_time(bool exact) { exact_time_ = exact; }
    static uint8_t status_at(Nanoseconds t_ns);

    // Text memory, as the CPU sees it at B800:0000. Offsets past 32 KiB are not decoded.
    const uint8_t* text_memory() const { return text_memory_.data(); }
    void write_memory(uint32_t offset, uint8_t value);
    uint8_t read_memory(uint32_t offset) const;
    void store_cells(uint16_t first_cell, const uint8_t* chars, uint16_t count, uint8_t attribute);
    void store_colour_cells(uint16_t first_cell, const uint8_t* chars, const uint8_t* attributes,
                            uint16_t count);
    void fill_cells(uint16_t first_cell, uint8_t character, uint16_t count, uint8_t attribute);

    // Counters the harness reads: writes to CRTC 08h, and page copies (each one begins with cell
    // 0).
    uint64_t preset_row_scan_writes() const { return preset_row_scan_writes_; }
    uint8_t last_preset_row_scan_write() const { return last_preset_row_scan_write_; }
    uint64_t copy_starts() const { return copy_starts_; }
    // Counts stores to text memory (and mode sets, which fill it): while it stands still, so
    // does every byte, and whatever was derived from the memory still holds.
    uint64_t text_memory_generation() const { return text_memory_generation_; }

    void set_retrace_listener(RetraceListener* listener) { listener_ = listener; }

private:
    void latch_up_to(Nanoseconds t_ns);

    Clock& clock_;
    std::array<uint8_t, CRTC_REGISTERS> crtc_{};
    uint8_t crtc_index_ = 0;
    std::array<uint8_t, ATTRIBUTE_REGISTERS> attribute_{};
    uint8_t attribute_index_ = ATTRIBUTE_PALETTE_SOURCE_BIT;
    bool attribute_data_next_ = false;  // the flip-flop: the next 3C0h write is data
    std::array<uint8_t, TEXT_MEMORY_BYTES> text_memory_{};
    bool last_reported_retrace_ = false;
    uint8_t latched_preset_row_scan_ = 0;
    uint64_t latch_frame_ = 0;
    uint64_t preset_row_scan_writes_ = 0;
    uint8_t last_preset_row_scan_write_ = 0;
    uint64_t copy_starts_ = 0;
    uint64_t text_memory_generation_ = 0;
    RetraceListener* listener_ = nullptr;
    bool exact_time_ = false;
};

}  // namespace emu
