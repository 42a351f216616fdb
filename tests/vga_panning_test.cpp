// SPDX-License-Identifier: MIT
// Wide rows on the VGA: the CRTC's offset, start address and byte panning and the attribute
// controller's pel panning at their ports, when each is latched, and the picture the renderer
// draws from them, held dot for dot to one drawn here from the ROM font's bits.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "emu/pc.h"
#include "host/render/render.h"
#include "host/render/vga_screen.h"
#include "machine/ports.h"
#include "tests/vga_panning_program.h"

namespace {

using rowscan::SCREEN_HEIGHT;
using rowscan::SCREEN_WIDTH;
using rowscan::testing::expected_picture;
using rowscan::testing::PanningPicture;

struct Machine {
    emu::VirtualClock clock;
    emu::Pc pc{clock};
    Machine() { pc.bios.set_video_mode(VIDEO_MODE_TEXT_80X25); }

    void crtc(uint8_t index, uint8_t value)
    {
        pc.bus.out(PORT_CRTC_INDEX, index);
        pc.bus.out(PORT_CRTC_DATA, value);
    }
    uint8_t crtc(uint8_t index)
    {
        pc.bus.out(PORT_CRTC_INDEX, index);
        return pc.bus.in(PORT_CRTC_DATA);
    }
    void attribute(uint8_t index, uint8_t value)
    {
        pc.bus.in(PORT_INPUT_STATUS_1);  // the flip-flop to index
        pc.bus.out(PORT_ATTRIBUTE_INDEX_DATA, index | ATTRIBUTE_PALETTE_SOURCE_BIT);
        pc.bus.out(PORT_ATTRIBUTE_INDEX_DATA, value);
    }
    uint8_t attribute(uint8_t index)
    {
        pc.bus.in(PORT_INPUT_STATUS_1);
        pc.bus.out(PORT_ATTRIBUTE_INDEX_DATA, index | ATTRIBUTE_PALETTE_SOURCE_BIT);
        return pc.bus.in(PORT_ATTRIBUTE_DATA_READ);
    }
    void start_address(uint16_t cell)
    {
        crtc(CRTC_START_ADDRESS_HIGH, static_cast<uint8_t>(cell >> 8));
        crtc(CRTC_START_ADDRESS_LOW, static_cast<uint8_t>(cell));
    }
    // To line `line` of frame `frame`.
    void at(uint64_t frame, int line)
    {
        const int64_t dot = static_cast<int64_t>(frame) * emu::vga_timing::DOTS_PER_FRAME +
                            line * emu::vga_timing::DOTS_PER_LINE;
        clock.wait_until(emu::vga_timing::time_of_dot(dot));
    }
    uint64_t frame() const { return pc.vga.frame_number(); }
    std::vector<uint32_t> picture()
    {
        std::vector<uint32_t> pixels(static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
        rowscan::render_text_screen(rowscan::text_screen_of(pc.vga), pixels.data());
        return pixels;
    }
};

// Every character in every colour somewhere, without the blink bit: cell i holds character
// i * 7 mod 256 (the line graphics C0h-DFh among them) in a colour of its row of 256.
void fill_text_memory(emu::Vga& vga)
{
    for (uint32_t cell = 0; cell < 16 * 1024; ++cell) {
        vga.write_memory(2 * cell, static_cast<uint8_t>(cell * 7));
        vga.write_memory(2 * cell + 1, static_cast<uint8_t>((cell * 5 + cell / 256) & 0x7F));
    }
}

// The first differing pixel, for a failure to show.
std::string first_difference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want)
{
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] != want[i]) {
            char text[96];
            std::snprintf(text, sizeof text, "x %zu y %zu: drawn %06X, a VGA shows %06X",
                          i % SCREEN_WIDTH, i / SCREEN_WIDTH, got[i], want[i]);
            return text;
        }
    }
    return "none";
}

// --- the registers at their ports -----------------------------------------------------------

