// SPDX-License-Identifier: MIT
// The tour: a key script that shows a whole sheet, for a recording or a picture of it. Two seconds
// at the top, Down held to the forward stop (one scanline a frame, about 70 a second, slow enough
// to read), two seconds there, then PgUp held back to the top and a second's rest while the
// viewer coasts to a stop. A wide sheet is panned at the forward stop first: End held to its
// right edge, two seconds there, Home back and a second's rest. Its length follows the sheet.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/harness/key_script.h"
#include "host/harness/scripted_run.h"
#include "viewer/view_state.h"

namespace rowscan {

// The viewer's state at the first retrace wait of a run, where the start-up has set all of it
// (the forward stop among it). run_program runs the program on pc, which is halted there.
ViewState state_at_start(emu::Pc& pc, const ScriptedRun::StateReader& read_state,
                         const std::function<void()>& run_program);

// The tour of a sheet from the state the viewer starts with, in rows of cell_lines scanlines (a
// colour sheet's font's cell height; a plain sheet's rows are 16).
KeyScript tour_script(const ViewState& at_start, uint8_t cell_lines = SCANLINES_PER_ROW);

// The tour as a key script's text, one phase a line with a comment.
std::string tour_script_text(const ViewState& at_start, uint8_t cell_lines = SCANLINES_PER_ROW);

}  // namespace rowscan
