// SPDX-License-Identifier: MIT
// The VGA in mode 03h: CRT controller registers (index 3D4h, data 3D5h), Input Status #1 (3DAh)
// driven by the mode's frame timing, the attribute controller's registers (3C0h, 3C1h) and the
// 32 KiB of colour text memory at B800h; the character generator (font RAM in plane 2, the
// sequencer's and graphics controller's registers through which a program reaches it) and the
// DAC. docs/VGA-FONTS-AND-COLOURS.md has the registers.
//
// The picture's timing is mode 03h's whatever the clocking mode: a program that picks 8-dot
// characters picks the 25.175 MHz clock with them (3C2h), as the BIOS does, which keeps the line
// rate, so the frame timing below stays.
//
// Timing: 28.322 MHz dot clock, 900 dots a line, 449 lines a frame (70.0866 Hz). Lines 0-399 are
// displayed; vertical retrace runs from line 412 to line 414. The preset row scan register is
// loaded into the row counter at frame start, so a value written after a retrace shows from the
// very next frame; the VGA keeps that latched value for the frame it is drawing. So is the
// attribute controller's pel panning. The start address and the byte panning are latched at
// retrace start, for the frame after it: a value written after the retrace began waits a frame
// more. (docs/VGA-FONTS-AND-COLOURS.md, "Wide rows and panning".)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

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

    // The sequencer (3C4h, 3C5h) and the graphics controller (3CEh, 3CFh): index and data ports.
    uint8_t sequencer(uint8_t index) const
    {
        return index < SEQUENCER_REGISTERS ? sequencer_[index] : 0xFF;
    }
    void write_sequencer_data(uint8_t value);
    // What the video BIOS does through these ports, leaving the index a program set.
    void write_sequencer_register(uint8_t index, uint8_t value);
    void write_crtc_register(uint8_t index, uint8_t value);
    uint8_t graphics(uint8_t index) const
    {
        return index < GRAPHICS_REGISTERS ? graphics_[index] : 0xFF;
    }
    void write_graphics_data(uint8_t value);

    // The DAC: 3C8h starts writing at an entry, 3C7h reading; 3C9h moves a colour a value at a
    // time, red, green, blue, then on to the next entry.
    void write_dac_write_index(uint8_t index);
    void write_dac_read_index(uint8_t index);
    void write_dac_data(uint8_t value);
    uint8_t read_dac_data();
    const uint8_t* dac() const { return dac_.data(); }  // 256 entries of red, green, blue
    void set_dac_entry(uint8_t entry, uint8_t red, uint8_t green, uint8_t blue);
    uint8_t pixel_mask() const { return pixel_mask_; }

    // Plane 2, the font RAM: FONT_TABLES tables of 256 glyphs, FONT_GLYPH_BYTES bytes each.
    const uint8_t* font_plane() const { return font_plane_.data(); }
    // What the video BIOS does through the planes: bytes of glyph rows into table `table`
    // (0-7) from `first`, `height` rows a glyph, the rest of each glyph's 32 bytes cleared.
    void load_font(uint8_t table, uint16_t first, uint16_t count, uint8_t height,
                   const uint8_t* rows);
    // What the CPU sees at A000:0000-BFFF:FFFF (address less A0000h): the planes, as the
    // graphics controller's memory map, the sequencer's map mask and memory mode and the read
    // map select decode them (write mode 0, no set/reset, rotate or bit mask: what loading a
    // font by hand needs). In mode 03h it is text memory at B8000h.
    void cpu_write(uint32_t address, uint8_t value);
    uint8_t cpu_read(uint32_t address) const;

    // Counts writes to what draws the characters (font RAM, the cell's height and width, the
    // character map select, the palette registers, the colour registers, the DAC); a mode set
    // puts it back to 0, the state the renderer draws without being told.
    uint64_t look_generation() const { return look_generation_; }
    // Different for each look a program has made on any Vga of this process, the same while it
    // lasts; 0 while the look is the mode set's.
    uint64_t look_id();

    // The attribute controller. A write to 3C0h is an index or data by its flip-flop, which a
    // read of Input Status #1 puts back to index; 3C1h reads the indexed register. The renderer
    // draws through the palette registers, Mode Control (blink, line graphics, P54S), colour
    // plane enable and colour select; overscan is kept but not drawn.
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
    // The start address (CRTC 0Ch/0Dh, in cells), the byte panning (CRTC 08h bits 5-6) and the
    // pel panning (AC 13h, as written) of the frame being drawn now.
    uint16_t latched_start_address();
    uint8_t latched_byte_panning();
    uint8_t latched_pel_panning();
    // The start address and byte panning the next frame will start with, as they stand now: the
    // retrace latch's once this frame's retrace has begun, the registers' before.
    uint16_t next_frame_start_address();
    uint8_t next_frame_byte_panning();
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
    struct DisplayStart {
        uint16_t address = 0;
        uint8_t byte_panning = 0;
    };
    DisplayStart display_start_registers() const;
    void latch_up_to(Nanoseconds t_ns);
    void load_mode_03_look();
    bool decode(uint32_t address, uint32_t* offset) const;
    void write_plane(int plane, uint32_t address, uint8_t value);
    uint8_t read_plane(int plane, uint32_t address) const;
    void look_changed() { ++look_generation_; }

    Clock& clock_;
    std::array<uint8_t, CRTC_REGISTERS> crtc_{};
    uint8_t crtc_index_ = 0;
    std::array<uint8_t, ATTRIBUTE_REGISTERS> attribute_{};
    uint8_t attribute_index_ = ATTRIBUTE_PALETTE_SOURCE_BIT;
    bool attribute_data_next_ = false;  // the flip-flop: the next 3C0h write is data
    std::array<uint8_t, TEXT_MEMORY_BYTES> text_memory_{};
    // Planes 0 and 1 hold the characters and attributes at even addresses below 8000h, which are
    // text_memory_ (cell i at 2i in both); what a program puts anywhere else in them is kept here.
    // On the heap, as a Pc may stand on a small stack (the web page's).
    std::vector<uint8_t> other_plane_bytes_;  // plane 0, then plane 1
    std::vector<uint8_t> font_plane_;
    std::vector<uint8_t> plane_3_;
    std::array<uint8_t, SEQUENCER_REGISTERS> sequencer_{};
    uint8_t sequencer_index_ = 0;
    std::array<uint8_t, GRAPHICS_REGISTERS> graphics_{};
    uint8_t graphics_index_ = 0;
    std::array<uint8_t, 3 * DAC_ENTRIES> dac_{};
    uint8_t dac_write_index_ = 0, dac_read_index_ = 0, dac_component_ = 0;
    uint8_t dac_state_ = DAC_STATE_WRITING;
    std::array<uint8_t, 3> dac_pending_{};
    uint8_t pixel_mask_ = MODE_03_PIXEL_MASK;
    uint64_t look_generation_ = 0;
    uint64_t look_id_ = 0, look_id_generation_ = 0;
    bool last_reported_retrace_ = false;
    uint8_t latched_preset_row_scan_ = 0;
    uint8_t latched_pel_panning_ = MODE_03_PEL_PANNING;
    DisplayStart retrace_latched_, frame_latched_;
    uint64_t latch_frame_ = 0;
    uint64_t retraces_seen_ = 0;
    uint64_t preset_row_scan_writes_ = 0;
    uint8_t last_preset_row_scan_write_ = 0;
    uint64_t copy_starts_ = 0;
    uint64_t text_memory_generation_ = 0;
    RetraceListener* listener_ = nullptr;
    bool exact_time_ = false;
};

}  // namespace emu
