// SPDX-License-Identifier: MIT
// The viewer on the emulated PC, driven by key scripts: start-up and exit, the scroll step, speed
// control and the text page, checked through the fields the trace reports.
#include <tuple>

#include <gtest/gtest.h>

#include "host/harness/tour.h"
#include "machine/ports.h"
#include "tests/viewer_run.h"
#include "text/text.h"

using rowscan::testing::numbered_sheet;
using rowscan::testing::sheet_buffer_of;
using rowscan::testing::ViewerRun;

namespace {

int16_t signed_offset(uint16_t offset) { return static_cast<int16_t>(offset); }

// What 27 rows copied from row offset `start` must look like: the 16-bit offsets wrap, the row at
// FFB0h is the row before the sheet, and nothing outside the buffer is shown. A plain sheet's
// cells and blanks are in its one attribute; a colour sheet's cells take their attributes from its
// plane, and its blanks are 02h.
std::vector<uint8_t> expected_page(const std::vector<uint8_t>& buffer, uint16_t start,
                                   const std::vector<uint8_t>* attributes = nullptr,
                                   uint8_t plain_attribute = BUILT_TEXT_ATTRIBUTE)
{
    std::vector<uint8_t> cells;
    for (uint32_t i = 0; i < PAGE_CELLS; ++i) {
        const uint16_t offset = static_cast<uint16_t>(start + i);
        const bool before_sheet = start == ROW_BEFORE_SHEET && i < 80;
        const bool wrapped = start != ROW_BEFORE_SHEET && start + i >= 0x10000;
        const bool inside = !before_sheet && !wrapped && offset < buffer.size();
        cells.push_back(inside ? buffer[offset] : ' ');
        cells.push_back(attributes ? (inside ? (*attributes)[offset] : COLOUR_BLANK_ATTRIBUTE)
                                   : plain_attribute);
    }
    return cells;
}

std::vector<uint8_t> page_in_memory(const emu::Vga& vga)
{
    return std::vector<uint8_t>(vga.text_memory(), vga.text_memory() + PAGE_CELLS * 2);
}

const std::vector<uint8_t>& builtin_buffer() { return rowscan::testing::builtin_sheet_buffer(); }

}  // namespace

// --- start-up, the cycle and the exit --------------------------------------------------------

TEST(FrameLoop, StartTakesTheMachineAndShowsTheTopOfTheSheet)
{
    ViewerRun v;
    v.run("");
    ASSERT_TRUE(v.start);
    EXPECT_EQ(v.start->mask, 0xFB);
    EXPECT_EQ(v.start->mode, 0x03);
    EXPECT_EQ(v.start->cursor_start, 0x2D);
    EXPECT_EQ(v.start->state.END_LINE, 13360);
    EXPECT_EQ(page_in_memory(v.pc.vga), expected_page(builtin_buffer(), 0));
    EXPECT_EQ(v.pc.vga.crtc(CRTC_PRESET_ROW_SCAN), 0);
    EXPECT_TRUE(v.script_ended);
    EXPECT_TRUE(v.cycles.empty());
    EXPECT_FALSE(v.return_code);
}

TEST(FrameLoop, EscEndsInTheCycleItIsReadAfterThatFramesMotion)
{
    ViewerRun v;
    v.run("50 50 01 50 50");
    ASSERT_EQ(v.cycles.size(), 3u);
    EXPECT_EQ(v.state(3).HCOUNT, 2);  // the Esc cycle still moved
    EXPECT_FALSE(v.script_ended);
    ASSERT_TRUE(v.return_code);
    EXPECT_EQ(*v.return_code, 0);
    EXPECT_EQ(v.pc.pic.mask(), 0x00);
    EXPECT_EQ(v.pc.bios.mode_sets(), 2u);
    // The mode set afresh: screen cleared, the BIOS's cursor back.
    EXPECT_EQ(v.pc.vga.crtc(CRTC_CURSOR_START), 0x0D);
    EXPECT_EQ(v.pc.vga.text_memory()[0], 0x20);
    EXPECT_EQ(v.pc.vga.text_memory()[1], 0x07);
}

TEST(FrameLoop, BytesThatAreNoScrollKeyNeverMoveOrEnd)
{
    // 9C is Enter's break code, left at the port by the command line; letters, Enter, Space,
    // a lone E0h prefix and break codes all count as no key.
    ViewerRun v;
    v.run("9C*5 1E 1C 39 E0 C8 D0 81 9C*20");
    ASSERT_EQ(v.cycles.size(), 32u);
    for (const auto& c : v.cycles) {
        EXPECT_EQ(c.state.HCOUNT, 0);
        EXPECT_EQ(c.state.LINE_COUNT, 0);
        EXPECT_EQ(c.copies, 0u);
        EXPECT_EQ(c.preset_row_scan, 0);
    }
    // Only the divider ticks: 2 (grace), then 1, 0, 2, 1, 0, 2 ...
    EXPECT_EQ(v.state(1).DUM_COUNT, 2);
    EXPECT_EQ(v.state(2).DUM_COUNT, 1);
    EXPECT_EQ(v.state(3).DUM_COUNT, 0);
    EXPECT_EQ(v.state(4).DUM_COUNT, 2);
    EXPECT_TRUE(v.script_ended);
}

