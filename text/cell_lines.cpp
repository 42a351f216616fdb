// SPDX-License-Identifier: MIT
// CELL_LINES in the colour program: compiled apart from the code, as the sheet is, so that the
// code loads the byte instead of folding 16 in, and rowscan-pack may write a sheet font's height
// at its place. In the section of the sheet's flags, before the sheet buffer. ROWSCAN.COM has no
// such byte; the host defines its own, set per run.
#include "text/text.h"

__attribute__((section(".data.sheet_flags"))) uint8_t CELL_LINES = DEFAULT_CELL_LINES;
