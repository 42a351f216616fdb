// SPDX-License-Identifier: MIT
// The emulated chips at their ports: what a program sees when it reads and writes them.
#include <gtest/gtest.h>

#include <functional>

#include "emu/pc.h"
#include "machine/ports.h"

namespace {

using emu::Nanoseconds;
using namespace emu::vga_timing;

struct Machine {
    emu::VirtualClock clock;
    emu::Pc pc{clock};
    void crtc_write(uint8_t index, uint8_t value)
    {
        pc.bus.out(PORT_CRTC_INDEX, index);
        pc.bus.out(PORT_CRTC_DATA, value);
    }
    uint8_t crtc_read(uint8_t index)
    {
        pc.bus.out(PORT_CRTC_INDEX, index);
        return pc.bus.in(PORT_CRTC_DATA);
    }
    double now_ms() const { return static_cast<double>(clock.now_ns()) / 1e6; }
};

constexpr double FRAME_MS = 1000.0 * DOTS_PER_FRAME / DOT_CLOCK_HZ;               // 14.268 ms
constexpr double RETRACE_START_MS = 1000.0 * 412 * DOTS_PER_LINE / DOT_CLOCK_HZ;  // 13.092 ms
constexpr double RETRACE_END_MS = 1000.0 * 414 * DOTS_PER_LINE / DOT_CLOCK_HZ;    // 13.156 ms

TEST(Vga, InputStatusPollsStepTimeFromRetraceEdgeToRetraceEdge)
{
    Machine m;
    for (int frame = 0; frame < 3; ++frame) {
        const uint8_t start = m.pc.bus.in(PORT_INPUT_STATUS_1);
        EXPECT_EQ(start & STATUS_VERTICAL_RETRACE, STATUS_VERTICAL_RETRACE);
        EXPECT_EQ(start & STATUS_DISPLAY_BLANK, STATUS_DISPLAY_BLANK);
        EXPECT_NEAR(m.now_ms(), frame * FRAME_MS + RETRACE_START_MS, 1e-6);
        const uint8_t end = m.pc.bus.in(PORT_INPUT_STATUS_1);
        EXPECT_EQ(end & STATUS_VERTICAL_RETRACE, 0);
        EXPECT_NEAR(m.now_ms(), frame * FRAME_MS + RETRACE_END_MS, 1e-6);
    }
    EXPECT_NEAR(1000.0 / FRAME_MS, 70.0866, 1e-4);
}

TEST(Vga, APollLateInARetraceIsAnsweredAtOnceSoTheWaitEndsWithThatRetrace)
{
    Machine m;
    m.pc.bus.in(PORT_INPUT_STATUS_1);
    m.pc.bus.in(PORT_INPUT_STATUS_1);  // caller has seen the end of retrace 0
    // The caller is busy until the middle of the next retrace.
    m.clock.wait_until(static_cast<Nanoseconds>((FRAME_MS + RETRACE_START_MS + 0.03) * 1e6));
    const Nanoseconds late = m.clock.now_ns();
    EXPECT_TRUE(STATUS_VERTICAL_RETRACE & m.pc.bus.in(PORT_INPUT_STATUS_1));
    EXPECT_EQ(m.clock.now_ns(), late);
    EXPECT_FALSE(STATUS_VERTICAL_RETRACE & m.pc.bus.in(PORT_INPUT_STATUS_1));
    EXPECT_NEAR(m.now_ms(), FRAME_MS + RETRACE_END_MS, 1e-6);
    // Status at arbitrary moments: display, horizontal blanking, vertical blanking.
    EXPECT_EQ(emu::Vga::status_at(0), 0);
    EXPECT_EQ(emu::Vga::status_at(time_of_dot(730)), STATUS_DISPLAY_BLANK);
    EXPECT_EQ(emu::Vga::status_at(time_of_dot(405 * 900)), STATUS_DISPLAY_BLANK);
}

TEST(Vga, PresetRowScanIsLatchedAtFrameStart)
{
    Machine m;
    m.pc.bus.in(PORT_INPUT_STATUS_1);
    m.pc.bus.in(PORT_INPUT_STATUS_1);  // just after retrace 0 ends
    m.crtc_write(CRTC_PRESET_ROW_SCAN, 5);
    EXPECT_EQ(m.pc.vga.latched_preset_row_scan(), 0);  // frame 0 is still being finished
    m.clock.wait_until(time_of_dot(DOTS_PER_FRAME + 100));
    EXPECT_EQ(m.pc.vga.latched_preset_row_scan(), 5);
    m.crtc_write(CRTC_PRESET_ROW_SCAN, 9);  // mid-frame: the frame keeps its 5
    EXPECT_EQ(m.pc.vga.latched_preset_row_scan(), 5);
    m.clock.wait_until(time_of_dot(3 * DOTS_PER_FRAME));
    EXPECT_EQ(m.pc.vga.latched_preset_row_scan(), 9);
    EXPECT_EQ(m.pc.vga.preset_row_scan_writes(), 2u);
}

TEST(Vga, CrtcRegistersThroughIndexAndData)
{
    Machine m;
    struct Case {
        uint8_t index, write, read_back;
    };
    const Case cases[] = {
        {CRTC_PRESET_ROW_SCAN, 0x0F, 0x0F},
        {CRTC_CURSOR_START, 0x2D, 0x2D},
        {CRTC_CURSOR_END, 0x0E, 0x0E},
        {CRTC_START_ADDRESS_LOW, 0x50, 0x50},
        {0x00, 0x12, 0x5F},  // horizontal total: write-protected in mode 03h
        {0x07, 0x00, 0x0F},  // overflow: only the line compare bit 4 stays writable
        {0x19, 0x33, 0xFF},  // past the last register
    };
    for (const Case& c : cases) {
        m.crtc_write(c.index, c.write);
        EXPECT_EQ(m.crtc_read(c.index), c.read_back) << std::hex << int(c.index);
    }
    EXPECT_EQ(m.pc.bus.in(PORT_CRTC_INDEX), 0x19);
}

TEST(Vga, ModeSetLoadsRegistersAndClearsTextMemory)
{
    Machine m;
    m.crtc_write(CRTC_PRESET_ROW_SCAN, 7);
    m.crtc_write(CRTC_CURSOR_START, 0x2D);
    m.pc.vga.fill_cells(0, 'X', 2000, 0x02);
    m.pc.bios.set_video_mode(0x03);
    EXPECT_EQ(m.pc.bios.last_mode(), 0x03);
    EXPECT_EQ(m.crtc_read(CRTC_PRESET_ROW_SCAN), 0x00);
    EXPECT_EQ(m.crtc_read(CRTC_CURSOR_START), 0x0D);
    EXPECT_EQ(m.crtc_read(CRTC_CURSOR_END), 0x0E);
    EXPECT_EQ(m.crtc_read(CRTC_MAX_SCAN_LINE) & 0x1F, 15);
    for (uint32_t offset : {0u, 1u, 3998u, 3999u, 0x7FFEu, 0x7FFFu}) {
        EXPECT_EQ(m.pc.vga.read_memory(offset), offset % 2 ? 0x07 : 0x20) << offset;
    }
}

// The attribute controller at 3C0h: index, then data, by a flip-flop that a read of 3DAh puts
// back to index; 3C1h reads the indexed register. The mode set loads Mode Control 0Ch (blink on).
TEST(Vga, AttributeControllerTakesIndexThenDataAndAStatusReadResetsTheFlipFlop)
{
    struct Step {
        const char* what;
        bool status_read_first;  // a read of 3DAh before the writes
        bool lone_index_first;   // one more write of index 30h before the pair
        uint8_t index, value;
        uint8_t mode_control;  // register 10h afterwards
        bool blink;
    };
    constexpr uint8_t MODE_CONTROL_SHOWN = ATTRIBUTE_MODE_CONTROL | ATTRIBUTE_PALETTE_SOURCE_BIT;
    const Step steps[] = {
        {"blink off", true, false, MODE_CONTROL_SHOWN, 0x04, 0x04, false},
        {"blink on", true, false, MODE_CONTROL_SHOWN, 0x0C, 0x0C, true},
        {"a pair leaves the flip-flop at index", false, false, MODE_CONTROL_SHOWN, 0x08, 0x08,
         true},
        // After a lone write the flip-flop stands at data: the "index" byte lands in the register
        // named by the lone write, and the "value" becomes the next index.
        {"no reset after a lone write: the index is data", false, true, 0x10, 0x3F, 0x10, false},
        {"a status read resets it: a palette register", true, true, 0x21, 0x3F, 0x10, false},
    };
    Machine m;
    m.pc.bios.set_video_mode(0x03);
    EXPECT_EQ(m.pc.vga.attribute_register(ATTRIBUTE_MODE_CONTROL), MODE_03_MODE_CONTROL);
    EXPECT_TRUE(m.pc.vga.blink_enabled());
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.lone_index_first) m.pc.bus.out(PORT_ATTRIBUTE_INDEX_DATA, MODE_CONTROL_SHOWN);
        if (s.status_read_first) m.pc.bus.in(PORT_INPUT_STATUS_1);
        m.pc.bus.out(PORT_ATTRIBUTE_INDEX_DATA, s.index);
        m.pc.bus.out(PORT_ATTRIBUTE_INDEX_DATA, s.value);
        EXPECT_EQ(m.pc.vga.attribute_register(ATTRIBUTE_MODE_CONTROL), s.mode_control);
        EXPECT_EQ(m.pc.vga.blink_enabled(), s.blink);
    }
    // 3C1h reads the register 3C0h indexes.
    m.pc.bus.in(PORT_INPUT_STATUS_1);
    m.pc.bus.out(PORT_ATTRIBUTE_INDEX_DATA, 0x21);
    EXPECT_EQ(m.pc.bus.in(PORT_ATTRIBUTE_DATA_READ), 0x3F);
    EXPECT_EQ(m.pc.bus.in(PORT_ATTRIBUTE_INDEX_DATA), 0x21);
}

