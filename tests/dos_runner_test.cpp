// SPDX-License-Identifier: MIT
// The x86 runner and what it reads: the link map, the .COM with its symbols, and tiny hand-made
// programs that each touch one part of the machine (ports, text memory, BIOS, DOS) or misbehave.
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "emu/rom_fonts.h"
#include "emu/x86/link_map.h"
#include "host/render/render.h"
#include "host/render/vga_screen.h"
#include "machine/ports.h"
#include "tests/dos_run.h"
#include "tests/vga_font_program.h"
#include "tests/vga_panning_program.h"
#include "text/text.h"

using emu::x86::ComProgram;
using emu::x86::ComRunner;
using emu::x86::LinkMap;
using namespace rowscan::testing;
using rowscan::CycleSink;
using rowscan::KeyScript;
using rowscan::ScriptedRun;

namespace {

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A program from machine code alone; its VIEW_STATE is taken to sit at its first byte.
ComProgram program_of(std::vector<uint8_t> code)
{
    ComProgram program;
    program.bytes = std::move(code);
    program.view_state_offset = ComProgram::LOAD_OFFSET;
    return program;
}

struct Machine {
    emu::VirtualClock clock;
    emu::Pc pc{clock};
};

constexpr uint8_t MOV_AH_4C_INT_21[] = {0xB4, 0x4C, 0xCD, 0x21};

std::vector<uint8_t> then_terminate(std::vector<uint8_t> code)
{
    code.insert(code.end(), std::begin(MOV_AH_4C_INT_21), std::end(MOV_AH_4C_INT_21));
    return code;
}

}  // namespace

// --- the link map --------------------------------------------------------------------------