TEST(VgaPanningRegisters, ReadBackAtTheirPortsAndTheModeSetPutsThemBack)
{
    Machine m;
    struct Written {
        const char* what;
        bool attribute;
        uint8_t index, value, mode_03;
    };
    const Written registers[] = {
        {"CRTC 13h, the offset", false, CRTC_OFFSET, 0x67, 0x28},
        {"CRTC 0Ch, start address high", false, CRTC_START_ADDRESS_HIGH, 0x3F, 0x00},
        {"CRTC 0Dh, start address low", false, CRTC_START_ADDRESS_LOW, 0xA5, 0x00},
        {"CRTC 08h, byte panning and preset row scan", false, CRTC_PRESET_ROW_SCAN, 0x6B, 0x00},
        {"AC 13h, the pel panning", true, ATTRIBUTE_HORIZONTAL_PANNING, 0x05, 0x08},
    };
    for (const Written& r : registers) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.attribute ? m.attribute(r.index) : m.crtc(r.index), r.mode_03);
        r.attribute ? m.attribute(r.index, r.value) : m.crtc(r.index, r.value);
        EXPECT_EQ(r.attribute ? m.attribute(r.index) : m.crtc(r.index), r.value);
    }
    m.at(m.frame() + 3, 100);  // long enough for the frame on screen to have taken them
    const rowscan::TextScreen set = rowscan::text_screen_of(m.pc.vga);
    EXPECT_EQ(set.offset, 0x67);
    EXPECT_EQ(set.start_address, 0x3FA5);
    EXPECT_EQ(set.byte_panning, 3);
    EXPECT_EQ(set.preset_row_scan, 0x6B);
    EXPECT_EQ(set.pel_panning, 0x05);

    m.pc.bios.set_video_mode(VIDEO_MODE_TEXT_80X25);
    for (const Written& r : registers) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.attribute ? m.attribute(r.index) : m.crtc(r.index), r.mode_03);
    }
    // The frame the mode set leaves shows its values at once: the default picture.
    const rowscan::TextScreen reset = rowscan::text_screen_of(m.pc.vga);
    EXPECT_EQ(reset.offset, 0x28);
    EXPECT_EQ(reset.start_address, 0);
    EXPECT_EQ(reset.byte_panning, 0);
    EXPECT_EQ(reset.pel_panning, 0x08);
}

// --- register values to pixels ---------------------------------------------------------------

struct PictureCase {
    std::string name;
    uint8_t offset;
    uint16_t start;
    uint8_t crtc_08;  // bits 5-6 byte panning, 0-4 preset row scan
    uint8_t pel_panning;
    bool eight_dots;
    long cursor = -1;  // its location; -1 hidden
    // What a VGA does with them, by hand:
    unsigned stride = 0, first_cell = 0;
    int pan_dots = 0;
};

std::vector<PictureCase> picture_cases()
{
    std::vector<PictureCase> cases = {
        // name, offset, start, 08h, AC 13h, 8 dots, cursor; stride, first cell, dots
        {"mode 03h as set", 0x28, 0, 0x00, 0x08, false, -1, 80, 0, 0},
        {"mode 03h's cursor", 0x28, 0, 0x00, 0x08, false, 3 * 80 + 7, 80, 0, 0},
        {"160 columns (50h), the start mid-row", 0x50, 2 * 160 + 37, 0x00, 0x08, false, -1,  //
         160, 357, 0},
        {"160 columns, a cell of byte panning, 5 dots, row scan 7", 0x50, 161, 0x27, 0x04, false,
         -1, 160, 162, 5},
        {"205 columns in rows of 206 cells (67h), 8 dots", 0x67, 3 * 206 + 100, 0x00, 0x07, false,
         -1, 206, 718, 8},
        {"206-cell rows at 8 dots a cell, 3 cells of byte panning, 6 dots", 0x67, 5, 0x60, 0x06,
         true, -1, 206, 8, 6},
        {"rows past the 16 Ki cells of text memory wrap to its start", 0x67, 16 * 1024 - 300, 0x0A,
         0x02, false, -1, 206, 16 * 1024 - 300, 3},
        {"a start address past 16 Ki cells wraps too", 0x50, 0xFFF0, 0x40, 0x08, false, -1, 160,
         0x3FF2, 0},
        {"offset 0: every row shows the same cells", 0x00, 100, 0x00, 0x01, false, -1, 0, 100, 2},
        {"offset FFh: 510 cells a row", 0xFF, 0, 0x00, 0x08, false, -1, 510, 0, 0},
        {"rows 40 cells apart (14h) overlap", 0x14, 0, 0x00, 0x08, false, -1, 40, 0, 0},
        {"the cursor in the partly shown 81st cell", 0x50, 0, 0x00, 0x00, false, 160 + 80, 160, 0,
         1},
        {"the cursor at 8 dots, panned 7", 0x50, 0, 0x00, 0x07, true, 2 * 160 + 80, 160, 0, 7},
        {"a cursor rows 40 apart show twice", 0x14, 0, 0x00, 0x08, false, 2 * 40 + 50, 40, 0, 0},
        {"a cursor off the rows shown", 0x50, 0, 0x00, 0x08, false, 100, 160, 0, 0},
    };
    // Every pel panning value in either width: at 9 dots 8 is none and 0-7 are 1-8; at 8 dots
    // 0-7 are 0-7; the rest shift nothing.
    const int nine[16] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0};
    const int eight[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint8_t value = 0; value < 16; ++value) {
        for (const bool eight_dots : {false, true}) {
            cases.push_back({"pel panning " + std::to_string(value) +
                                 (eight_dots ? " at 8 dots" : " at 9 dots"),
                             0x50, 160 + 3, 0x00, value, eight_dots, -1, 160, 163,
                             eight_dots ? eight[value] : nine[value]});
        }
    }
    return cases;
}

