// SPDX-License-Identifier: MIT
#include "machine/machine.h"
#include "text/text.h"
#include "viewer/view_state.h"
#include "viewer/viewer.h"

namespace {

// Rows are row_lines() scanlines: 16 in ROWSCAN.COM, the cell height of the sheet's font (8 to 32)
// in the colour program and on the host. A frame moves at most 16 scanlines (TOP_SPEED), so it
// crosses one row at most where rows are 16 lines or more, and two where they are shorter; each
// crossing is still one row of the offsets, and the frame makes one copy of the page whatever it
// crossed. The stops are tested at every row a move reaches, never jumped.

// SCR_UP. The stop test comes before the move and tests for equality, so the frame that reaches
// END_LINE keeps whatever HCOUNT the crossing gave; the next forward move clamps it to 0. That
// one-frame overshoot is how the viewer has always behaved, and the register is written before
// the offsets change so the copy follows the new scanline. A move that reaches END_LINE with a
// second row to cross ends there, on the stop row's last scanline: the overshoot stays within
// the stop row, as it always was.
void forward_move(uint8_t speed)
{
    ViewState& v = VIEW_STATE;
    if (v.LINE_COUNT == v.END_LINE) {
        write_preset_row_scan(0);
        v.HCOUNT = 0;
        return;
    }
    const uint8_t lines = row_lines();
    v.HCOUNT = static_cast<uint8_t>(v.HCOUNT + speed);  // JMP_IN
    if (v.HCOUNT < lines) {
        write_preset_row_scan(v.HCOUNT);  // SCR1
        return;
    }
    v.HCOUNT = static_cast<uint8_t>(v.HCOUNT - lines);
    uint16_t crossed = row_bytes();
    if (SHORTEST_ROW_LINES < TOP_SPEED && v.HCOUNT >= lines) {
        if (static_cast<uint16_t>(v.LINE_COUNT + row_bytes()) == v.END_LINE) {
            v.HCOUNT = static_cast<uint8_t>(lines - 1);
        } else {
            v.HCOUNT = static_cast<uint8_t>(v.HCOUNT - lines);
            crossed = 2 * row_bytes();
        }
    }
    write_preset_row_scan(v.HCOUNT);
    v.START_LINE = static_cast<uint16_t>(v.START_LINE + crossed);
    v.LINE_COUNT = static_cast<uint16_t>(v.LINE_COUNT + crossed);
    PUTSCR();
}

// ENTRY. Mirrors the forward move: the view moves onto the row above the sheet, and only the next
// backward move clamps it to the rest, two scanlines above the sheet (scanline 14 of 16-line
// rows). A move that reaches that row with a second row to cross ends there, on its first
// scanline: the whole blank row shows for that frame.
void backward_move(uint8_t speed)
{
    ViewState& v = VIEW_STATE;
    const uint8_t lines = row_lines();
    if (v.LINE_COUNT == row_before_sheet()) {
        const uint8_t rest = static_cast<uint8_t>(lines - 2);
        write_preset_row_scan(rest);
        v.HCOUNT = rest;
        return;
    }
    const bool borrow = v.HCOUNT < speed;  // GO_ON
    v.HCOUNT = static_cast<uint8_t>(v.HCOUNT - speed);
    if (!borrow) {
        write_preset_row_scan(v.HCOUNT);
        return;
    }
    // The 8-bit wrap lands in 0..lines-1, or, where the move was longer than the row it left, at
    // 240 or more: a second row to cross.
    v.HCOUNT = static_cast<uint8_t>(v.HCOUNT + lines);
    uint16_t crossed = row_bytes();
    if (SHORTEST_ROW_LINES < TOP_SPEED && v.HCOUNT >= lines) {
        if (static_cast<uint16_t>(v.LINE_COUNT - row_bytes()) == row_before_sheet()) {
            v.HCOUNT = 0;
        } else {
            v.HCOUNT = static_cast<uint8_t>(v.HCOUNT + lines);
            crossed = 2 * row_bytes();
        }
    }
    write_preset_row_scan(v.HCOUNT);
    v.LINE_COUNT = static_cast<uint16_t>(v.LINE_COUNT - crossed);
    v.START_LINE = static_cast<uint16_t>(v.START_LINE - crossed);
    PUTSCR();
}

}  // namespace

void SCROLL()
{
    WAITRET();
    ViewState& v = VIEW_STATE;
#if ROWSCAN_PANS
    // The last cycle's horizontal move wrote the start address, which the CRTC latched as this
    // retrace began; its pel panning, written now, is latched as the next frame starts, so both
    // show from that frame on.
    if (v.PEL_DUE != NO_PEL_DUE) {
        write_pel_panning(v.PEL_DUE);
        v.PEL_DUE = NO_PEL_DUE;
    }
#endif
    // A reversal brakes the old motion by one scanline a frame before the new one begins. The
    // braking move is never clamped by the stop it moves away from.
    if (v.SCR_DIR != 0) {
        if (v.Y_SUB != 0) {
            --v.Y_SUB;  // SCRU_W
            backward_move(v.Y_SUB);
        } else {
            forward_move(v.Y_ADD);
        }
    } else {  // SCR_DOWN
        if (v.Y_ADD != 0) {
            --v.Y_ADD;  // SCR_E
            forward_move(v.Y_ADD);
        } else {
            backward_move(v.Y_SUB);
        }
    }
#if ROWSCAN_PANS
    PAN();
#endif
}