TEST(LinkMap, ReadsSymbolLinesAndScriptAssignmentsOnly)
{
    const LinkMap map = LinkMap::parse(
        "Memory Configuration\n"
        "                0x00000100                        . = 0x100\n"
        ".text           0x00000100      0x346\n"
        " .text.start    0x00000100       0x1c crt0.o\n"
        "                0x00000100                _start\n"
        "                0x000002b3                START()\n"
        "                0x0000000000004334                TEXT_SIZE\n"
        "                0x000040c0                        __image_end = .\n"
        "                0x000040c4                in8(unsigned short)\n"
        "0x00009999 not_indented\n"
        "                0xZZ                      bad_address\n");
    const struct {
        const char* symbol;
        std::optional<uint32_t> address;
    } cases[] = {
        {"_start", 0x100},
        {"START()", 0x2B3},
        {"TEXT_SIZE", 0x4334},
        {"__image_end", 0x40C0},
        {"in8(unsigned short)", 0x40C4},
        {".text", std::nullopt},
        {".text.start", std::nullopt},
        {"crt0.o", std::nullopt},
        {"not_indented", std::nullopt},
        {"bad_address", std::nullopt},
        {".", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(map.address_of(c.symbol), c.address) << c.symbol;
}

TEST(LinkMap, TheBuildsMapPlacesTheViewersVariablesInsideTheProgram)
{
    const LinkMap map = LinkMap::parse(read_text(ComProgram::map_path_for(ROWSCAN_COM)));
    const size_t com_bytes = read_text(ROWSCAN_COM).size();
    for (const char* symbol : {"VIEW_STATE", "TEXT", "TEXT_SIZE", "_start"}) {
        const auto address = map.address_of(symbol);
        ASSERT_TRUE(address) << symbol;
        EXPECT_GE(*address, ComProgram::LOAD_OFFSET) << symbol;
        EXPECT_LT(*address, ComProgram::LOAD_OFFSET + com_bytes) << symbol;
    }
    EXPECT_EQ(map.address_of("_start"), ComProgram::LOAD_OFFSET);  // DOS enters at 100h
}

TEST(ComProgram, MapPathIsTheProgramsWithItsExtensionChanged)
{
    EXPECT_EQ(ComProgram::map_path_for("bin/ROWSCAN.COM"), "bin/ROWSCAN.map");
    EXPECT_EQ(ComProgram::map_path_for("ROWSCAN"), "ROWSCAN.map");
    EXPECT_EQ(ComProgram::map_path_for("a.b/ROWSCAN"), "a.b/ROWSCAN.map");
}

TEST(ComProgram, RefusesFilesThatDoNotMatchTheirMap)
{
    const std::string com = read_text(ROWSCAN_COM);
    const LinkMap map = LinkMap::parse(read_text(ComProgram::map_path_for(ROWSCAN_COM)));
    const LinkMap other_map = LinkMap::parse("                0x00000104                TEXT\n");
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const LinkMap* map;
        const char* error;
    } cases[] = {
        {"empty", {}, &map, "empty"},
        {"truncated", std::vector<uint8_t>(com.begin(), com.begin() + 512), &map,
         "outside the program"},
        {"too big for a segment", std::vector<uint8_t>(0xFF00, 0x90), &map, "at most 65278"},
        {"map without VIEW_STATE", std::vector<uint8_t>(com.begin(), com.end()), &other_map,
         "no symbol VIEW_STATE"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ComProgram::from(c.bytes, *c.map, &error)) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
    std::string error;
    EXPECT_FALSE(ComProgram::load(ROWSCAN_COM, "/nonexistent/ROWSCAN.map", &error));
    EXPECT_NE(error.find("link map"), std::string::npos) << error;
}

// The colour program's rows are its CELL_LINES, a byte rowscan-pack writes: a program whose byte
// the viewer cannot scroll by is refused before it runs.
TEST(ComProgram, TakesTheColourProgramsRowsOfEightToThirtyTwoLines)
{
    const ComProgram built = load_program(COLOUR_SHORT_COM);
    ASSERT_NE(built.cell_lines_offset, 0u);
    const LinkMap map = LinkMap::parse(read_text(ComProgram::map_path_for(COLOUR_SHORT_COM)));
    for (const int lines : {0, 7, 8, 14, 16, 32, 33, 255}) {
        SCOPED_TRACE(lines);
        std::vector<uint8_t> bytes = built.bytes;
        bytes[built.cell_lines_offset - ComProgram::LOAD_OFFSET] = static_cast<uint8_t>(lines);
        std::string error;
        const auto program = ComProgram::from(bytes, map, &error);
        if (lines >= 8 && lines <= 32) {
            ASSERT_TRUE(program) << error;
            EXPECT_EQ(program->cell_lines(), lines);
        } else {
            EXPECT_FALSE(program);
            EXPECT_NE(error.find("rows are " + std::to_string(lines) + " scanlines"),
                      std::string::npos)
                << error;
        }
    }
    // ROWSCAN.COM names no such byte: its rows are 16.
    EXPECT_EQ(load_program(ROWSCAN_COM).cell_lines(), 16);
}

// A map may name any 32-bit address. Address + length must not wrap round past 4 GiB into the
// image, and every byte of a symbol must be a byte of the file.
TEST(ComProgram, RefusesSymbolsWhoseBytesLeaveTheImage)
{
    const std::string com = read_text(ROWSCAN_COM);
    const std::vector<uint8_t> bytes(com.begin(), com.end());
    const LinkMap real = LinkMap::parse(read_text(ComProgram::map_path_for(ROWSCAN_COM)));
    const uint32_t image_end = ComProgram::LOAD_OFFSET + static_cast<uint32_t>(bytes.size());
    auto map_with = [&](const std::string& symbol, uint32_t address) {
        std::string text;
        for (const char* name : {"VIEW_STATE", "TEXT", "TEXT_SIZE"}) {
            char line[64];
            std::snprintf(line, sizeof line, "                0x%08x                %s\n",
                          name == symbol ? address : *real.address_of(name), name);
            text += line;
        }
        return LinkMap::parse(text);
    };
    const struct {
        const char* symbol;
        uint32_t address;
    } cases[] = {
        {"TEXT", 0xFFFFFFFE},           {"VIEW_STATE", 0xFFFFFFFC}, {"TEXT_SIZE", 0xFFFFFFFF},
        {"VIEW_STATE", 0xFFFFFFF8},     {"TEXT", 0x000000FF},       {"TEXT", image_end - 3},
        {"VIEW_STATE", image_end - 11}, {"TEXT_SIZE", image_end},   {"TEXT", 0x00010000},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ComProgram::from(bytes, map_with(c.symbol, c.address), &error))
            << c.symbol << " " << c.address;
        EXPECT_NE(error.find(std::string("puts ") + c.symbol + " outside the program"),
                  std::string::npos)
            << error;
    }
    // The last places that still fit are taken.
    std::string error;
    EXPECT_TRUE(ComProgram::from(bytes, map_with("VIEW_STATE", image_end - 12), &error)) << error;
    EXPECT_TRUE(ComProgram::from(bytes, map_with("TEXT_SIZE", image_end - 4), &error)) << error;
}

// The sheet pointer and length the program holds are checked like the map's addresses.
TEST(ComProgram, RefusesASheetPointerOutsideTheImage)
{
    const std::string com = read_text(ROWSCAN_COM);
    const LinkMap map = LinkMap::parse(read_text(ComProgram::map_path_for(ROWSCAN_COM)));
    const uint32_t text_at = *map.address_of("TEXT") - ComProgram::LOAD_OFFSET;
    const uint32_t size_at = *map.address_of("TEXT_SIZE") - ComProgram::LOAD_OFFSET;
    auto with_words = [&](uint32_t text, uint32_t size) {
        std::vector<uint8_t> bytes(com.begin(), com.end());
        for (int i = 0; i < 4; ++i) {
            bytes[text_at + i] = static_cast<uint8_t>(text >> (8 * i));
            bytes[size_at + i] = static_cast<uint8_t>(size >> (8 * i));
        }
        return bytes;
    };
    const uint32_t image_end = ComProgram::LOAD_OFFSET + static_cast<uint32_t>(com.size());
    const struct {
        uint32_t text, size;
    } cases[] = {
        {0xFFFFFFF0, 0x20}, {0x100, 0xFFFFFFFF}, {image_end - 1, 2}, {0x00, 1}, {image_end + 1, 0}};
    for (const auto& c : cases) {
        std::string error;
        const auto program = ComProgram::from(with_words(c.text, c.size), map, &error);
        ASSERT_TRUE(program) << error;
        EXPECT_FALSE(program->sheet(&error)) << c.text << " " << c.size;
        EXPECT_NE(error.find("lies outside the program"), std::string::npos) << error;
    }
    std::string error;
    EXPECT_TRUE(ComProgram::from(with_words(image_end - 1, 1), map, &error)->sheet(&error))
        << error;
    // A program made without a map has no sheet to show.
    EXPECT_FALSE(program_of({0x90}).sheet(&error));
    EXPECT_NE(error.find("outside"), std::string::npos) << error;
}

// --- the machine the program sees -----------------------------------------------------------

TEST(ComRunner, PortsGoToTheEmulatedBusByteByByte)
{
    Machine m;
    ComRunner runner(
        m.pc,
        program_of(then_terminate({
            0xB0, 0x5A, 0xE6, 0x21,  // mov al, 5Ah; out 21h, al: the 8259A's mask
            0xBA, 0xD4, 0x03,        // mov dx, 3D4h
            0xB8, 0x0A, 0x2D, 0xEF,  // mov ax, 2D0Ah; out dx, ax: CRTC index 0Ah, then data 2Dh
            0xB0, 0x00,              // mov al, 0: the return code
        })));
    const ComRunner::Result result = runner.run();
    EXPECT_EQ(result.outcome, ComRunner::Outcome::terminated) << result.error;
    EXPECT_EQ(m.pc.pic.mask(), 0x5A);
    EXPECT_EQ(m.pc.vga.crtc(CRTC_CURSOR_START), 0x2D);
    EXPECT_EQ(m.pc.vga.read_crtc_index(), CRTC_CURSOR_START);
    EXPECT_EQ(result.return_code, 0);
}

TEST(ComRunner, SegmentB800IsTheVgasTextMemory)
{
    Machine m;
    ComRunner runner(m.pc,
                     program_of(then_terminate({
                         0xB8, 0x00, 0xB8, 0x8E, 0xC0,              // mov ax, B800h; mov es, ax
                         0x26, 0xC7, 0x06, 0x02, 0x00, 0x41, 0x02,  // mov word es:[0002h], 0241h
                         0x26, 0xA0, 0x00, 0x00,  // mov al, es:[0000h]: the BIOS's blank, 20h
                     })));
    m.pc.vga.load_mode_03();
    const ComRunner::Result result = runner.run();
    EXPECT_EQ(m.pc.vga.text_memory()[2], 0x41);
    EXPECT_EQ(m.pc.vga.text_memory()[3], 0x02);
    EXPECT_EQ(result.return_code, 0x20);
}

TEST(ComRunner, ModeSetLeavesAl30hAndTheReturnCodeIsAl)
{
    Machine m;
    ComRunner runner(
        m.pc, program_of(then_terminate({0xB8, 0x03, 0x00, 0xCD, 0x10})));  // mov ax, 3; int 10h
    const ComRunner::Result result = runner.run();
    EXPECT_EQ(m.pc.bios.last_mode(), 0x03);
    EXPECT_EQ(result.return_code, 0x30);  // a program that forgets AL returns 30h, not 0
}

TEST(ComRunner, Int10hAx1003hSetsTheBlinkByBl)
{
    for (const uint8_t bl : {uint8_t{0x00}, uint8_t{0x01}}) {
        Machine m;
        m.pc.vga.load_mode_03();
        ComRunner runner(m.pc, program_of(then_terminate({
                                   0xB8, 0x03, 0x10,  // mov ax, 1003h
                                   0xB3, bl,          // mov bl, 0 or 1
                                   0xCD, 0x10,        // int 10h
                               })));
        const ComRunner::Result result = runner.run();
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(m.pc.vga.blink_enabled(), bl == 1) << "BL " << int(bl);
    }
}

// A program loads a glyph through the BIOS and one by hand, and colours through the BIOS, the
// DAC's ports and a palette register: the picture after it shows each.
TEST(ComRunner, AProgramsOwnGlyphsAndColoursAreWhatTheRendererDraws)
{
    Machine m;
    m.pc.keyboard.press(SCAN_ESC);  // it ends at Esc
    ComRunner runner(m.pc, program_of(font_and_palette_program()));
    const ComRunner::Result result = runner.run();
    ASSERT_EQ(result.outcome, ComRunner::Outcome::terminated) << result.error;
    std::vector<uint32_t> pixels(static_cast<size_t>(rowscan::SCREEN_WIDTH) *
                                 rowscan::SCREEN_HEIGHT);
    rowscan::render_text_screen(rowscan::text_screen_of(m.pc.vga), pixels.data());
    const auto colour = [](const uint8_t* dac) {
        return rowscan::dac_to_8bit(dac[0]) << 16 | rowscan::dac_to_8bit(dac[1]) << 8 |
               rowscan::dac_to_8bit(dac[2]);
    };
    const struct {
        const char* what;
        int column;
        const uint8_t* glyph;
        uint32_t foreground;
    } cells[] = {
        {"'A': its glyph from AX=1100h in DAC entry 01h from AX=1010h", 1, FONT_PROGRAM_GLYPH_A,
         colour(FONT_PROGRAM_DAC_01)},
        {"'B': its glyph through plane 2 in DAC entry 3Eh from 3C9h", 2, FONT_PROGRAM_GLYPH_B,
         colour(FONT_PROGRAM_DAC_3E)},
        {"'C': the ROM's glyph, colour 4 through palette register 4 to 3Eh", 3,
         rowscan::glyph_rows('C'), colour(FONT_PROGRAM_DAC_3E)},
    };
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.what);
        for (int y = 0; y < 16; ++y) {
            for (int dot = 0; dot < 8; ++dot) {
                const bool lit = cell.glyph[y] & (0x80 >> dot);
                const uint32_t pixel =
                    pixels[static_cast<size_t>(y) * rowscan::SCREEN_WIDTH + 9 * cell.column + dot];
                ASSERT_EQ(pixel, lit ? cell.foreground : 0u) << "dot " << dot << " scanline " << y;
            }
        }
    }
}