// INT 10h AX=1003h: bit 0 of BL sets blink, the rest of Mode Control stays; a mode set turns
// blink on again.
TEST(Bios, SetBlinkTakesBitZeroOfBlAndAModeSetTurnsBlinkOnAgain)
{
    struct Case {
        uint8_t bl;
        uint8_t mode_control;
    };
    const Case cases[] = {{0x00, 0x04}, {0x01, 0x0C}, {0xFE, 0x04}, {0x03, 0x0C}};
    Machine m;
    m.pc.bios.set_video_mode(0x03);
    for (const Case& c : cases) {
        m.pc.bios.set_blink(c.bl);
        EXPECT_EQ(m.pc.vga.attribute_register(ATTRIBUTE_MODE_CONTROL), c.mode_control)
            << "BL " << std::hex << int(c.bl);
    }
    m.pc.bios.set_blink(0x00);
    EXPECT_FALSE(m.pc.vga.blink_enabled());
    m.pc.bios.set_video_mode(0x03);
    EXPECT_TRUE(m.pc.vga.blink_enabled());
}

TEST(Vga, TextMemoryIsThe32KiBAtB800AndCountsCopiesFromCellZero)
{
    Machine m;
    const uint8_t chars[] = {'a', 'b', 'c'};
    m.pc.vga.store_cells(0, chars, 3, 0x02);
    m.pc.vga.store_cells(100, chars, 3, 0x02);
    m.pc.vga.fill_cells(0, ' ', 80, 0x02);
    EXPECT_EQ(m.pc.vga.copy_starts(), 2u);
    EXPECT_EQ(m.pc.vga.read_memory(200), 'a');
    EXPECT_EQ(m.pc.vga.read_memory(201), 0x02);
    m.pc.vga.write_memory(0x8000, 0x55);  // not decoded in colour text mode
    EXPECT_EQ(m.pc.vga.read_memory(0x8000), 0xFF);
    m.pc.vga.fill_cells(0x3FFF, 'z', 4, 0x02);  // the last cell, then off the end
    EXPECT_EQ(m.pc.vga.read_memory(0x7FFE), 'z');
}

