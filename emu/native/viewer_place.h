// SPDX-License-Identifier: MIT
// Where the viewer stands in its sheet, carried from one run to the next: a sheet read again after
// an edit is shown from the same top row and scanline, or from the nearest stop when the edit
// took that row away.
#pragma once

#include <cstdint>

namespace emu {

class Pc;

struct ViewerPlace {
    uint16_t top_line;  // the top row's offset (START_LINE), FFB0h for the row above the sheet
    uint8_t hcount;     // the scanlines of that row above the screen
};

inline bool operator==(const ViewerPlace& a, const ViewerPlace& b)
{
    return a.top_line == b.top_line && a.hcount == b.hcount;
}
inline bool operator!=(const ViewerPlace& a, const ViewerPlace& b) { return !(a == b); }

// Where the last run left the view.
ViewerPlace viewer_place();

// For a run about to start, with its sheet in place and VIEW_STATE as loaded: puts the view at
// place. A top row past the new sheet's forward stop becomes that stop, as the viewer's own stop
// would hold it (HCOUNT 0); any other place is kept, and the viewer's first move clamps it the
// way it clamps every overshoot.
void place_viewer(const ViewerPlace& place);

// The viewer starts with the BIOS's mode set, which puts the preset row scan back to 0 until its
// first scroll step writes HCOUNT, after the next retrace; a frame keeps the value it began with.
// A run that starts between a retrace and the next frame would have that frame begin with 0 and
// the new copy, HCOUNT scanlines off its place, so it waits for the frame to begin: that frame
// keeps the old run's value, which is the place's. Call it with VIEW_STATE placed.
void wait_until_the_place_shows_at_once(Pc& pc);

}  // namespace emu