// 160-column rows started mid-row and panned a cell and some dots: the frame the program waits
// two retraces for is, dot for dot, what a VGA shows of them.
TEST(ComRunner, AProgramsWideRowsPannedShowAsOnAVga)
{
    const struct {
        uint8_t pel_panning;
        int dots;
    } cases[] = {{0x08, 0}, {0x03, 4}, {0x07, 8}, {0x00, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("AC 13h = " + std::to_string(c.pel_panning));
        Machine m;
        m.pc.keyboard.press(SCAN_ESC);
        LastFramePicture shown;
        m.pc.vga.set_retrace_listener(&shown);
        ComRunner runner(m.pc, program_of(panning_program(c.pel_panning)));
        const ComRunner::Result result = runner.run();
        m.pc.vga.set_retrace_listener(nullptr);
        ASSERT_EQ(result.outcome, ComRunner::Outcome::terminated) << result.error;
        EXPECT_GE(shown.frames, 2) << "the program waits for two retraces";
        EXPECT_EQ(m.pc.vga.crtc(CRTC_OFFSET), MODE_03_OFFSET) << "given back at its end";
        const std::vector<uint32_t>& pixels = shown.pixels;
        const std::vector<uint32_t> expected = panning_program_picture(c.dots);
        size_t differing = 0;
        for (size_t i = 0; i < pixels.size(); ++i) differing += pixels[i] != expected[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u);
    }
}

// The ROM's 8x8 font fitted to 50 rows, with a second font of 512 characters.
TEST(ComRunner, AProgramOfTwoFontsShowsFiftyRowsAndBoth)
{
    Machine m;
    m.pc.keyboard.press(SCAN_ESC);
    ComRunner runner(m.pc, program_of(two_fonts_program()));
    const ComRunner::Result result = runner.run();
    ASSERT_EQ(result.outcome, ComRunner::Outcome::terminated) << result.error;
    EXPECT_EQ(m.pc.bios.rows(), 50);
    std::vector<uint32_t> pixels(static_cast<size_t>(rowscan::SCREEN_WIDTH) *
                                 rowscan::SCREEN_HEIGHT);
    rowscan::render_text_screen(rowscan::text_screen_of(m.pc.vga), pixels.data());
    const struct {
        const char* what;
        int x, y;  // the cell's top left
        const uint8_t* glyph;
        uint32_t foreground;
    } cells[] = {
        {"'H' in colour 7: the 8x8 font", 0, 0, emu::ROM_FONT_8X8[0x48], 0xAAAAAA},
        {"'H' in colour 15: table 1's glyph, its first 8 scanlines", 9, 0, FONT_PROGRAM_GLYPH_B,
         0xFFFFFF},
        {"a full block on row 1, 8 lines down", 0, 8, emu::ROM_FONT_8X8[0xDB], 0xAAAAAA},
        {"'Z' on row 49", 79 * 9, 392, emu::ROM_FONT_8X8[0x5A], 0xAA5500},
    };
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.what);
        for (int y = 0; y < 8; ++y) {
            for (int dot = 0; dot < 8; ++dot) {
                const bool lit = cell.glyph[y] & (0x80 >> dot);
                const uint32_t pixel =
                    pixels[static_cast<size_t>(cell.y + y) * rowscan::SCREEN_WIDTH +
                           static_cast<size_t>(cell.x + dot)];
                ASSERT_EQ(pixel, lit ? cell.foreground : 0u) << "dot " << dot << " scanline " << y;
            }
        }
    }
}

