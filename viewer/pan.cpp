// SPDX-License-Identifier: MIT
// PAN and the horizontal keys' handlers: SCROLL and the speed handlers across, for a sheet wider
// than the screen. The same physics in dots of a cell: Right and Left set a speed of 1 at once,
// End and Home raise it every second frame while held, no key of the axis coasts, and a reversal
// brakes first.
#include "machine/machine.h"
#include "machine/ports.h"
#include "text/text.h"
#include "viewer/view_state.h"
#include "viewer/viewer.h"

#if ROWSCAN_PANS

namespace {

// The dots of a cell: 9, or 8 where the sheet's look asks for 8-dot cells.
uint8_t cell_dots() { return SHEET_LOOK[LOOK_EIGHT_DOTS] ? 8 : 9; }

// The view's left edge in dots from the sheet's, at most 430 columns of 9: within 16 bits.
uint16_t edge_dots(uint16_t column, uint8_t dots)
{
    return static_cast<uint16_t>(column * dots + VIEW_STATE.X_COUNT);
}

// The view moved to `edge` dots: the start address now (latched at the next retrace's start),
// the pel panning after the next retrace (SCROLL), so that both show from the same frame.
void pan_to(uint16_t edge, uint8_t dots)
{
    ViewState& v = VIEW_STATE;
    v.COLUMN = static_cast<uint16_t>(edge / dots);
    v.X_COUNT = static_cast<uint8_t>(edge % dots);
    write_start_address(v.COLUMN);
    // 9-dot cells shift 1..8 dots at AC 13h 0..7 and none at 08h; 8-dot cells shift 0..7 at 0..7.
    if (dots == 9)
        v.PEL_DUE = v.X_COUNT == 0 ? MODE_03_PEL_PANNING : static_cast<uint8_t>(v.X_COUNT - 1);
    else
        v.PEL_DUE = v.X_COUNT;
}

// The stops are the edges themselves: a move that would pass one ends on it, its speed kept to
// coast as it would. A move of no dots, or one against the stop it rests at, writes nothing, so
// a sheet as wide as the screen (END_COLUMN 0) never touches the registers.
void right_move(uint8_t speed)
{
    const ViewState& v = VIEW_STATE;
    if (speed == 0 || v.COLUMN == v.END_COLUMN) return;
    const uint8_t dots = cell_dots();
    const uint16_t end = static_cast<uint16_t>(v.END_COLUMN * dots);
    uint16_t edge = static_cast<uint16_t>(edge_dots(v.COLUMN, dots) + speed);
    if (edge > end) edge = end;
    pan_to(edge, dots);
}

void left_move(uint8_t speed)
{
    const ViewState& v = VIEW_STATE;
    if (speed == 0 || (v.COLUMN == 0 && v.X_COUNT == 0)) return;
    const uint8_t dots = cell_dots();
    const uint16_t edge = edge_dots(v.COLUMN, dots);
    pan_to(edge > speed ? static_cast<uint16_t>(edge - speed) : 0, dots);
}

}  // namespace

void PAN()
{
    ViewState& v = VIEW_STATE;
    // As SCROLL: a reversal brakes the old motion by one dot a frame before the new one begins.
    if (v.X_DIR != 0) {
        if (v.X_SUB != 0) {
            --v.X_SUB;
            left_move(v.X_SUB);
        } else {
            right_move(v.X_ADD);
        }
    } else {
        if (v.X_ADD != 0) {
            --v.X_ADD;
            right_move(v.X_ADD);
        } else {
            left_move(v.X_SUB);
        }
    }
}

void RGT()
{
    VIEW_STATE.X_DIR = 1;
    VIEW_STATE.X_ADD = 1;
    VIEW_STATE.X_FUKKA = 2;
}

void LFT()
{
    VIEW_STATE.X_FUKKA = 2;
    VIEW_STATE.X_DIR = 0;
    VIEW_STATE.X_SUB = 1;
}

// Home and End: PgUp and PgDn across, a dot faster every second frame up to 16.
void PLFT()
{
    ViewState& v = VIEW_STATE;
    v.X_FUKKA = 2;
    v.X_DIR = 0;
    if (v.X_DUM_COUNT == 0) {
        v.X_DUM_COUNT = 2;
        if (v.X_SUB != TOP_SPEED) ++v.X_SUB;
    }
    --v.X_DUM_COUNT;
}

void PRGT()
{
    ViewState& v = VIEW_STATE;
    v.X_DIR = 1;
    v.X_FUKKA = 2;
    if (v.X_DUM_COUNT == 0) {
        v.X_DUM_COUNT = 2;
        if (v.X_ADD != TOP_SPEED) ++v.X_ADD;
    }
    --v.X_DUM_COUNT;
}

// No horizontal key this frame (a vertical key is none): WTR2 across.
void XWTR2()
{
    ViewState& v = VIEW_STATE;
    if (--v.X_FUKKA != 0) return;
    v.X_FUKKA = 1;
    if (v.X_DUM_COUNT != 0) {
        --v.X_DUM_COUNT;
        return;
    }
    v.X_DUM_COUNT = 2;
    if (v.X_ADD != 0) {
        --v.X_ADD;
    } else if (v.X_SUB != 0) {
        --v.X_SUB;
    }
}

#endif