TEST(FrameLoop, TheLastKeyPressedCountsAndAReleaseCountsAsNoKey)
{
    // Down held, then PgDn too: PgDn accelerates. Releasing PgDn while Down is still held leaves
    // PgDn's break code at the port, so the view coasts instead of going back to Down's speed.
    ViewerRun v;
    v.run("50*4 51*12 D1*60");
    EXPECT_EQ(v.state(16).Y_ADD, 6);  // Down's 1, and five rises in twelve PgDn frames
    EXPECT_EQ(v.state(17).Y_ADD, 6);  // grace frame
    EXPECT_EQ(v.cycles.back().state.Y_ADD, 0);
    EXPECT_NE(v.state(40).Y_ADD, 1);
}

// --- the scroll step -------------------------------------------------------------------------

TEST(ScrollStep, SpeedOneMovesOneScanlineAFrameAndCopiesAtTheRowBoundary)
{
    ViewerRun v;
    v.run("50*40");
    for (size_t f = 2; f <= 17; ++f) {
        const auto& c = v.cycle(f);
        const unsigned moved =
            static_cast<unsigned>(f - 1);  // Down read in cycle 1 moves from 2 on
        EXPECT_EQ(c.state.HCOUNT, moved % 16) << "cycle " << f;
        EXPECT_EQ(c.preset_row_scan, moved % 16);
        EXPECT_EQ(c.state.LINE_COUNT, moved >= 16 ? 80 : 0);
        EXPECT_EQ(c.state.START_LINE, c.state.LINE_COUNT);
        EXPECT_EQ(c.copies, moved == 16 ? 1u : 0u);
    }
}

TEST(ScrollStep, TopSpeedCrossesAndCopiesEveryFrameKeepingTheScanline)
{
    ViewerRun v;
    v.run("51*3 50 51*40 00*60");
    // From the first frame at 16 on, HCOUNT stays and every frame copies.
    size_t first_at_16 = 0;
    for (size_t f = 1; f <= v.cycles.size(); ++f) {
        if (v.state(f).Y_ADD == 16) {
            first_at_16 = f;
            break;
        }
    }
    ASSERT_GT(first_at_16, 0u);
    const uint8_t hcount = v.state(first_at_16 + 1).HCOUNT;
    for (size_t f = first_at_16 + 1; f <= first_at_16 + 3; ++f) {
        EXPECT_EQ(v.state(f).HCOUNT, hcount);
        EXPECT_EQ(v.cycle(f).copies, 1u);
        EXPECT_EQ(v.state(f).LINE_COUNT, v.state(f - 1).LINE_COUNT + 80);
    }
}

TEST(ScrollStep, EveryCycleWritesThePresetRowScanOnceAndCopiesAtMostOnce)
{
    ViewerRun v;
    v.run("51*200 49*300 48*20 50*30 51*400 00*100 49*600 E0 48 00*50");
    for (const auto& c : v.cycles) {
        EXPECT_EQ(c.preset_row_scan_writes, 1u) << "cycle " << c.cycle;
        ASSERT_TRUE(c.preset_row_scan);
        EXPECT_EQ(*c.preset_row_scan, c.state.HCOUNT);
        EXPECT_LE(c.copies, 1u);
        EXPECT_EQ(c.state.LINE_COUNT, c.state.START_LINE);
    }
}

TEST(ScrollStep, UpFromTheStartOvershootsOntoTheRowBeforeTheSheetThenRestsAtScanline14)
{
    ViewerRun v;
    v.run("48*10");
    EXPECT_EQ(v.state(1).HCOUNT, 0);
    EXPECT_EQ(v.state(2).HCOUNT, 15);
    EXPECT_EQ(signed_offset(v.state(2).LINE_COUNT), -80);
    EXPECT_EQ(v.cycle(2).copies, 1u);
    for (size_t f = 3; f <= 10; ++f) {
        EXPECT_EQ(v.state(f).HCOUNT, 14);
        EXPECT_EQ(v.cycle(f).preset_row_scan, 14);
        EXPECT_EQ(v.cycle(f).copies, 0u);
    }
    // The row before the sheet is blank, then the sheet's rows 0 to 25.
    EXPECT_EQ(page_in_memory(v.pc.vga), expected_page(builtin_buffer(), ROW_BEFORE_SHEET));
}