TEST(Vga, EveryStoreToTextMemoryMovesItsGenerationAndNothingElseDoes)
{
    // The trace hashes text memory only when the generation moved, so a store that fails to
    // move it would print a stale hash.
    const uint8_t chars[] = {'a', 'b'};
    struct Case {
        const char* name;
        std::function<void(Machine&)> act;
        bool moves;
    };
    const Case cases[] = {
        {"write_memory", [](Machine& m) { m.pc.vga.write_memory(0x1234, 'q'); }, true},
        {"store_cells", [&](Machine& m) { m.pc.vga.store_cells(7, chars, 2, 0x02); }, true},
        {"fill_cells", [](Machine& m) { m.pc.vga.fill_cells(3, 'x', 1, 0x02); }, true},
        {"mode set", [](Machine& m) { m.pc.bios.set_video_mode(0x03); }, true},
        {"read_memory", [](Machine& m) { (void)m.pc.vga.read_memory(0x10); }, false},
        {"CRTC write", [](Machine& m) { m.crtc_write(CRTC_PRESET_ROW_SCAN, 5); }, false},
        {"status poll", [](Machine& m) { (void)m.pc.bus.in(PORT_INPUT_STATUS_1); }, false},
        {"store past 32 KiB", [](Machine& m) { m.pc.vga.write_memory(0x8000, 'q'); }, false},
    };
    for (const Case& c : cases) {
        Machine m;
        const uint64_t before = m.pc.vga.text_memory_generation();
        c.act(m);
        EXPECT_EQ(m.pc.vga.text_memory_generation() != before, c.moves) << c.name;
    }
}

