// SPDX-License-Identifier: MIT
// text/page.cpp for a plain sheet, as ROWSCAN.COM has it: in a namespace of its own, so that the
// host can hold it beside the colour build (sheet_page.cpp picks one).
#define ROWSCAN_PAGE_NAMESPACE plain_sheet
// The file is included to be compiled once more, under another namespace.
// NOLINTNEXTLINE(bugprone-suspicious-include)
#include "text/page.cpp"
