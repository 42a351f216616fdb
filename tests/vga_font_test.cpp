// SPDX-License-Identifier: MIT
// The VGA's character generator and colours: font RAM in plane 2 reached through the sequencer
// and graphics controller, the character map select, the DAC and the palette registers at their
// ports, the cell's height and width, the video BIOS's font and palette functions, and what the
// renderer then draws from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "emu/pc.h"
#include "emu/rom_fonts.h"
#include "host/render/frame_scaler.h"
#include "host/render/render.h"
#include "host/render/vga_screen.h"
#include "machine/ports.h"

namespace {

using rowscan::SCREEN_HEIGHT;
using rowscan::SCREEN_WIDTH;

constexpr uint32_t A0000 = 0x00000;  // cpu_write's addresses are from A000:0000
constexpr uint32_t B8000 = 0x18000;

struct Machine {
    emu::VirtualClock clock;
    emu::Pc pc{clock};
    Machine() { pc.bios.set_video_mode(VIDEO_MODE_TEXT_80X25); }

    void out(uint16_t port, uint8_t value) { pc.bus.out(port, value); }
    uint8_t in(uint16_t port) { return pc.bus.in(port); }
    void indexed(uint16_t index_port, uint8_t index, uint8_t value)
    {
        out(index_port, index);
        out(static_cast<uint16_t>(index_port + 1), value);
    }
    void attribute(uint8_t index, uint8_t value)
    {
        in(PORT_INPUT_STATUS_1);  // the flip-flop to index
        out(PORT_ATTRIBUTE_INDEX_DATA, index);
        out(PORT_ATTRIBUTE_INDEX_DATA, value);
        out(PORT_ATTRIBUTE_INDEX_DATA, ATTRIBUTE_PALETTE_SOURCE_BIT);
    }
    // The sequence DOS programs use to reach plane 2 at A000:0000, and the one that puts text
    // mode back.
    void open_font_plane()
    {
        indexed(PORT_SEQUENCER_INDEX, SEQUENCER_MAP_MASK, 0x04);
        indexed(PORT_SEQUENCER_INDEX, SEQUENCER_MEMORY_MODE, 0x07);
        indexed(PORT_GRAPHICS_INDEX, GRAPHICS_READ_MAP, 0x02);
        indexed(PORT_GRAPHICS_INDEX, GRAPHICS_MODE, 0x00);
        indexed(PORT_GRAPHICS_INDEX, GRAPHICS_MISC, 0x04);
    }
    void close_font_plane()
    {
        indexed(PORT_SEQUENCER_INDEX, SEQUENCER_MAP_MASK, 0x03);
        indexed(PORT_SEQUENCER_INDEX, SEQUENCER_MEMORY_MODE, 0x03);
        indexed(PORT_GRAPHICS_INDEX, GRAPHICS_READ_MAP, 0x00);
        indexed(PORT_GRAPHICS_INDEX, GRAPHICS_MODE, 0x10);
        indexed(PORT_GRAPHICS_INDEX, GRAPHICS_MISC, 0x0E);
    }
    void cell(int row, int column, uint8_t character, uint8_t attribute)
    {
        const uint32_t offset = 2 * static_cast<uint32_t>(row * 80 + column);
        pc.vga.write_memory(offset, character);
        pc.vga.write_memory(offset + 1, attribute);
    }
    std::vector<uint32_t> picture()
    {
        std::vector<uint32_t> pixels(static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
        rowscan::render_text_screen(rowscan::text_screen_of(pc.vga), pixels.data());
        return pixels;
    }
};

uint32_t at(const std::vector<uint32_t>& pixels, int x, int y)
{
    return pixels[static_cast<size_t>(y) * SCREEN_WIDTH + static_cast<size_t>(x)];
}

uint32_t rgb(uint8_t red, uint8_t green, uint8_t blue)
{
    return rowscan::dac_to_8bit(red) << 16 | rowscan::dac_to_8bit(green) << 8 |
           rowscan::dac_to_8bit(blue);
}

// The 8 dots of one scanline of the cell at (x0, y0), as a glyph row: bit 7 the leftmost, set
// where the pixel is `foreground`.
uint8_t row_bits(const std::vector<uint32_t>& pixels, int x0, int y, uint32_t foreground)
{
    uint8_t bits = 0;
    for (int dot = 0; dot < 8; ++dot)
        if (at(pixels, x0 + dot, y) == foreground) bits |= static_cast<uint8_t>(0x80 >> dot);
    return bits;
}

constexpr uint32_t LIGHT_GREY = 0xAAAAAA;
constexpr uint8_t CHECKER[16] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55,
                                 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xFF, 0x81};

// --- the chips at their ports ------------------------------------------------------------

TEST(VgaDac, WritesAndReadsEntriesSixBitsAtATimeMovingOnAfterBlue)
{
    Machine m;
    m.out(PORT_DAC_WRITE_INDEX, 0x10);
    EXPECT_EQ(m.in(PORT_DAC_READ_INDEX), DAC_STATE_WRITING);
    const uint8_t written[6] = {0x01, 0x02, 0x03, 0xFF, 0x40, 0x3E};
    for (const uint8_t v : written) m.out(PORT_DAC_DATA, v);
    EXPECT_EQ(m.in(PORT_DAC_WRITE_INDEX), 0x12) << "two entries written, the index on past them";
    const uint8_t* dac = m.pc.vga.dac();
    const uint8_t expected[6] = {0x01, 0x02, 0x03, 0x3F, 0x00, 0x3E};  // 6 bits kept
    EXPECT_TRUE(std::equal(expected, expected + 6, dac + 3 * 0x10));

    m.out(PORT_DAC_READ_INDEX, 0x10);
    EXPECT_EQ(m.in(PORT_DAC_READ_INDEX), DAC_STATE_READING);
    for (const uint8_t v : expected) EXPECT_EQ(m.in(PORT_DAC_DATA), v);
    // The read index has moved on to entry 12h, the mode set's (red 0, green 63).
    EXPECT_EQ(m.in(PORT_DAC_DATA), 0);
    EXPECT_EQ(m.in(PORT_DAC_DATA), 63);

    // An entry changes only when its blue comes: red and green alone, then a new index.
    m.out(PORT_DAC_WRITE_INDEX, 0x80);
    m.out(PORT_DAC_DATA, 0x11);
    m.out(PORT_DAC_DATA, 0x22);
    m.out(PORT_DAC_WRITE_INDEX, 0x81);
    EXPECT_EQ(dac[3 * 0x80], 0) << "entries 40h-FFh are black after the mode set";
    // The mode set's DAC: entry 14h is brown, 3Fh white.
    m.pc.bios.set_video_mode(VIDEO_MODE_TEXT_80X25);
    EXPECT_EQ(dac[3 * 0x14], 42);
    EXPECT_EQ(dac[3 * 0x14 + 1], 21);
    EXPECT_EQ(dac[3 * 0x14 + 2], 0);
    EXPECT_EQ(dac[3 * 0x3F + 1], 63);
}

TEST(VgaPalette, PaletteRegistersSetThroughTheFlipFlopPickTheDacEntryDrawn)
{
    struct Case {
        const char* what;
        uint8_t index, value;  // an attribute controller register
        uint8_t attribute;     // of a cell of full blocks
        uint8_t dac_entry;     // whose colour the cell then shows
    };
    const Case cases[] = {
        {"palette register 1 to entry 2Ah", 0x01, 0x2A, 0x01, 0x2A},
        {"palette register 6 to entry 06h: dark yellow, not brown", 0x06, 0x06, 0x06, 0x06},
        {"colour select bits 2-3 give the entry's bits 6-7", ATTRIBUTE_COLOUR_SELECT, 0x04, 0x0F,
         0x7F},
        {"colour plane enable 07h masks the intensity bit", ATTRIBUTE_COLOUR_PLANE_ENABLE, 0x07,
         0x0C, 0x04},
        {"P54S: colour select bits 0-1 give the entry's bits 4-5, not register 0Ah's 3Ah",
         ATTRIBUTE_MODE_CONTROL, 0x8C, 0x0A, 0x0A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        m.pc.vga.set_dac_entry(c.dac_entry, 0x3F, 0x20, 0x10);  // a colour no default has
        m.attribute(c.index, c.value);
        EXPECT_EQ(m.pc.vga.attribute_register(c.index), c.value);
        m.cell(0, 0, 0xDB, c.attribute);
        EXPECT_EQ(at(m.picture(), 3, 3), rgb(0x3F, 0x20, 0x10));
    }
}

TEST(VgaFontRam, TheLoadByHandSequenceWritesPlaneTwoAndReadsItBack)
{
    Machine m;
    const std::vector<uint8_t> text_before(m.pc.vga.text_memory(),
                                           m.pc.vga.text_memory() + emu::Vga::TEXT_MEMORY_BYTES);
    // In text mode A000:0000 answers nothing: a write there reaches no plane.
    m.pc.vga.cpu_write(A0000 + 0x41 * 32, 0x5A);
    EXPECT_EQ(m.pc.vga.font_plane()[0x41 * 32], emu::ROM_FONT_8X16[0x41][0]);
    EXPECT_EQ(m.pc.vga.cpu_read(A0000), 0xFF);

    m.open_font_plane();
    for (int row = 0; row < 16; ++row) {
        m.pc.vga.cpu_write(A0000 + 0x41 * 32 + static_cast<uint32_t>(row), CHECKER[row]);
        m.pc.vga.cpu_write(A0000 + 0x4000 + 0x42 * 32 + static_cast<uint32_t>(row), 0xF0);
    }
    EXPECT_EQ(m.pc.vga.cpu_read(A0000 + 0x41 * 32 + 14), 0xFF);
    EXPECT_EQ(m.pc.vga.cpu_read(A0000 + 0x4000 + 0x42 * 32), 0xF0);
    m.close_font_plane();

    const uint8_t* plane = m.pc.vga.font_plane();
    EXPECT_TRUE(std::equal(CHECKER, CHECKER + 16, plane + 0x41 * 32));
    EXPECT_EQ(plane[font_table_offset(1) + 0x42 * 32], 0xF0);
    EXPECT_TRUE(std::equal(text_before.begin(), text_before.end(), m.pc.vga.text_memory()))
        << "the font's bytes went into text memory too";
    // Text mode is back: B800:0000 is text memory again, and the new glyph is drawn.
    // (Column 1: the cursor stands on column 0.)
    m.pc.vga.cpu_write(B8000 + 2, 0x41);
    m.pc.vga.cpu_write(B8000 + 3, 0x07);
    EXPECT_EQ(m.pc.vga.text_memory()[2], 0x41);
    EXPECT_EQ(m.pc.vga.cpu_read(B8000 + 3), 0x07);
    const std::vector<uint32_t> pixels = m.picture();
    for (int row = 0; row < 16; ++row)
        EXPECT_EQ(row_bits(pixels, 9, row, LIGHT_GREY), CHECKER[row]) << "scanline " << row;
}

TEST(VgaFontRam, OddEvenWritesWithPlaneTwoEnabledReachTheFontAtEvenAddresses)
{
    // A map mask of 07h in odd/even mode: an even byte goes to planes 0 and 2, an odd to plane 1.
    Machine m;
    m.indexed(PORT_SEQUENCER_INDEX, SEQUENCER_MAP_MASK, 0x07);
    m.pc.vga.cpu_write(B8000 + 0x40, 0x12);
    m.pc.vga.cpu_write(B8000 + 0x41, 0x34);
    EXPECT_EQ(m.pc.vga.text_memory()[0x40], 0x12);
    EXPECT_EQ(m.pc.vga.text_memory()[0x41], 0x34);
    EXPECT_EQ(m.pc.vga.font_plane()[0x40], 0x12);
    EXPECT_EQ(m.pc.vga.font_plane()[0x41], emu::ROM_FONT_8X16[2][1]);
}

TEST(VgaFontRam, CharacterMapSelectWithAttributeBitThreeChoosesTheSecondFont)
{
    struct Case {
        const char* what;
        uint8_t map_select;  // SR 03h
        uint8_t attribute;
        bool second_font;  // table 1's glyph shows, not table 0's
    };
    const Case cases[] = {
        {"map A = 1, bit 3 set", 0x04, 0x0F, true},
        {"map A = 1, bit 3 clear", 0x04, 0x07, false},
        {"map B = 1, bit 3 clear", 0x01, 0x07, true},
        {"maps 0 and 0: one font of 256", 0x00, 0x0F, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        m.pc.bios.load_user_font(1, 0x41, 1, 16, CHECKER, false);
        m.indexed(PORT_SEQUENCER_INDEX, SEQUENCER_CHARACTER_MAP, c.map_select);
        m.cell(0, 1, 0x41, c.attribute);  // beside the cursor
        const std::vector<uint32_t> pixels = m.picture();
        const uint32_t foreground = rowscan::vga_palette_rgb(c.attribute & 0x0F);
        const uint8_t* expected = c.second_font ? CHECKER : emu::ROM_FONT_8X16[0x41];
        for (int row = 0; row < 16; ++row)
            EXPECT_EQ(row_bits(pixels, 9, row, foreground), expected[row]) << "scanline " << row;
    }
}

TEST(VgaCell, MaxScanLineSetsTheCellHeightAndTheClockingModeItsWidth)
{
    struct Case {
        const char* what;
        uint8_t max_scan_line;  // CRTC 09h
        uint8_t clocking_mode;  // SR 01h
        int height, width;
    };
    const Case cases[] = {
        {"mode 03h: 9x16", 0x4F, 0x00, 16, 9},
        {"8 lines", 0x47, 0x00, 8, 9},
        {"14 lines, 8 dots", 0x4D, 0x01, 14, 8},
        {"32 lines", 0x5F, 0x00, 32, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        m.indexed(PORT_CRTC_INDEX, CRTC_MAX_SCAN_LINE, c.max_scan_line);
        m.indexed(PORT_SEQUENCER_INDEX, SEQUENCER_CLOCKING_MODE, c.clocking_mode);
        // Full blocks in white at row 1, column 1: the cell from (w, h) to (2w - 1, 2h - 1).
        m.cell(1, 1, 0xDB, 0x0F);
        const std::vector<uint32_t> pixels = m.picture();
        const uint32_t white = 0xFFFFFF;
        EXPECT_EQ(rowscan::picture_width(rowscan::text_screen_of(m.pc.vga)), 80 * c.width);
        for (int y = 0; y < 3 * c.height; ++y) {
            for (int x = 0; x < 3 * c.width; ++x) {
                // DBh is line graphics: a 9th dot repeats its 8th. The ROM font's glyph has 16
                // scanlines; font RAM holds zeros below them.
                const bool inside = x >= c.width && x < 2 * c.width && y >= c.height &&
                                    y < c.height + std::min(c.height, 16);
                ASSERT_EQ(at(pixels, x, y) == white, inside) << "x " << x << " y " << y;
            }
        }
        if (c.width == 8) {
            EXPECT_EQ(at(pixels, 700, 0), 0u) << "past 640 dots: black";
        }
    }
}

// --- the video BIOS ----------------------------------------------------------------------

TEST(VgaBios, FontFunctionsThatFitTheCellSetItsHeightTheRowsAndTheCursor)
{
    std::vector<uint8_t> user_14(256 * 14, 0);
    for (size_t i = 0; i < 14; ++i) user_14[0x41 * 14 + i] = CHECKER[i];
    struct Case {
        const char* what;
        int function;  // AL: 10h user, 11h 8x14, 12h 8x8, 14h 8x16
        uint8_t height, rows, cursor_start, cursor_end;
        const uint8_t* glyph_a;  // 'A' as drawn
    };
    const Case cases[] = {
        {"1110h: a user font of 14 lines", 0x10, 14, 28, 11, 12, user_14.data() + 0x41 * 14},
        {"1111h: the ROM's 8x14", 0x11, 14, 28, 11, 12, emu::ROM_FONT_8X14[0x41]},
        {"1112h: the ROM's 8x8, 50 rows", 0x12, 8, 50, 6, 7, emu::ROM_FONT_8X8[0x41]},
        {"1114h: the ROM's 8x16", 0x14, 16, 25, 13, 14, emu::ROM_FONT_8X16[0x41]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        switch (c.function) {
        case 0x10: m.pc.bios.load_user_font(0, 0, 256, 14, user_14.data(), true); break;
        case 0x11: m.pc.bios.load_rom_font(emu::Bios::RomFont::f8x14, 0, true); break;
        case 0x12: m.pc.bios.load_rom_font(emu::Bios::RomFont::f8x8, 0, true); break;
        default: m.pc.bios.load_rom_font(emu::Bios::RomFont::f8x16, 0, true); break;
        }
        EXPECT_EQ(m.pc.vga.crtc(CRTC_MAX_SCAN_LINE), 0x40 | (c.height - 1));
        EXPECT_EQ(m.pc.bios.rows(), c.rows);
        EXPECT_EQ(m.pc.bios.character_height(), c.height);
        EXPECT_EQ(m.pc.vga.crtc(CRTC_CURSOR_START), c.cursor_start);
        EXPECT_EQ(m.pc.vga.crtc(CRTC_CURSOR_END), c.cursor_end);
        // 'A' on the last whole row: its glyph at row * height.
        const int last_row = c.rows - 1;
        m.cell(last_row, 2, 0x41, 0x07);
        const std::vector<uint32_t> pixels = m.picture();
        for (int scan = 0; scan < c.height; ++scan)
            EXPECT_EQ(row_bits(pixels, 18, last_row * c.height + scan, LIGHT_GREY), c.glyph_a[scan])
                << "scanline " << scan;
    }
}

TEST(VgaBios, FontWithoutFitLeavesTheCellAndFillsTheGlyphsRestWithBlank)
{
    Machine m;
    m.pc.bios.load_rom_font(emu::Bios::RomFont::f8x8, 0, false);
    EXPECT_EQ(m.pc.vga.crtc(CRTC_MAX_SCAN_LINE), 0x4F);
    EXPECT_EQ(m.pc.bios.rows(), 25);
    const uint8_t* glyph = m.pc.vga.font_plane() + 0xDB * 32;
    EXPECT_EQ(glyph[7], 0xFF);
    EXPECT_EQ(glyph[8], 0x00) << "scanlines past the font's 8 are blank";
}

TEST(VgaBios, SetDacEntryShowsInTheColourItsPaletteRegisterNames)
{
    Machine m;
    m.pc.bios.set_dac_entry(0x01, 63, 32, 0);  // AX=1010h BX=0001h: orange for colour 1
    m.cell(0, 0, 0xDB, 0x01);
    m.cell(0, 1, 0xDB, 0x09);  // colour 9 is DAC entry 39h: unchanged
    const std::vector<uint32_t> pixels = m.picture();
    EXPECT_EQ(at(pixels, 4, 4), 0xFF8200u);
    EXPECT_EQ(at(pixels, 13, 4), rowscan::vga_palette_rgb(9));
    // 1000h: colour 9 now names entry 01h as well.
    m.pc.bios.set_palette_register(0x09, 0x01);
    EXPECT_EQ(at(m.picture(), 13, 4), 0xFF8200u);
}

// --- the picture through the snapshot and the cache ----------------------------------------

TEST(VgaLook, TheModeSetsLookDrawnFromFontRamIsTheDefaultPicture)
{
    // Every character in every attribute, drawn once by default and once from the VGA's font
    // RAM, palette and DAC after a program reloads the same: the ROM font is the glyph table and
    // the DAC and palette the default colours, pixel for pixel.
    Machine m;
    for (int cell = 0; cell < 2000; ++cell)
        m.cell(cell / 80, cell % 80, static_cast<uint8_t>(cell), static_cast<uint8_t>(cell * 7));
    const rowscan::TextScreen plain = rowscan::text_screen_of(m.pc.vga);
    EXPECT_EQ(plain.look_id, 0u);
    std::vector<uint32_t> expected(static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
    rowscan::render_text_screen(plain, expected.data());
    m.pc.bios.load_rom_font(emu::Bios::RomFont::f8x16, 0, true);
    m.pc.bios.set_dac_entry(0x14, 42, 21, 0);
    const rowscan::TextScreen reloaded = rowscan::text_screen_of(m.pc.vga);
    EXPECT_NE(reloaded.look_id, 0u);
    EXPECT_NE(reloaded.look.font_plane, nullptr);
    EXPECT_EQ(m.picture(), expected);
}

TEST(VgaLook, EachLookAProgramMakesHasAnIdOfItsOwn)
{
    // One write makes a look, a mode set puts the default back, and the same one write after
    // it makes another look, which must not pass for the first.
    Machine m;
    const auto one_write = [&m](uint8_t red) {
        m.pc.bios.set_dac_entry(0x07, red, 0, 0);
        return rowscan::text_screen_of(m.pc.vga).look_id;
    };
    const uint64_t first = one_write(63);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(rowscan::text_screen_of(m.pc.vga).look_id, first) << "no change, the same id";
    m.pc.bios.set_video_mode(VIDEO_MODE_TEXT_80X25);
    EXPECT_EQ(rowscan::text_screen_of(m.pc.vga).look_id, 0u);
    const uint64_t second = one_write(32);
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);
    // Another VGA's look, made by the same write, is another look to a cache they share.
    Machine other;
    other.pc.bios.set_dac_entry(0x07, 63, 0, 0);
    const uint64_t others = rowscan::text_screen_of(other.pc.vga).look_id;
    EXPECT_NE(others, first);
    EXPECT_NE(others, second);
}

TEST(VgaLook, TheSnapshotKeepsItsLooksCopyAndTheScalerDrawsEachLookAfresh)
{
    Machine m;
    for (int cell = 0; cell < 2000; ++cell) m.cell(cell / 80, cell % 80, 0x41, 0x07);
    rowscan::FrameSnapshot snapshot;
    rowscan::FrameScaler scaler;
    scaler.set_target_size(SCREEN_WIDTH, SCREEN_HEIGHT);
    std::vector<uint32_t> target(static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
    auto scaled = [&] {
        scaler.draw(snapshot.screen(), target.data(), SCREEN_WIDTH);
        return target;
    };
    auto fresh = [&] {
        rowscan::FrameScaler new_scaler;
        new_scaler.set_target_size(SCREEN_WIDTH, SCREEN_HEIGHT);
        std::vector<uint32_t> pixels(target.size());
        new_scaler.draw(snapshot.screen(), pixels.data(), SCREEN_WIDTH);
        return pixels;
    };
    ASSERT_TRUE(snapshot.update(m.pc.vga));
    const std::vector<uint32_t> before = scaled();
    EXPECT_EQ(before, fresh());
    EXPECT_FALSE(snapshot.update(m.pc.vga)) << "nothing changed";

    // Only the font changes: a new frame, and the cache must not give back the old scanlines.
    m.pc.bios.load_user_font(0, 0x41, 1, 16, CHECKER, false);
    ASSERT_TRUE(snapshot.update(m.pc.vga));
    const std::vector<uint32_t> after = scaled();
    EXPECT_NE(after, before);
    EXPECT_EQ(after, fresh());

    // The snapshot draws the font it took, whatever the VGA holds since.
    m.pc.bios.load_rom_font(emu::Bios::RomFont::f8x16, 0, false);
    EXPECT_EQ(fresh(), after);
    // A colour alone changes the picture too.
    ASSERT_TRUE(snapshot.update(m.pc.vga));
    m.pc.bios.set_dac_entry(0x07, 0, 63, 0);
    ASSERT_TRUE(snapshot.update(m.pc.vga));
    const std::vector<uint32_t> green = scaled();
    EXPECT_EQ(green, fresh());
    EXPECT_EQ(green[0], 0u);
    EXPECT_NE(std::count(green.begin(), green.end(), 0x00FF00u), 0);
}

}  // namespace