TEST(ScrollStep, ForwardAtTopSpeedThenUpBrakesFifteenFramesBeforeMovingBack)
{
    ViewerRun v;
    v.run("51*40 48*30");
    ASSERT_EQ(v.state(40).Y_ADD, 16);
    // Up in cycle 41: from cycle 42 on the forward speed falls 15, 14, ... 0 while Y_SUB is 1.
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(v.state(42 + k).Y_ADD, 15 - k) << k;
        EXPECT_EQ(v.state(42 + k).Y_SUB, 1);
    }
    const auto position = [&](size_t f) {
        return static_cast<int>(signed_offset(v.state(f).LINE_COUNT)) / 80 * 16 + v.state(f).HCOUNT;
    };
    for (size_t f = 42; f <= 57; ++f)
        EXPECT_EQ(position(f) - position(f - 1), 57 - static_cast<int>(f));
    EXPECT_EQ(position(58) - position(57), -1);
    EXPECT_EQ(position(59) - position(58), -1);
}

TEST(ScrollStep, ForwardStopOvershootsOneFrameThenClampsAndABrakeStandsStill)
{
    ViewerRun v;
    v.run("51*300 49*40");
    size_t reached = 0;
    for (size_t f = 1; f <= 300; ++f) {
        if (v.state(f).LINE_COUNT == 13360) {
            reached = f;
            break;
        }
    }
    ASSERT_GT(reached, 0u);
    EXPECT_EQ(v.state(reached + 1).HCOUNT, 0);
    EXPECT_EQ(v.cycle(reached + 1).preset_row_scan, 0);
    for (size_t f = reached + 1; f <= 300; ++f) EXPECT_EQ(v.state(f).LINE_COUNT, 13360);
    EXPECT_EQ(v.state(300).Y_ADD, 16);  // the stop does not clear the speed
    // PgUp at the stop: 16 frames of braking without motion, then the view moves back.
    for (size_t f = 302; f <= 317; ++f) {
        EXPECT_EQ(v.state(f).LINE_COUNT, 13360) << f;
        EXPECT_EQ(v.state(f).HCOUNT, 0) << f;
    }
    EXPECT_NE(v.state(340).LINE_COUNT, 13360);
    // At the stop rows 167..193 were copied: the NUL's row 191 and the blank rows below it.
    ViewerRun at_stop;
    at_stop.run("51*300");
    EXPECT_EQ(page_in_memory(at_stop.pc.vga), expected_page(builtin_buffer(), 13360));
}

TEST(ScrollStep, ABrakingMoveTowardsTheBackwardStopIsClampedAndTheMoveAwayStartsThere)
{
    // Up moves onto row -1 at scanline 15. Down then asks for forward while Y_SUB is 1: the
    // braking move (speed 0) is a backward move, so it clamps to 14; the forward move after it
    // starts from 14, not from the start-up position.
    ViewerRun v;
    v.run("48 50 00*3");
    EXPECT_EQ(v.state(2).HCOUNT, 15);
    EXPECT_EQ(signed_offset(v.state(2).LINE_COUNT), -80);
    EXPECT_EQ(v.state(3).HCOUNT, 14);
    EXPECT_EQ(v.state(3).Y_SUB, 0);
    EXPECT_EQ(signed_offset(v.state(3).LINE_COUNT), -80);
    EXPECT_EQ(v.state(4).HCOUNT, 15);
    EXPECT_EQ(v.state(5).HCOUNT, 0);
    EXPECT_EQ(v.state(5).LINE_COUNT, 0);
    EXPECT_EQ(v.cycle(5).copies, 1u);
}

// --- speed control ---------------------------------------------------------------------------

TEST(SpeedControl, PageKeyFromRestReachesTopSpeedInThe33rdFrameWhenHeldFromTheStart)
{
    ViewerRun v;
    v.run("51*40");
    for (size_t f = 1; f <= 40; ++f) {
        // The divider starts at 2, so rises come in frames 3, 5, 7, ...
        const int rises = f < 3 ? 0 : static_cast<int>((f - 3) / 2 + 1);
        EXPECT_EQ(v.state(f).Y_ADD, std::min(rises, 16)) << "frame " << f;
    }
    EXPECT_EQ(v.state(32).Y_ADD, 15);
    EXPECT_EQ(v.state(33).Y_ADD, 16);
}

