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

// The attribute every cell of a plain sheet is shown in from now on, in every run of this
// process: what a DOS program built with that attribute (-DROWSCAN_SHEET_ATTRIBUTE=, or made by
// rowscan-pack --attribute) shows. BUILT_TEXT_ATTRIBUTE, the build's, until set. A colour sheet
// keeps its own colours.
void set_plain_attribute(uint8_t attribute);

}  // namespace emu
