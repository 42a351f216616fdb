// SPDX-License-Identifier: MIT
#include "viewer/view_state.h"
#include "viewer/viewer.h"

// The arrows set their speed to 1 at once, whatever it was: there is no gradual slowing from a
// page key's 16. They leave the divider alone.
void DWN()
{
    VIEW_STATE.SCR_DIR = 1;
    VIEW_STATE.Y_ADD = 1;
    VIEW_STATE.FUKKA = 2;
}

void UP()
{
    VIEW_STATE.FUKKA = 2;
    VIEW_STATE.SCR_DIR = 0;
    VIEW_STATE.Y_SUB = 1;
}

// The page keys raise their speed only in frames that find the divider at 0, so while one is held
// the divider runs 1, 0, 1, 0 and the speed rises every second frame.
void PUP()
{
    ViewState& v = VIEW_STATE;
    v.FUKKA = 2;
    v.SCR_DIR = 0;
    if (v.DUM_COUNT == 0) {
        v.DUM_COUNT = 2;
        if (v.Y_SUB != TOP_SPEED) ++v.Y_SUB;
    }
    --v.DUM_COUNT;  // PU1
}

void PDOWN()
{
    ViewState& v = VIEW_STATE;
    v.SCR_DIR = 1;
    v.FUKKA = 2;
    if (v.DUM_COUNT == 0) {
        v.DUM_COUNT = 2;
        if (v.Y_ADD != TOP_SPEED) ++v.Y_ADD;
    }
    --v.DUM_COUNT;  // PD1
}

// No scroll key this frame. One frame of grace (a lone E0h prefix between two repeats must not
// start coasting), then one unit of speed every third frame, the forward speed first whichever way
// is requested. The requested direction is left as it was.
void WTR2()
{
    ViewState& v = VIEW_STATE;
    if (--v.FUKKA != 0) return;
    v.FUKKA = 1;
    if (v.DUM_COUNT != 0) {
        --v.DUM_COUNT;
        return;
    }
    v.DUM_COUNT = 2;  // ST2
    if (v.Y_ADD != 0) {
        --v.Y_ADD;
    } else if (v.Y_SUB != 0) {  // STE
        --v.Y_SUB;
    }
}
