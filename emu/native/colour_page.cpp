// SPDX-License-Identifier: MIT
// text/page.cpp for a colour sheet, as the colour program has it: in a namespace of its own, so
// that the host can hold it beside the plain build (sheet_page.cpp picks one).
#define ROWSCAN_COLOUR_SHEET 1
#define ROWSCAN_PAGE_NAMESPACE colour_sheet
// The file is included to be compiled once more, under another namespace.
// NOLINTNEXTLINE(bugprone-suspicious-include)
#include "text/page.cpp"