TEST(SpeedControl, CoastingFromTopSpeedTakesOneGraceFrameThenAUnitEveryThirdFrame)
{
    struct Case {
        const char* script;
        size_t last_key_cycle;
    };
    // Released at divider 1 and at divider 0: from 16 to rest in 1 + (d + 1) + 3 * 15 frames.
    for (const Case& c : {Case{"51*40 00*60", 40}, Case{"51*41 00*60", 41}}) {
        ViewerRun v;
        v.run(c.script);
        const ViewState& at_release = v.state(c.last_key_cycle);
        ASSERT_EQ(at_release.Y_ADD, 16);
        const size_t frames = 1 + (at_release.DUM_COUNT + 1) + 3 * 15;
        EXPECT_EQ(v.state(c.last_key_cycle + frames - 1).Y_ADD, 1) << c.script;
        EXPECT_EQ(v.state(c.last_key_cycle + frames).Y_ADD, 0) << c.script;
        EXPECT_EQ(v.state(c.last_key_cycle + 1).FUKKA, 1);
        EXPECT_EQ(v.state(c.last_key_cycle + 1).Y_ADD, 16);
    }
}

TEST(SpeedControl, DownAtTopSpeedDropsTheForwardSpeedToOneAtOnce)
{
    ViewerRun v;
    v.run("51*40 50");
    EXPECT_EQ(v.state(40).Y_ADD, 16);
    EXPECT_EQ(v.state(41).Y_ADD, 1);
    EXPECT_EQ(v.state(41).DUM_COUNT, v.state(40).DUM_COUNT);  // the arrows leave the divider alone
}

TEST(SpeedControl, AGreyKeysPrefixFrameIsGraceNotCoastingButDelaysTheNextRise)
{
    ViewerRun plain, grey;
    plain.run("51*10 51*4");
    grey.run("51*10 E0 51*4");
    EXPECT_EQ(grey.state(11).FUKKA, 1);
    EXPECT_EQ(grey.state(12).FUKKA, 2);
    EXPECT_EQ(grey.state(11).Y_ADD, grey.state(10).Y_ADD);
    EXPECT_EQ(grey.state(11).DUM_COUNT, grey.state(10).DUM_COUNT);
    // The E0h frame holds the divider, so the grey run is one frame behind the plain one.
    for (size_t f = 11; f <= 14; ++f) EXPECT_EQ(grey.state(f + 1).Y_ADD, plain.state(f).Y_ADD);
}

TEST(SpeedControl, PageDownWhileMovingBackwardBrakesAndBuildsUpAtTheSameTime)
{
    ViewerRun v;
    v.run("51*60 49*60 51*30");
    // In 121.. the backward speed falls by one a frame while Y_ADD rises every second frame.
    const ViewState& before = v.state(120);
    ASSERT_EQ(before.Y_SUB, 16);
    EXPECT_EQ(v.state(121).SCR_DIR, 1);
    for (size_t f = 122; f <= 137; ++f) EXPECT_EQ(v.state(f).Y_SUB, 16 - (f - 121)) << f;
    EXPECT_GT(v.state(137).Y_ADD, 5);
    EXPECT_EQ(v.state(137).Y_SUB, 0);
}

// --- the text page ---------------------------------------------------------------------------

TEST(TextPage, EndLineFromTheSheetLength)
{
    struct Case {
        size_t sheet_bytes;  // n is one more: the NUL counts
        uint16_t end_line;
    };
    const Case cases[] = {
        {15281, 13360},                 // the shipped sheet: row 191 at the bottom at the stop
        {0, 0},                         // only the NUL
        {1998, 1920},                   // n = 1,999: 24 rows, nothing subtracted
        {1999, 80},                     // n = 2,000: 25 rows, 1,920 subtracted
        {80 * 30 - 1, 80 * 30 - 1920},  // NUL last in row 29: the blank row 30 at the bottom
        {65375, 63440},                 // the largest sheet that fits
    };
    for (const Case& c : cases) {
        ViewerRun v;
        v.run("", sheet_buffer_of(std::string(c.sheet_bytes, 'x')));
        ASSERT_TRUE(v.start);
        EXPECT_EQ(v.start->state.END_LINE, c.end_line) << c.sheet_bytes;
    }
}

TEST(TextPage, CopiesShowBlanksForCellsOutsideTheBufferAndANulAsCharacterZero)
{
    // A sheet of 3 rows and 5 characters: the first copy already runs far past the buffer.
    const std::string sheet = numbered_sheet(3, 5);
    const auto buffer = sheet_buffer_of(sheet);
    ViewerRun v;
    v.run("51*60", buffer);
    EXPECT_EQ(v.start->state.END_LINE, 240);
    EXPECT_EQ(v.cycles.back().state.LINE_COUNT, 240);
    EXPECT_EQ(page_in_memory(v.pc.vga), expected_page(buffer, 240));
    EXPECT_EQ(v.pc.vga.text_memory()[2 * 5], 0x00);  // the NUL, right after row 3's 5 characters
    EXPECT_EQ(v.pc.vga.text_memory()[2 * 5 + 1], BUILT_TEXT_ATTRIBUTE);
}