// The video BIOS's font and palette functions, called as a program calls them; each program
// ends with the answer it read in AL, its return code.
TEST(ComRunner, Int10hFontAndPaletteFunctionsTakeAndGiveTheirRegisters)
{
    const struct {
        const char* what;
        std::vector<uint8_t> code;
        int return_code;
        std::function<bool(const emu::Pc&)> check;
    } cases[] = {
        {"1112h: 8x8 cells, and 40:84h holds the rows less one, 49",
         {0xB8, 0x12, 0x11, 0xB3, 0x00, 0xCD, 0x10,  // mov ax, 1112h; mov bl, 0; int 10h
          0xB8, 0x40, 0x00, 0x8E, 0xC0,              // mov ax, 40h; mov es, ax
          0x26, 0xA0, 0x84, 0x00},                   // mov al, es:[84h]
         49,
         [](const emu::Pc& pc) { return (pc.vga.crtc(CRTC_MAX_SCAN_LINE) & 0x1F) == 7; }},
        {"1012h: two DAC entries from ES:DX; 1015h reads the second's red back into DH",
         {0xB8, 0x12, 0x10, 0xBB, 0x20, 0x00,  // mov ax, 1012h; mov bx, 20h
          0xB9, 0x02, 0x00, 0xBA, 0x1A, 0x01,  // mov cx, 2; mov dx, 011Ah: the table
          0xCD, 0x10,                          // int 10h
          0xB8, 0x15, 0x10, 0xBB, 0x21, 0x00,  // mov ax, 1015h; mov bx, 21h
          0xCD, 0x10, 0x88, 0xF0,              // int 10h; mov al, dh
          0xEB, 0x06,                          // jmp over the table
          1,    2,    3,    4,    5,    6},
         4,
         [](const emu::Pc& pc) { return pc.vga.dac()[3 * 0x20 + 2] == 3; }},
        {"1000h sets palette register 5, 1007h reads it into BH",
         {0xB8, 0x00, 0x10, 0xBB, 0x05, 0x2A,  // mov ax, 1000h; mov bx, 2A05h
          0xCD, 0x10,                          // int 10h
          0xB8, 0x07, 0x10, 0xB7, 0x00,        // mov ax, 1007h; mov bh, 0
          0xCD, 0x10, 0x88, 0xF8},             // int 10h; mov al, bh
         0x2A,
         [](const emu::Pc& pc) { return pc.vga.attribute_register(5) == 0x2A; }},
        {"1104h: the ROM's 8x16 into table BL=1, the cell kept",
         {0xB8, 0x04, 0x11, 0xB3, 0x01, 0xCD, 0x10, 0xB0, 0x00},  // mov ax, 1104h; mov bl, 1
         0,
         [](const emu::Pc& pc) {
             const uint8_t* glyph = pc.vga.font_plane() + font_table_offset(1) + 0x41 * 32;
             return std::equal(glyph, glyph + 16, emu::ROM_FONT_8X16[0x41]) &&
                    pc.vga.crtc(CRTC_MAX_SCAN_LINE) == 0x4F;
         }},
        {"1103h: BL into the character map select",
         {0xB8, 0x03, 0x11, 0xB3, 0x24, 0xCD, 0x10, 0xB0, 0x00},  // mov ax, 1103h; mov bl, 24h
         0,
         [](const emu::Pc& pc) { return pc.vga.sequencer(SEQUENCER_CHARACTER_MAP) == 0x24; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        m.pc.bios.set_video_mode(VIDEO_MODE_TEXT_80X25);
        ComRunner runner(m.pc, program_of(then_terminate(c.code)));
        const ComRunner::Result result = runner.run();
        ASSERT_EQ(result.outcome, ComRunner::Outcome::terminated) << result.error;
        EXPECT_EQ(result.return_code, c.return_code);
        EXPECT_TRUE(c.check(m.pc));
    }
}

TEST(ComRunner, DosWritesAStringUpToItsDollarSign)
{
    Machine m;
    ComRunner runner(m.pc, program_of(then_terminate({
                               0xBA,
                               0x0B,
                               0x01,
                               0xB4,
                               0x09,
                               0xCD,
                               0x21,  // mov dx, 010Bh; mov ah, 9; int 21h
                               0xB0,
                               0x00,
                               0xEB,
                               0x03,  // mov al, 0; jmp over the string
                               'H',
                               'i',
                               '$',
                           })));
    const ComRunner::Result result = runner.run();
    EXPECT_EQ(result.outcome, ComRunner::Outcome::terminated) << result.error;
    EXPECT_EQ(m.pc.dos.console(), "Hi");
}

// The flag test every DOS program uses to tell the CPUs apart, run on each model: FLAGS after
// POPF of bits 12-15 cleared, then set. Returned in AL: the high nibble of each.
TEST(ComRunner, EachCpuModelKeepsFlagsBits12To15AsThatCpuDoes)
{
    const std::vector<uint8_t> code = then_terminate({
        0x9C, 0x58, 0x25, 0xFF, 0x0F,  // pushf; pop ax; and ax, 0FFFh
        0x50, 0x9D, 0x9C, 0x5B,        // push ax; popf; pushf; pop bx
        0x0D, 0x00, 0xF0,              // or ax, F000h
        0x50, 0x9D, 0x9C, 0x59,        // push ax; popf; pushf; pop cx
        0x88, 0xF8, 0x24, 0xF0,        // mov al, bh; and al, F0h: bits 12-15 after clearing
        0x88, 0xEA, 0xB1, 0x04,        // mov dl, ch; mov cl, 4
        0xD2, 0xEA, 0x08, 0xD0,        // shr dl, cl; or al, dl: bits 12-15 after setting
    });
    const struct {
        ComRunner::Cpu cpu;
        int flags;
    } cases[] = {
        {ComRunner::Cpu::i8086, 0xFF},  // always set
        {ComRunner::Cpu::i286, 0x00},   // always clear in real mode
        {ComRunner::Cpu::i386, 0x07},   // IOPL and NT as written; bit 15 stays clear
    };
    for (const auto& c : cases) {
        Machine m;
        ComRunner runner(m.pc, program_of(code));
        runner.set_cpu(c.cpu);
        const ComRunner::Result result = runner.run();
        EXPECT_EQ(result.outcome, ComRunner::Outcome::terminated) << result.error;
        EXPECT_EQ(result.return_code, c.flags) << static_cast<int>(c.cpu);
    }
}

TEST(ComRunner, OlderCpuModelsRefuseTheFirst386Instruction)
{
    const struct {
        const char* name;
        ComRunner::Cpu cpu;
        std::vector<uint8_t> code;
        const char* error;  // empty: it runs
    } cases[] = {
        {"MOVZX on a 286",
         ComRunner::Cpu::i286,
         {0x66, 0x0F, 0xB7, 0xE4},
         "a 386 instruction on a 286) at 1000:0100"},
        {"MOVZX without 66h on an 8086",
         ComRunner::Cpu::i8086,
         {0x0F, 0xB7, 0xE4},
         "on an 8086) at 1000:0100"},
        {"a 32-bit address on a 286",
         ComRunner::Cpu::i286,
         {0x67, 0x8B, 0x00},
         "a 386 instruction on a 286"},
        {"FS: on a 286",
         ComRunner::Cpu::i286,
         {0x64, 0xA0, 0x00, 0x00},
         "a 386 instruction on a 286"},
        {"SMSW is the 286's own", ComRunner::Cpu::i286,
         then_terminate({0x0F, 0x01, 0xE0, 0xB0, 0x00}), ""},
        {"MOVZX on a 386", ComRunner::Cpu::i386,
         then_terminate({0x66, 0x0F, 0xB7, 0xC4, 0xB0, 0x00}), ""},
    };
    for (const auto& c : cases) {
        Machine m;
        ComRunner runner(m.pc, program_of(c.code));
        runner.set_cpu(c.cpu);
        const ComRunner::Result result = runner.run();
        if (*c.error) {
            EXPECT_EQ(result.outcome, ComRunner::Outcome::faulted) << c.name;
            EXPECT_NE(result.error.find(std::string("CPU fault: invalid opcode (#UD, ") + ""),
                      std::string::npos)
                << c.name << ": " << result.error;
            EXPECT_NE(result.error.find(c.error), std::string::npos)
                << c.name << ": " << result.error;
        } else {
            EXPECT_EQ(result.outcome, ComRunner::Outcome::terminated)
                << c.name << ": " << result.error;
        }
    }
}

// ROWSCAN.COM is 386 code behind an 8086 check: on an older CPU it says so through DOS and
// ends with return code 1 before any 386 instruction or any change to the machine.
TEST(ComRunner, RowscanComOnAnOlderCpuSaysItNeedsA386AndTouchesNothing)
{
    for (const ComRunner::Cpu cpu : {ComRunner::Cpu::i8086, ComRunner::Cpu::i286}) {
        SCOPED_TRACE(cpu == ComRunner::Cpu::i8086 ? "8086" : "286");
        Machine m;
        m.pc.vga.fill_cells(0, 'x', 2000, 0x1F);  // what the user had on the screen
        const std::vector<uint8_t> screen(m.pc.vga.text_memory(),
                                          m.pc.vga.text_memory() + emu::Vga::TEXT_MEMORY_BYTES);
        const uint8_t mask = m.pc.pic.mask();
        const KeyScript script = parse_script("51*5 01");
        CycleSink quiet;
        ComRunner runner(m.pc, load_program(ROWSCAN_COM));
        runner.set_cpu(cpu);
        ScriptedRun run(
            m.pc, script, [&runner] { return runner.view_state(); }, quiet);
        const ComRunner::Result result = runner.run();
        EXPECT_EQ(result.outcome, ComRunner::Outcome::terminated) << result.error;
        EXPECT_EQ(result.return_code, 1);
        EXPECT_EQ(m.pc.dos.console(), "ROWSCAN needs a 386 or later.\r\n");
        EXPECT_EQ(run.cycles_run(), 0u);  // never polled the VGA
        EXPECT_EQ(m.pc.bios.mode_sets(), 0u);
        EXPECT_EQ(m.pc.pic.mask(), mask);
        EXPECT_EQ(m.pc.vga.crtc(CRTC_CURSOR_START), 0x0D);
        EXPECT_EQ(std::vector<uint8_t>(m.pc.vga.text_memory(),
                                       m.pc.vga.text_memory() + emu::Vga::TEXT_MEMORY_BYTES),
                  screen);
        EXPECT_LT(runner.instructions(), 40u);
    }
}

TEST(ComRunner, RowscanComEndsWithReturnCodeZeroAfterItsModeSet)
{
    Machine m;
    const KeyScript script = parse_script("51*5 01");
    ComRunner runner(m.pc, load_program(ROWSCAN_COM));
    CycleSink quiet;
    ScriptedRun run(
        m.pc, script, [&runner] { return runner.view_state(); }, quiet);
    const ComRunner::Result result = runner.run();
    EXPECT_EQ(result.outcome, ComRunner::Outcome::terminated) << result.error;
    EXPECT_EQ(result.return_code, 0);
    EXPECT_EQ(m.pc.bios.mode_sets(), 2u);
    EXPECT_EQ(m.pc.pic.mask(), 0x00);
    EXPECT_EQ(m.pc.dos.console(), "");  // a 386: no complaint
}

// The page copy is the one loop that runs thousands of times a frame: lodsb, stosw, loop, three
// instructions a cell, with the attribute loaded before it. Down held copies every 16th frame and
// takes the same path without the copy in between, so the difference is the copy alone. The
// program is ROWSCAN.COM's code on the built-in sheet, whatever sheet the build has: 400 frames of
// Down must not reach its end, where a page is partly blanks.
TEST(ComRunner, RowscanComCopiesThePageInThreeInstructionsACell)
{
    struct Costs final : CycleSink {
        const ComRunner* runner = nullptr;
        uint64_t at_last = 0;
        std::vector<std::pair<uint64_t, bool>> cycles;  // instructions, and whether it copied
        void on_start(const rowscan::StartReport&) override { at_last = runner->instructions(); }
        void on_cycle(const rowscan::CycleReport& r) override
        {
            cycles.emplace_back(runner->instructions() - at_last, r.copies > 0);
            at_last = runner->instructions();
        }
    };
    for (const char* com : {BUILTIN_COM, WHITE_ON_BLUE_COM}) {
        SCOPED_TRACE(com);
        Machine m;
        const KeyScript script = parse_script("50*400");
        ComRunner runner(m.pc, load_program(com));
        Costs costs;
        costs.runner = &runner;
        {
            ScriptedRun run(
                m.pc, script, [&runner] { return runner.view_state(); }, costs);
            runner.run();
        }
        uint64_t moved = UINT64_MAX, copied = UINT64_MAX;
        for (size_t i = 20; i < costs.cycles.size(); ++i) {
            uint64_t& cost = costs.cycles[i].second ? copied : moved;
            cost = std::min(cost, costs.cycles[i].first);
        }
        ASSERT_NE(copied, UINT64_MAX);
        ASSERT_NE(moved, UINT64_MAX);
        // Three a cell and a few dozen of set-up a copy (measured: 43 with GCC, 63 with Clang):
        // at most 3.05 a cell, where one instruction more a cell would be 4.
        EXPECT_GE(copied - moved, 3u * PAGE_CELLS);
        EXPECT_LE(copied - moved, 305u * PAGE_CELLS / 100);
    }
}

TEST(ComRunner, HaltingTheMachineStopsTheProgram)
{
    Machine m;
    const KeyScript script = parse_script("51*7");
    CycleSink quiet;
    ComRunner runner(m.pc, load_program(ROWSCAN_COM));
    ScriptedRun run(
        m.pc, script, [&runner] { return runner.view_state(); }, quiet);
    const ComRunner::Result result = runner.run();
    EXPECT_EQ(result.outcome, ComRunner::Outcome::halted) << result.error;
    EXPECT_FALSE(result.return_code);
    EXPECT_EQ(run.cycles_run(), 7u);
    EXPECT_EQ(runner.view_state().Y_ADD, 3);  // VIEW_STATE read back from the program's memory
}

// --- programs that go wrong end with an error, never a hang ---------------------------------

TEST(ComRunner, MisbehavingProgramsEndWithAClearError)
{
    const struct {
        const char* name;
        std::vector<uint8_t> code;
        ComRunner::Outcome outcome;
        const char* error;
    } cases[] = {
        {"a tight loop", {0xEB, 0xFE}, ComRunner::Outcome::ran_away, "ran away"},
        {"polls the VGA but never reads a key",
         {0xBA, 0xDA, 0x03, 0xEC, 0xEB, 0xFD},
         ComRunner::Outcome::ran_away,
         "without a new cycle"},
        {"an undefined instruction",
         {0x90, 0x0F, 0x0B},
         ComRunner::Outcome::faulted,
         "at 1000:0101"},
        {"an interrupt the machine lacks", {0xCD, 0x33}, ComRunner::Outcome::faulted, "INT 33h"},
        {"a DOS call it does not provide",
         {0xB4, 0x3D, 0xCD, 0x21},
         ComRunner::Outcome::faulted,
         "INT 21h AH=3Dh"},
        {"a DOS string without its '$'",
         {0xBA, 0x00, 0xFF, 0xB4, 0x09, 0xCD, 0x21},
         ComRunner::Outcome::faulted,
         "the string at DS:FF00 has no '$' before the segment ends at 1000:0105"},
        {"a stack pointer past 64 KiB",
         {0x66, 0xBC, 0x00, 0x00, 0x01, 0x00, 0x67, 0x66, 0x8B, 0x04, 0x24},
         ComRunner::Outcome::faulted,
         "CPU fault"},  // mov esp, 10000h; mov eax, [esp]
        {"a REP with a 32-bit count",
         {0x66, 0xB9, 0x00, 0x00, 0x00, 0x40, 0x67, 0xF3, 0xAA},
         ComRunner::Outcome::faulted,
         "1073741824 repeats would run past the 64 KiB segment at 1000:0106"},
        // mov ax, 2000h; mov es, ax; again: mov cx, FFFFh; rep stosb; jmp again
        {"a loop of REP STOSB with CX = FFFFh",
         {0xB8, 0x00, 0x20, 0x8E, 0xC0, 0xB9, 0xFF, 0xFF, 0xF3, 0xAA, 0xEB, 0xF9},
         ComRunner::Outcome::ran_away,
         "each repeat of a string instruction counted"},
        {"a divide by zero",
         {0x31, 0xC0, 0xF7, 0xF0},
         ComRunner::Outcome::faulted,
         "CPU fault: divide error (#DE) at 1000:0102"},
        // Divides the host's own division would trap on, ending the harness with SIGFPE.
        {"AAM 0", {0xD4, 0x00}, ComRunner::Outcome::faulted, "divide error (#DE) at 1000:0100"},
        {"IDIV of 80000000h by -1",
         {0xBA, 0x00, 0x80, 0x31, 0xC0, 0xBB, 0xFF, 0xFF, 0xF7, 0xFB},
         ComRunner::Outcome::faulted,
         "divide error (#DE) at 1000:0108"},
        {"IDIV of 8000000000000000h by -1",
         {0x66, 0xBA, 0, 0, 0, 0x80, 0x66, 0x31, 0xC0, 0x66, 0xBB, 0xFF, 0xFF, 0xFF, 0xFF, 0x66,
          0xF7, 0xFB},
         ComRunner::Outcome::faulted,
         "divide error (#DE) at 1000:010F"},
        {"IDIV of 80000000h by 2 overflows too",
         {0xBA, 0x00, 0x80, 0x31, 0xC0, 0xBB, 0x02, 0x00, 0xF7, 0xFB},
         ComRunner::Outcome::faulted,
         "divide error (#DE) at 1000:0108"},
        {"an INT 00h instruction is no divide error",
         {0xCD, 0x00},
         ComRunner::Outcome::faulted,
         "INT 00h AH=00h, which this machine does not provide"},
    };
    for (const auto& c : cases) {
        Machine m;
        ComRunner runner(m.pc, program_of(c.code));
        runner.set_cycle_budget(100'000);
        const ComRunner::Result result = runner.run();
        EXPECT_EQ(result.outcome, c.outcome) << c.name << ": " << result.error;
        EXPECT_NE(result.error.find(c.error), std::string::npos) << c.name << ": " << result.error;
        EXPECT_LE(runner.instructions(), 100'010u)
            << c.name;  // the budget, and the few before a first poll
        EXPECT_LE(runner.work(), 100'000u + 0xFFFF)
            << c.name;  // and one string instruction's repeats
    }
}

// The 386 refuses an instruction longer than 15 bytes, however its prefixes repeat; a program
// could otherwise hide a REP with ECX = FFFFFFFFh behind them and run for a minute.
TEST(ComRunner, InstructionsLongerThanFifteenBytesFault)
{
    const std::vector<uint8_t> ecx_max = {0x66, 0xB9, 0xFF,
                                          0xFF, 0xFF, 0xFF};  // mov ecx, FFFFFFFFh
    auto with_prefixes = [&](size_t count, std::vector<uint8_t> tail) {
        std::vector<uint8_t> code = ecx_max;
        code.insert(code.end(), count, 0x2E);  // CS:, again and again
        code.insert(code.end(), tail.begin(), tail.end());
        return code;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> code;
        ComRunner::Outcome outcome;
        const char* error;
    } cases[] = {
        {"16 prefixes, then 67 F3 AA", with_prefixes(16, {0x67, 0xF3, 0xAA}),
         ComRunner::Outcome::faulted,
         "general protection (#GP, an instruction longer than 15 bytes) at 1000:0106"},
        {"15 prefixes, then NOP", with_prefixes(15, {0x90}), ComRunner::Outcome::faulted,
         "longer than 15 bytes"},
        {"14 prefixes and NOP: 15 bytes", then_terminate(with_prefixes(14, {0x90, 0xB0, 0x00})),
         ComRunner::Outcome::terminated, ""},
        {"12 prefixes, then 67 F3 AA", with_prefixes(12, {0x67, 0xF3, 0xAA}),
         ComRunner::Outcome::faulted, "4294967295 repeats would run past the 64 KiB segment"},
    };
    for (const auto& c : cases) {
        Machine m;
        ComRunner runner(m.pc, program_of(c.code));
        const ComRunner::Result result = runner.run();
        EXPECT_EQ(result.outcome, c.outcome) << c.name << ": " << result.error;
        EXPECT_NE(result.error.find(c.error), std::string::npos) << c.name << ": " << result.error;
        EXPECT_LE(runner.work(), 10u) << c.name;
    }
}

// Repeats are work: a budget that lets ROWSCAN.COM run is one its own string instructions fit.
TEST(ComRunner, StringRepeatsAreChargedAsDone)
{
    Machine m;
    ComRunner runner(
        m.pc,
        program_of(then_terminate({
            0xB8, 0x00, 0x20, 0x8E, 0xC0,  // mov ax, 2000h; mov es, ax
            0xB9, 0x00, 0x10, 0xF3, 0xAA,  // mov cx, 1000h; rep stosb
            0xB9, 0x00, 0x10, 0x31, 0xFF,  // mov cx, 1000h; xor di, di
            0xB0, 0x01, 0xF3, 0xAE,  // mov al, 1; repe scasb: the first byte differs, one repeat
            0xB0, 0x00,
        })));
    const ComRunner::Result result = runner.run();
    EXPECT_EQ(result.outcome, ComRunner::Outcome::terminated) << result.error;
    EXPECT_EQ(runner.instructions(), 11u);
    EXPECT_EQ(runner.work(), 11u + 0x1000 + 1);
}

// A program that polls the VGA twice, reads a key and writes the interrupt mask, again and
// again, looks like a viewer whose every cycle begins its exit. The driver still counts its
// cycles, so it plays the script through and stops at its end.
TEST(ComRunner, AProgramThatWritesTheMaskEveryCycleStillMovesThroughTheScript)
{
    const std::vector<uint8_t> code = {
        0xBA, 0xDA, 0x03,  // mov dx, 3DAh
        0xEC, 0xEC,        // again: in al, dx; in al, dx
        0xE4, 0x60,        // in al, 60h
        0xE6, 0x21,        // out 21h, al
        0xEB, 0xF8,        // jmp again
    };
    Machine m;
    const KeyScript script = parse_script("51*40 01");
    CycleSink quiet;
    ComRunner runner(m.pc, program_of(code));
    runner.set_cycle_budget(1'000);
    ScriptedRun run(
        m.pc, script, [&runner] { return runner.view_state(); }, quiet);
    const ComRunner::Result result = runner.run();
    EXPECT_EQ(result.outcome, ComRunner::Outcome::halted) << result.error;
    EXPECT_EQ(run.cycles_run(), 41u);
    EXPECT_EQ(m.pc.pic.mask(), 0x01);  // the Esc of the last cycle, written as a mask
}

TEST(ComRunner, BudgetCountsFromTheStartOfEachCycle)
{
    // ROWSCAN.COM with the built-in sheet runs thousands of cycles (to its end and on) on a budget
    // far below their total, but not on one below the cost of its start-up.
    const KeyScript script = parse_script("51*2000");
    for (const auto& [budget, outcome] :
         {std::pair{uint64_t{200'000}, ComRunner::Outcome::halted},
          std::pair{uint64_t{2'000}, ComRunner::Outcome::ran_away}}) {
        Machine m;
        CycleSink quiet;
        ComRunner runner(m.pc, load_program(BUILTIN_COM));
        runner.set_cycle_budget(budget);
        ScriptedRun run(
            m.pc, script, [&runner] { return runner.view_state(); }, quiet);
        const ComRunner::Result result = runner.run();
        EXPECT_EQ(result.outcome, outcome) << budget << ": " << result.error;
        if (outcome == ComRunner::Outcome::halted) {
            EXPECT_GT(runner.instructions(), budget);
        }
    }
}

// --- the retrace wait, on exact time ----------------------------------------------------------

// WAITRET waits for a retrace to begin, then for it to end. On fast time a wait missing either
// loop still paces its loop to the frame, because each poll that finds the bit unchanged moves
// time to the next edge; on exact time it runs as on the hardware, and the driver catches the
// first cycle that does not take one frame. Both the DOS side and a native loop are checked.
enum class Wait { both_loops, only_until_retrace, only_while_retrace };

std::vector<uint8_t> wait_then_read_key(Wait wait)
{
    const std::vector<uint8_t> until_retrace = {0xEC, 0xA8, 0x08, 0x74,
                                                0xFB};  // in; test al, 8; jz
    const std::vector<uint8_t> while_retrace = {0xEC, 0xA8, 0x08, 0x75,
                                                0xFB};  // in; test al, 8; jnz
    std::vector<uint8_t> code = {0xBA, 0xDA, 0x03};     // mov dx, 3DAh
    if (wait != Wait::only_while_retrace)
        code.insert(code.end(), until_retrace.begin(), until_retrace.end());
    if (wait != Wait::only_until_retrace)
        code.insert(code.end(), while_retrace.begin(), while_retrace.end());
    code.insert(code.end(), {0xE4, 0x60});  // in al, 60h
    const int back = 3 - static_cast<int>(code.size() + 2);
    code.insert(code.end(), {0xEB, static_cast<uint8_t>(back)});  // jmp to the wait
    return code;
}

void native_wait_then_read_key(emu::Pc& pc, Wait wait)
{
    // A halted machine answers FFh, retrace bit set: the loops look at halted() as well.
    while (!pc.halted()) {
        if (wait != Wait::only_while_retrace) {
            while (!(STATUS_VERTICAL_RETRACE & pc.bus.in(PORT_INPUT_STATUS_1)) && !pc.halted()) {
            }
        }
        if (wait != Wait::only_until_retrace) {
            while ((STATUS_VERTICAL_RETRACE & pc.bus.in(PORT_INPUT_STATUS_1)) && !pc.halted()) {
            }
        }
        pc.bus.in(PORT_KBC_DATA);
    }
}

TEST(ExactTime, ARetraceWaitMissingEitherLoopIsCaught)
{
    const struct {
        const char* name;
        Wait wait;
        emu::Timing timing;
        bool caught;
    } cases[] = {
        {"both loops, fast", Wait::both_loops, emu::Timing::fast, false},
        {"both loops, exact", Wait::both_loops, emu::Timing::exact, false},
        // Caught on fast time too, but only by chance of phase: its first cycle, begun at power-on,
        // ends as a retrace begins, before any has ended; every later one takes a frame.
        {"only until the retrace, fast", Wait::only_until_retrace, emu::Timing::fast, true},
        {"only until the retrace, exact", Wait::only_until_retrace, emu::Timing::exact, true},
        {"only while the retrace, fast", Wait::only_while_retrace, emu::Timing::fast, false},
        {"only while the retrace, exact", Wait::only_while_retrace, emu::Timing::exact, true},
    };
    const KeyScript script = parse_script("00*30");
    for (const auto& c : cases) {
        for (const bool dos : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (dos ? ", DOS" : ", native"));
            Machine m;
            m.pc.set_timing(c.timing);
            CycleSink quiet;
            ComRunner runner(m.pc, program_of(wait_then_read_key(c.wait)));
            ScriptedRun run(
                m.pc, script, [&runner] { return runner.view_state(); }, quiet);
            if (dos) {
                const ComRunner::Result result = runner.run();
                EXPECT_EQ(result.outcome, ComRunner::Outcome::halted) << result.error;
            } else {
                native_wait_then_read_key(m.pc, c.wait);
            }
            if (c.caught) {
                EXPECT_NE(run.pacing_error().find("vertical retraces ended between"),
                          std::string::npos)
                    << run.pacing_error();
                EXPECT_LT(run.cycles_run(), 30u);
            } else {
                EXPECT_EQ(run.pacing_error(), "");
                EXPECT_EQ(run.cycles_run(), 30u);
                // Thirty frames, one retrace each, whichever way time moved.
                EXPECT_EQ(emu::Vga::retrace_ends_by(m.clock.now_ns()), 30u);
            }
        }
    }
}

// The bus takes its microsecond an access on exact time, and no time on fast time.
TEST(ExactTime, EachPortAccessTakesAnIsaBusCycle)
{
    for (const emu::Timing timing : {emu::Timing::fast, emu::Timing::exact}) {
        Machine m;
        m.pc.set_timing(timing);
        for (int i = 0; i < 10; ++i) m.pc.bus.in(PORT_KBC_DATA);
        m.pc.bus.out(PORT_PIC1_MASK, 0xFB);
        m.pc.bus.in(0x1234);  // nothing there: the cycle still runs
        EXPECT_EQ(m.clock.now_ns(),
                  timing == emu::Timing::exact ? 12 * emu::Bus::ISA_ACCESS_NS : 0);
    }
    // On exact time a poll answers with its own moment: polls taken a microsecond apart show the
    // retrace begin and end where the VGA's timing puts them.
    Machine m;
    m.pc.set_timing(emu::Timing::exact);
    emu::Nanoseconds began = -1, ended = -1;
    while (ended < 0) {
        const emu::Nanoseconds t = m.clock.now_ns();
        const bool retrace = STATUS_VERTICAL_RETRACE & m.pc.bus.in(PORT_INPUT_STATUS_1);
        if (retrace && began < 0) began = t;
        if (!retrace && began >= 0) ended = t;
    }
    EXPECT_NEAR(static_cast<double>(began), 13'092'000,
                1'000);  // line 412 of 449, to the microsecond
    EXPECT_NEAR(static_cast<double>(ended), 13'156'000, 1'000);  // line 414
}
