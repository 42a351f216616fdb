// SPDX-License-Identifier: MIT
// TEXT_ATTRIBUTE in the DOS program: compiled apart from the code, as the sheet is, so that the
// code loads the byte instead of folding the build's value in, and rowscan-pack may write another
// at its place. In the section of the sheet's flags: a zero (black on black) must stay in the
// file, not in .bss, which the start-up stub clears. The host defines its own, set per run.
#include "text/text.h"

__attribute__((section(".data.sheet_flags"))) uint8_t TEXT_ATTRIBUTE = BUILT_TEXT_ATTRIBUTE;