TEST(Kbc, TheDataPortHoldsOneByteAndASecondReadReturnsItAgain)
{
    Machine m;
    EXPECT_EQ(m.pc.bus.in(PORT_KBC_DATA), 0x9C);  // what typing the command left
    m.pc.kbc.put_byte(0x51);
    EXPECT_TRUE(m.pc.kbc.output_buffer_full());
    EXPECT_EQ(m.pc.bus.in(PORT_KBC_DATA), 0x51);
    EXPECT_FALSE(m.pc.kbc.output_buffer_full());
    EXPECT_EQ(m.pc.bus.in(PORT_KBC_DATA), 0x51);
}

TEST(Kbc, TheByteAfterAPrefixArrivesOnlyAfterThePrefixWasRead)
{
    Machine m;
    m.pc.keyboard.press(emu::EXTENDED_KEY | 0x48);  // grey Up: E0 48
    EXPECT_EQ(m.pc.bus.in(PORT_KBC_DATA), 0xE0);
    EXPECT_EQ(m.pc.bus.in(PORT_KBC_DATA), 0xE0);  // transfer time not yet over
    m.clock.wait_until(m.clock.now_ns() + emu::Kbc::TRANSFER_NS);
    EXPECT_EQ(m.pc.bus.in(PORT_KBC_DATA), 0x48);
}

TEST(PicAndUnmappedPorts, MaskReadsBackAndEmptyPortsFloatHigh)
{
    Machine m;
    const uint8_t masks[] = {0xFB, 0x00, 0xFF};
    for (uint8_t mask : masks) {
        m.pc.bus.out(PORT_PIC1_MASK, mask);
        EXPECT_EQ(m.pc.bus.in(PORT_PIC1_MASK), mask);
        EXPECT_EQ(m.pc.pic.mask(), mask);
    }
    EXPECT_EQ(m.pc.bus.in(0x378), 0xFF);
    m.pc.bus.out(0x378, 0x01);  // ignored, not passed anywhere
}

}  // namespace
