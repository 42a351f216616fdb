// SPDX-License-Identifier: MIT
#include "machine/machine.h"
#include "machine/ports.h"
#include "text/text.h"
#include "viewer/view_state.h"
#include "viewer/viewer.h"

// Masking every primary line but the cascade stops the timer tick and the BIOS keyboard handler,
// so the keyboard's last byte stays at port 60h for the cycle to poll.
constexpr uint8_t MASK_ALL_BUT_CASCADE = 0xFB;
constexpr uint8_t MASK_NONE = 0x00;

void START()
{
    write_interrupt_mask(MASK_ALL_BUT_CASCADE);
    SETMODE();
    GET_END();
    PUTSCR();

    for (;;) {  // ST1: one cycle a frame, paced by SCROLL's retrace wait alone
        SCROLL();
        // The byte is whatever the keyboard sent last: a held key's make code repeats, and its
        // break code (or a grey key's E0h prefix) falls through to WTR2 as "no key".
        const uint8_t key = read_key();
        switch (key) {
        case SCAN_ESC: RAUS();
        case SCAN_DOWN: DWN(); break;
        case SCAN_UP: UP(); break;
        case SCAN_PGUP: PUP(); break;
        case SCAN_PGDN: PDOWN(); break;
        default: WTR2(); break;
        }
#if ROWSCAN_PANS
        // The one byte read is a key of one axis at most: a vertical key is no key across, and a
        // horizontal key was no key above (WTR2), as ROWSCAN.COM takes it.
        switch (key) {
        case SCAN_RIGHT: RGT(); break;
        case SCAN_LEFT: LFT(); break;
        case SCAN_END: PRGT(); break;
        case SCAN_HOME: PLFT(); break;
        default: XWTR2(); break;
        }
#endif
    }
}

void RAUS()
{
    // The mask and the mode found at start were never saved: all lines are opened and mode 3 is
    // set afresh, which also clears the screen and restores the cursor.
    write_interrupt_mask(MASK_NONE);
    RESETMODE();
    terminate();
}
