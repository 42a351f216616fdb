// SPDX-License-Identifier: MIT
#include "machine/machine.h"
#include "text/text.h"
#include "viewer/view_state.h"
#include "viewer/viewer.h"

namespace {

// Resting place at the backward stop: the last two scanlines of the row above the sheet show.
constexpr uint8_t BACKWARD_STOP_HCOUNT = 14;

// SCR_UP. The stop test comes before the move and tests for equality, so the frame that reaches
// END_LINE keeps whatever HCOUNT the crossing gave; the next forward move clamps it to 0. That
// one-frame overshoot is how the viewer has always behaved, and the register is written before
// the offsets change so the copy follows the new scanline.
void forward_move(uint8_t speed)
{
    ViewState& v = VIEW_STATE;
    if (v.LINE_COUNT == v.END_LINE) {
        write_preset_row_scan(0);
        v.HCOUNT = 0;
        return;
    }
    v.HCOUNT = static_cast<uint8_t>(v.HCOUNT + speed);  // JMP_IN
    if (v.HCOUNT < SCANLINES_PER_ROW) {
        write_preset_row_scan(v.HCOUNT);  // SCR1
        return;
    }
    v.HCOUNT = static_cast<uint8_t>(v.HCOUNT - SCANLINES_PER_ROW);
    write_preset_row_scan(v.HCOUNT);
    v.START_LINE = static_cast<uint16_t>(v.START_LINE + ROW_BYTES);
    v.LINE_COUNT = static_cast<uint16_t>(v.LINE_COUNT + ROW_BYTES);
    PUTSCR();
}

// ENTRY. Mirrors the forward move: the view moves onto the row above the sheet, and only the next
// backward move clamps it to scanline 14 of that row.
void backward_move(uint8_t speed)
{
    ViewState& v = VIEW_STATE;
    if (v.LINE_COUNT == ROW_BEFORE_SHEET) {
        write_preset_row_scan(BACKWARD_STOP_HCOUNT);
        v.HCOUNT = BACKWARD_STOP_HCOUNT;
        return;
    }
    const bool borrow = v.HCOUNT < speed;  // GO_ON
    v.HCOUNT = static_cast<uint8_t>(v.HCOUNT - speed);
    if (!borrow) {
        write_preset_row_scan(v.HCOUNT);
        return;
    }
    v.HCOUNT = static_cast<uint8_t>(v.HCOUNT + SCANLINES_PER_ROW);  // 8-bit wrap lands in 0..15
    write_preset_row_scan(v.HCOUNT);
    v.LINE_COUNT = static_cast<uint16_t>(v.LINE_COUNT - ROW_BYTES);
    v.START_LINE = static_cast<uint16_t>(v.START_LINE - ROW_BYTES);
    PUTSCR();
}

}  // namespace

void SCROLL()
{
    WAITRET();
    ViewState& v = VIEW_STATE;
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
}