TEST(TextPage, LargestSheetReachesItsForwardStopWithoutReadingPastTheBuffer)
{
    const auto buffer = sheet_buffer_of(numbered_sheet(817, 15));  // 65,375 bytes
    ASSERT_EQ(buffer.size(), 65536u);
    ViewerRun v;
    v.run("51*900", buffer);
    EXPECT_EQ(v.cycles.back().state.LINE_COUNT, 63440);
    EXPECT_EQ(page_in_memory(v.pc.vga), expected_page(buffer, 63440));
}

// A plain sheet's attribute is the run's: every cell and every blank of each copy is in it, and
// the next run without one is in the build's again.
TEST(TextPage, APlainSheetIsShownInTheAttributeOfItsRun)
{
    const auto buffer = sheet_buffer_of(numbered_sheet(40, 7));
    struct Case {
        const char* name;
        const char* script;
        uint16_t top;  // the row offset the last copy started at
        uint8_t attribute;
    };
    const Case cases[] = {
        {"start", "", 0, 0x1F},
        {"one row down", "50*20", 80, 0x9E},
        {"forward stop: blanks after the buffer", "51*90", 40 * 80 - 1920, 0x9E},
        {"row before the sheet: a blank row first", "48*3", ROW_BEFORE_SHEET, 0x1F},
        {"black on black", "50*20", 80, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerRun v;
        v.run(c.script, buffer, nullptr, c.attribute);
        const ViewState last = v.cycles.empty() ? v.start->state : v.cycles.back().state;
        EXPECT_EQ(last.START_LINE, c.top);
        EXPECT_EQ(page_in_memory(v.pc.vga), expected_page(buffer, c.top, nullptr, c.attribute));
        ViewerRun after;
        after.run(c.script, buffer);
        EXPECT_EQ(page_in_memory(after.pc.vga), expected_page(buffer, c.top));
    }
    // A colour sheet keeps its own colours, and its blanks stay 02h.
    const std::vector<uint8_t> plane(buffer.size(), 0x4E);
    const emu::ColourPlane colour{plane.data(), false};
    ViewerRun v;
    v.run("48*3", buffer, &colour, 0x1F);
    EXPECT_EQ(page_in_memory(v.pc.vga), expected_page(buffer, ROW_BEFORE_SHEET, &plane));
}

TEST(TextPage, TheViewerRunsAgainFromItsStoredStateInTheSameProcess)
{
    ViewerRun first;
    first.run("51*80 01");
    ViewerRun second;
    second.run("50*3");
    EXPECT_EQ(second.start->state.LINE_COUNT, 0);
    EXPECT_EQ(second.state(3).HCOUNT, 2);
    EXPECT_EQ(second.start->state.END_LINE, 13360);
}

// --- a colour sheet ----------------------------------------------------------------------------

namespace {

// Every cell's attribute different from its neighbours' and from 02h, bit 7 in some.
std::vector<uint8_t> attribute_plane_for(const std::vector<uint8_t>& buffer)
{
    std::vector<uint8_t> plane(buffer.size());
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint8_t>(0x13 + 7 * i);
    return plane;
}

}  // namespace

TEST(ColourSheet, EachCopyTakesEveryCellsAttributeFromThePlaneAtTheSameOffset)
{
    const auto buffer = sheet_buffer_of(numbered_sheet(40, 7));
    const auto plane = attribute_plane_for(buffer);
    const emu::ColourPlane colour{plane.data(), false};
    struct Case {
        const char* name;
        const char* script;
        uint16_t top;  // the row offset the last copy started at
    };
    const Case cases[] = {
        {"start", "", 0},
        {"one row down", "50*20", 80},
        {"forward stop: the buffer ends in the page", "51*90", 40 * 80 - 1920},
        {"row before the sheet", "48*3", ROW_BEFORE_SHEET},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerRun v;
        v.run(c.script, buffer, &colour);
        const ViewState last = v.cycles.empty() ? v.start->state : v.cycles.back().state;
        EXPECT_EQ(last.START_LINE, c.top);
        EXPECT_EQ(page_in_memory(v.pc.vga), expected_page(buffer, c.top, &plane));
    }
}

// Every field of two states (the struct has a byte of padding, which is nobody's).
bool same_state(const ViewState& a, const ViewState& b)
{
    const auto fields = [](const ViewState& v) {
        return std::make_tuple(v.HCOUNT, v.Y_ADD, v.Y_SUB, v.FUKKA, v.SCR_DIR, v.DUM_COUNT,
                               v.LINE_COUNT, v.START_LINE, v.END_LINE, v.X_COUNT, v.X_ADD, v.X_SUB,
                               v.X_FUKKA, v.X_DIR, v.X_DUM_COUNT, v.COLUMN, v.END_COLUMN,
                               v.PEL_DUE);
    };
    return fields(a) == fields(b);
}

TEST(ColourSheet, MovesAndStopsAsThePlainSheetDoes)
{
    // The plane changes what the cells show, never where the view is.
    const auto buffer = sheet_buffer_of(numbered_sheet(60, 3));
    const auto plane = attribute_plane_for(buffer);
    const emu::ColourPlane colour{plane.data(), true};
    const char* script = "51*120 00*20 49*40 48*30 50*5 01";
    ViewerRun plain, coloured;
    plain.run(script, buffer);
    coloured.run(script, buffer, &colour);
    ASSERT_EQ(plain.cycles.size(), coloured.cycles.size());
    for (size_t i = 0; i < plain.cycles.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_TRUE(same_state(plain.cycles[i].state, coloured.cycles[i].state));
        EXPECT_EQ(plain.cycles[i].copies, coloured.cycles[i].copies);
    }
}

TEST(ColourSheet, AnIceSheetTurnsBlinkingOffAfterTheModeSetAndTheExitTurnsItOn)
{
    const auto buffer = sheet_buffer_of(numbered_sheet(30));
    const auto plane = attribute_plane_for(buffer);
    struct Case {
        const char* name;
        bool ice;
        const char* script;
        bool blink_after;
    };
    const Case cases[] = {
        {"iCE, running", true, "00*5", false},
        {"iCE, after Esc", true, "00*5 01", true},
        {"blinking colour sheet, running", false, "00*5", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const emu::ColourPlane colour{plane.data(), c.ice};
        ViewerRun v;
        v.run(c.script, buffer, &colour);
        EXPECT_EQ(v.pc.vga.blink_enabled(), c.blink_after);
    }
    // And the next run on the same process, a plain sheet, leaves blinking on.
    ViewerRun plain;
    plain.run("00*5", buffer);
    EXPECT_TRUE(plain.pc.vga.blink_enabled());
}

// --- rows of other heights ---------------------------------------------------------------------

namespace {

// A colour sheet whose font has cells of `lines` scanlines: the run takes its rows from the
// plane, as the colour program takes them from CELL_LINES.
struct CellRun {
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> plane;
    emu::ColourPlane colour;
    ViewerRun v;

    CellRun(uint8_t lines, const std::string& sheet, const std::string& script)
        : buffer(sheet_buffer_of(sheet)), plane(attribute_plane_for(buffer))
    {
        colour = emu::ColourPlane{plane.data(), false, lines};
        v.run(script, buffer, &colour);
    }
    // Scanlines from the sheet's top to the screen's top, -h on the row above the sheet.
    int position(size_t f, uint8_t lines) const
    {
        return signed_offset(v.state(f).LINE_COUNT) / 80 * lines + v.state(f).HCOUNT;
    }
};

std::vector<uint8_t> page_in_memory(const emu::Vga& vga, uint8_t lines)
{
    const size_t cells = page_rows(lines) * 80u;
    return std::vector<uint8_t>(vga.text_memory(), vga.text_memory() + cells * 2);
}

// expected_page for rows of `lines` scanlines: the same rule over page_rows(lines) rows.
std::vector<uint8_t> expected_page(const std::vector<uint8_t>& buffer, uint16_t start,
                                   const std::vector<uint8_t>& attributes, uint8_t lines)
{
    std::vector<uint8_t> cells;
    for (uint32_t i = 0; i < page_rows(lines) * 80u; ++i) {
        const uint16_t offset = static_cast<uint16_t>(start + i);
        const bool before_sheet = start == ROW_BEFORE_SHEET && i < 80;
        const bool wrapped = start != ROW_BEFORE_SHEET && start + i >= 0x10000;
        const bool inside = !before_sheet && !wrapped && offset < buffer.size();
        cells.push_back(inside ? buffer[offset] : ' ');
        cells.push_back(inside ? attributes[offset] : COLOUR_BLANK_ATTRIBUTE);
    }
    return cells;
}

struct Cells {
    uint8_t lines;
    uint16_t whole_rows;  // on the screen at HCOUNT 0
    uint16_t page_rows;   // each copy's
};
// 14 does not divide the 400 lines: 28 whole rows and 8 lines of a 29th.
const Cells CELLS[] = {{8, 50, 52}, {14, 28, 31}, {16, 25, 27}, {32, 12, 15}};

}  // namespace

TEST(CellLines, SpeedOneMovesAScanlineAFrameAndCrossesAtTheRowsHeight)
{
    const std::string sheet = numbered_sheet(120, 9);
    for (const Cells& c : CELLS) {
        SCOPED_TRACE(static_cast<int>(c.lines));
        CellRun run(c.lines, sheet, "50*80");
        for (size_t f = 2; f <= 2u * c.lines + 2; ++f) {
            const unsigned moved = static_cast<unsigned>(f - 1);
            const auto& cycle = run.v.cycle(f);
            EXPECT_EQ(cycle.state.HCOUNT, moved % c.lines) << "cycle " << f;
            EXPECT_EQ(cycle.preset_row_scan, moved % c.lines);
            EXPECT_EQ(cycle.state.LINE_COUNT, moved / c.lines * 80);
            EXPECT_EQ(cycle.copies, moved % c.lines == 0 ? 1u : 0u);
        }
    }
}

TEST(CellLines, TopSpeedMovesSixteenLinesAFrameWithOneCopyWhateverItCrosses)
{
    const std::string sheet = numbered_sheet(400);
    for (const Cells& c : CELLS) {
        SCOPED_TRACE(static_cast<int>(c.lines));
        CellRun run(c.lines, sheet, "51*34 51*30");
        ASSERT_EQ(run.v.state(33).Y_ADD, 16);
        for (size_t f = 35; f <= 64; ++f) {
            const auto& cycle = run.v.cycle(f);
            EXPECT_EQ(run.position(f, c.lines) - run.position(f - 1, c.lines), 16) << f;
            EXPECT_LT(cycle.state.HCOUNT, c.lines);
            const int rows = (cycle.state.LINE_COUNT - run.v.state(f - 1).LINE_COUNT) / 80;
            // Rows of 8 lines are crossed two a frame, of 14 one or two, of 32 every second frame.
            if (c.lines == 8) {
                EXPECT_EQ(rows, 2);
            } else if (c.lines == 16) {
                EXPECT_EQ(rows, 1);
            }
            EXPECT_EQ(cycle.copies, rows != 0 ? 1u : 0u);
        }
        // Every copy shows the rows from the top one on, all page_rows of them.
        EXPECT_EQ(
            page_in_memory(run.v.pc.vga, c.lines),
            expected_page(run.buffer, run.v.cycles.back().state.START_LINE, run.plane, c.lines));
    }
}

TEST(CellLines, TheForwardStopShowsTheNulsRowOnTheLastWholeRowThenClamps)
{
    // Sheets of a row more and less, so that at 8 lines a frame of two rows meets the stop both
    // on its first row and on its second.
    for (const Cells& c : CELLS) {
        for (const int rows : {90, 91}) {
            SCOPED_TRACE(std::to_string(c.lines) + " lines, " + std::to_string(rows) + " rows");
            CellRun run(c.lines, numbered_sheet(rows, 5), "51*200 00*3");
            const uint16_t end = static_cast<uint16_t>((rows - (c.whole_rows - 1)) * 80);
            EXPECT_EQ(run.v.start->state.END_LINE, end);
            size_t reached = 0;
            for (size_t f = 1; f <= run.v.cycles.size(); ++f) {
                EXPECT_LE(run.v.state(f).LINE_COUNT, end) << f;  // never past it
                if (!reached && run.v.state(f).LINE_COUNT == end) reached = f;
            }
            ASSERT_GT(reached, 1u);
            // The frame onto the stop keeps what the move left within the stop row: all of it,
            // or its last scanline where the move had a second row to cross.
            const ViewState& before = run.v.state(reached - 1);
            const ViewState& onto = run.v.state(reached);
            const int left =
                before.HCOUNT + before.Y_ADD - (end - before.LINE_COUNT) / 80 * c.lines;
            EXPECT_EQ(onto.HCOUNT, std::min(left, c.lines - 1));
            EXPECT_EQ(run.v.cycle(reached).copies, 1u);
            EXPECT_EQ(run.v.state(reached + 1).HCOUNT, 0);
            EXPECT_EQ(run.v.cycle(reached + 1).copies, 0u);
            EXPECT_EQ(run.v.cycles.back().state.LINE_COUNT, end);
            // The NUL's row is the last whole row on the screen; the copy holds every row below.
            EXPECT_EQ(rows * 80 - end, (c.whole_rows - 1) * 80);
            EXPECT_EQ(page_in_memory(run.v.pc.vga, c.lines),
                      expected_page(run.buffer, end, run.plane, c.lines));
        }
    }
}

TEST(CellLines, TheBackwardStopRestsTwoScanlinesAboveTheSheet)
{
    const std::string sheet = numbered_sheet(100);
    for (const Cells& c : CELLS) {
        SCOPED_TRACE(static_cast<int>(c.lines));
        // Up from the start: onto the row above the sheet at its last scanline, then the rest.
        CellRun up(c.lines, sheet, "48*6");
        EXPECT_EQ(up.v.state(2).HCOUNT, c.lines - 1);
        EXPECT_EQ(up.v.state(2).LINE_COUNT, ROW_BEFORE_SHEET);
        for (size_t f = 3; f <= 6; ++f) {
            EXPECT_EQ(up.v.state(f).HCOUNT, c.lines - 2);
            EXPECT_EQ(up.v.cycle(f).preset_row_scan, c.lines - 2);
        }
        EXPECT_EQ(page_in_memory(up.v.pc.vga, c.lines),
                  expected_page(up.buffer, ROW_BEFORE_SHEET, up.plane, c.lines));
        // Back from far down at top speed: never past the row above the sheet, and there the
        // same rest.
        CellRun back(c.lines, sheet, "51*120 49*200");
        size_t reached = 0;
        for (size_t f = 121; f <= back.v.cycles.size(); ++f) {
            if (!reached && back.v.state(f).LINE_COUNT == ROW_BEFORE_SHEET) reached = f;
            if (reached) {
                EXPECT_EQ(back.v.state(f).LINE_COUNT, ROW_BEFORE_SHEET) << f;
            }
        }
        ASSERT_GT(reached, 0u);
        const ViewState& before = back.v.state(reached - 1);
        const int left =
            static_cast<int>(before.HCOUNT) - before.Y_SUB + (before.LINE_COUNT / 80 + 1) * c.lines;
        EXPECT_EQ(back.v.state(reached).HCOUNT, std::max(left, 0));
        EXPECT_EQ(back.v.state(reached + 1).HCOUNT, c.lines - 2);
    }
}

TEST(CellLines, TheCopyWritesItsRowsAndNoMore)
{
    // The mode set leaves text memory blank in 07h: the copy covers its page_rows in the sheet's
    // attributes and leaves the cell after them as the mode set left it.
    const std::string sheet = numbered_sheet(100);
    for (const Cells& c : CELLS) {
        SCOPED_TRACE(static_cast<int>(c.lines));
        EXPECT_EQ(page_rows(c.lines), c.page_rows);
        EXPECT_EQ(screen_rows(c.lines), c.whole_rows);
        CellRun run(c.lines, sheet, "");
        EXPECT_EQ(page_in_memory(run.v.pc.vga, c.lines),
                  expected_page(run.buffer, 0, run.plane, c.lines));
        const uint8_t* after = run.v.pc.vga.text_memory() + 2 * c.page_rows * 80;
        EXPECT_EQ(after[0], 0x20);
        EXPECT_EQ(after[1], 0x07);
    }
}

// The tour's Down phase ends on the forward stop and its PgUp phase on the row above the sheet,
// whatever the rows.
TEST(CellLines, TheTourReachesBothStopsInRowsOfItsHeight)
{
    const std::string sheet = numbered_sheet(70, 20);
    for (const Cells& c : CELLS) {
        SCOPED_TRACE(static_cast<int>(c.lines));
        CellRun start(c.lines, sheet, "");
        const std::string script = rowscan::tour_script_text(start.v.start->state, c.lines);
        const rowscan::KeyScript tour = *rowscan::KeyScript::parse(script, nullptr);
        ASSERT_GE(tour.runs().size(), 3u);
        const size_t down_ends = tour.runs()[0].cycles + tour.runs()[1].cycles + 1;
        CellRun run(c.lines, sheet, script);
        const ViewState& end = run.v.state(down_ends);
        EXPECT_EQ(end.LINE_COUNT, start.v.start->state.END_LINE);
        EXPECT_EQ(end.HCOUNT, 0);
        EXPECT_NE(run.v.state(down_ends - 1).LINE_COUNT, end.LINE_COUNT);  // not there sooner
        EXPECT_EQ(run.v.cycles.back().state.LINE_COUNT, ROW_BEFORE_SHEET);
        EXPECT_EQ(run.v.cycles.back().state.HCOUNT, c.lines - 2);
    }
}

TEST(CellLines, APlainRunIsSixteenLinesAgainAndRowsOutsideEightToThirtyTwoAreRefused)
{
    const auto buffer = sheet_buffer_of(numbered_sheet(40));
    const std::vector<uint8_t> plane(buffer.size(), 0x1E);
    for (const int lines : {0, 7, 33}) {
        const emu::ColourPlane colour{plane.data(), false, static_cast<uint8_t>(lines)};
        emu::VirtualClock clock;
        emu::Pc pc(clock);
        try {
            emu::run_native_viewer(pc, buffer.data(), buffer.size(), std::nullopt, nullptr,
                                   &colour);
            ADD_FAILURE() << lines << " lines ran";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("rows of " + std::to_string(lines)),
                      std::string::npos)
                << e.what();
        }
    }
    // After a run of 8-line rows, a plain one crosses at 16 again.
    CellRun eight(8, numbered_sheet(40), "50*10");
    EXPECT_EQ(eight.v.state(9).LINE_COUNT, 80);
    ViewerRun plain;
    plain.run("50*18", buffer);
    EXPECT_EQ(plain.state(9).LINE_COUNT, 0);
    EXPECT_EQ(plain.state(17).LINE_COUNT, 80);
}
