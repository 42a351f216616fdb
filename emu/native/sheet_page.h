// SPDX-License-Identifier: MIT
// The host's text page. ROWSCAN.COM and the colour program each hold one build of text/page.cpp;
// the viewer compiled into the host programs holds both, and runs the one its sheet needs: a
// colour sheet (ATTRIBUTES set, by run_native_viewer) gets the colour build's GET_END and PUTSCR,
// a plain sheet the plain build's, so a plain sheet runs exactly what ROWSCAN.COM runs.
#pragma once

#include <cstdint>

namespace emu {

// END_LINE for the sheet in place, as GET_END finds it, without touching the machine (the
// colour GET_END also sets the blink): for a run about to start.
void find_end_line();

}  // namespace emu