TEST(VgaPanningPicture, EachSetOfRegisterValuesDrawsWhatAVgaShows)
{
    // A key that is the same must draw the same pixels whichever case it came from, so the
    // window's cache of drawn scanlines is keyed by everything that changes one.
    std::map<std::vector<uint8_t>, std::vector<uint32_t>> line_of_key;
    int keys_seen_twice = 0;
    for (const PictureCase& c : picture_cases()) {
        SCOPED_TRACE(c.name);
        Machine m;
        fill_text_memory(m.pc.vga);
        if (c.eight_dots) {
            m.pc.bus.out(PORT_SEQUENCER_INDEX, SEQUENCER_CLOCKING_MODE);
            m.pc.bus.out(PORT_SEQUENCER_DATA, CLOCKING_MODE_8_DOTS_BIT);
        }
        m.crtc(CRTC_CURSOR_START, c.cursor < 0 ? CURSOR_DISABLE_BIT : 0x0D);
        if (c.cursor >= 0) {
            m.crtc(CRTC_CURSOR_LOCATION_HIGH, static_cast<uint8_t>(c.cursor >> 8));
            m.crtc(CRTC_CURSOR_LOCATION_LOW, static_cast<uint8_t>(c.cursor));
        }
        m.crtc(CRTC_OFFSET, c.offset);
        m.start_address(c.start);
        m.crtc(CRTC_PRESET_ROW_SCAN, c.crtc_08);
        m.attribute(ATTRIBUTE_HORIZONTAL_PANNING, c.pel_panning);
        m.at(2, 100);  // frame 2 shows what was written in frame 0
        ASSERT_LT(m.frame() % 16, 8u) << "the cursor's on phase";

        PanningPicture want;
        std::vector<uint8_t> memory(m.pc.vga.text_memory(),
                                    m.pc.vga.text_memory() + emu::Vga::TEXT_MEMORY_BYTES);
        want.text_memory = memory.data();
        want.first_cell = c.first_cell;
        want.stride = c.stride;
        want.preset = c.crtc_08 & 0x1F;
        want.pan_dots = c.pan_dots;
        want.nine_dots = !c.eight_dots;
        want.cursor_cell = c.cursor;
        const std::vector<uint32_t> drawn = m.picture();
        const std::vector<uint32_t> expected = expected_picture(want);
        EXPECT_TRUE(drawn == expected) << first_difference(drawn, expected);

        const rowscan::TextScreen screen = rowscan::text_screen_of(m.pc.vga);
        std::vector<uint32_t> line(SCREEN_WIDTH);
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            const rowscan::ScanlineKey key = rowscan::scanline_key(screen, y);
            rowscan::render_scanline(key, screen.look, line.data());
            ASSERT_EQ(std::memcmp(line.data(), drawn.data() + static_cast<size_t>(y) * SCREEN_WIDTH,
                                  SCREEN_WIDTH * sizeof(uint32_t)),
                      0)
                << "line " << y << " drawn from its key";
            if (screen.look_id != 0) continue;  // a look's id is its own run's
            const auto* bytes = reinterpret_cast<const uint8_t*>(&key);
            const auto [entry, fresh] =
                line_of_key.emplace(std::vector<uint8_t>(bytes, bytes + sizeof key), line);
            if (!fresh) {
                ++keys_seen_twice;
                ASSERT_EQ(entry->second, line) << "line " << y << ": a key drawn otherwise before";
            }
        }
    }
    EXPECT_GT(keys_seen_twice, 0) << "no key came twice: the check of keys checked nothing";
}

