// SPDX-License-Identifier: MIT
#include "emu/native/viewer_place.h"

#include "emu/native/sheet_page.h"
#include "emu/pc.h"
#include "emu/vga.h"
#include "text/text.h"
#include "viewer/view_state.h"

namespace emu {

ViewerPlace viewer_place() { return {VIEW_STATE.START_LINE, VIEW_STATE.HCOUNT}; }

void place_viewer(const ViewerPlace& place)
{
    // The viewer's own routine finds the new stop; START runs it again on the same sheet.
    find_end_line();
    uint16_t line = place.top_line;
    // The run's rows (CELL_LINES, set before the place) may be shorter than the last run's.
    uint8_t hcount =
        place.hcount < CELL_LINES ? place.hcount : static_cast<uint8_t>(CELL_LINES - 1);
    if (line != row_before_sheet()) {
        line = static_cast<uint16_t>(line - line % row_bytes());
        if (line > VIEW_STATE.END_LINE) {
            line = VIEW_STATE.END_LINE;
            hcount = 0;
        }
    }
    VIEW_STATE.START_LINE = line;
    VIEW_STATE.LINE_COUNT = line;
    VIEW_STATE.HCOUNT = hcount;
}

void wait_until_the_place_shows_at_once(Pc& pc)
{
    using namespace vga_timing;
    // Real time may oversleep; one more try, then the run starts anyway.
    constexpr int MAX_WAITS = 2;
    if (VIEW_STATE.HCOUNT == 0) return;
    for (int waits = 0; waits < MAX_WAITS; ++waits) {
        const Nanoseconds now = pc.clock.now_ns();
        // Before this frame's retrace, the first scroll step's write comes before the next
        // frame begins.
        if (dots_at(now) % DOTS_PER_FRAME < RETRACE_START_LINE * DOTS_PER_LINE) return;
        pc.clock.wait_until(next_frame_start_after(now));
    }
}

}  // namespace emu