// --- when a write shows ----------------------------------------------------------------------

TEST(VgaPanningLatches, AWriteShowsFromTheFrameItsLatchFeeds)
{
    // The start address and byte panning are taken at retrace start (line 412) for the frame
    // after; the preset row scan and pel panning at frame start (line 0).
    struct Register {
        const char* what;
        void (*write)(Machine&);
        bool (*shown)(const rowscan::TextScreen&);
        bool latched_at_retrace;
    };
    const Register registers[] = {
        {"start address", [](Machine& m) { m.start_address(0x0123); },
         [](const rowscan::TextScreen& s) { return s.start_address == 0x0123; }, true},
        {"byte panning", [](Machine& m) { m.crtc(CRTC_PRESET_ROW_SCAN, 0x40); },
         [](const rowscan::TextScreen& s) { return s.byte_panning == 2; }, true},
        {"preset row scan", [](Machine& m) { m.crtc(CRTC_PRESET_ROW_SCAN, 0x05); },
         [](const rowscan::TextScreen& s) { return s.preset_row_scan == 5; }, false},
        {"pel panning", [](Machine& m) { m.attribute(ATTRIBUTE_HORIZONTAL_PANNING, 0x03); },
         [](const rowscan::TextScreen& s) { return s.pel_panning == 3; }, false},
    };
    struct Moment {
        const char* what;
        int line;
        bool in_retrace_or_after;  // past line 412, the start address's latch
    };
    const Moment moments[] = {
        {"in the displayed lines", 100, false},
        {"in the blank lines before the retrace", 405, false},
        {"just after the retrace began", 413, true},
        {"after the retrace, before the next frame", 430, true},
    };
    constexpr uint64_t WRITTEN_IN = 3;
    for (const Register& r : registers) {
        for (const Moment& when : moments) {
            SCOPED_TRACE(std::string(r.what) + " written " + when.what);
            Machine m;
            // The status read before an AC write is answered at its own moment, not at the
            // next retrace edge, so each write lands on its line.
            m.pc.vga.set_exact_time(true);
            m.at(WRITTEN_IN, when.line);
            r.write(m);
            const uint64_t first_shown =
                WRITTEN_IN + (r.latched_at_retrace && when.in_retrace_or_after ? 2 : 1);
            // What the next frame will show, read before it starts, as the window takes it.
            m.at(WRITTEN_IN, 440);
            const bool early = r.shown(rowscan::text_screen_of_next_frame(m.pc.vga));
            EXPECT_EQ(early, first_shown == WRITTEN_IN + 1) << "read early for the next frame";
            for (uint64_t frame = WRITTEN_IN; frame <= WRITTEN_IN + 3; ++frame) {
                for (const int line : {0, 200, 412, 448}) {
                    m.at(frame, line);
                    if (frame == WRITTEN_IN && line <= when.line) continue;
                    EXPECT_EQ(r.shown(rowscan::text_screen_of(m.pc.vga)), frame >= first_shown)
                        << "frame " << frame << ", line " << line;
                }
            }
        }
    }
}

// A value written twice in one frame: the retrace latch keeps what stood at line 412.
TEST(VgaPanningLatches, TheStartAddressIsWhatStoodAtTheRetraceStart)
{
    Machine m;
    m.at(1, 100);
    m.start_address(80);
    m.at(1, 413);
    m.start_address(160);  // for the frame after next
    m.at(2, 100);
    EXPECT_EQ(rowscan::text_screen_of(m.pc.vga).start_address, 80);
    EXPECT_EQ(rowscan::text_screen_of_next_frame(m.pc.vga).start_address, 160);
    m.at(3, 100);
    EXPECT_EQ(rowscan::text_screen_of(m.pc.vga).start_address, 160);
}

}  // namespace
