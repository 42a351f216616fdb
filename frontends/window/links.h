// SPDX-License-Identifier: MIT
// Links in the text: web addresses (http://, https://, www.) and e-mail addresses, found row by
// row. A link that runs up to the last column and goes on at the start of the next row is one
// link, as sheets wrap long addresses at 80 columns; so the window reads them from the whole
// sheet, not from the rows on screen, or a link running off the screen would open cut short.
//
// What a link opens is only ever an http:, https: or mailto: address made of the characters a
// URL may hold: a sheet cannot make the desktop open a file or run a program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/window/selection.h"

namespace rowscan {

struct Link {
    CellPos first, last;  // in reading order; last may be on a later row
    std::string target;   // what to open: "https://...", "http://...", "mailto:..."

    bool covers(CellPos cell) const;
};

// The longest link, a screen's worth of characters; a longer address is cut there. It keeps
// finding the links of a whole sheet linear in the sheet, whatever the sheet holds.
constexpr size_t MAX_LINK_CHARACTERS = 2000;

// The links in rows of text, each row TEXT_COLUMNS CP437 bytes, top to bottom.
std::vector<Link> find_links(const std::vector<std::string>& rows);
// The same for the rows the frame shows.
std::vector<Link> find_links(const TextScreen& screen);

// The link over a cell, or nullptr.
const Link* link_at(const std::vector<Link>& links, CellPos cell);

// The links of the sheet on screen, found in the whole sheet buffer and again only when it
// changes; a cell of the screen is asked for with the sheet row the screen's top row shows.
class SheetLinks {
public:
    // The sheet buffer the viewer copies from (TEXT, TEXT_SIZE bytes).
    void use_sheet(const uint8_t* text, size_t size);
    // The link over a cell of the screen whose row 0 shows the sheet's row top_row (-1: the row
    // above the sheet), or nullptr; its cells are the sheet's.
    const Link* link_at(CellPos screen_cell, int top_row) const;

private:
    std::vector<uint8_t> sheet_;
    std::vector<Link> links_;
    bool found_ = false;
};

// The sheet row at the screen's top for the viewer's START_LINE (FFB0h: the row above, -1).
int top_row_of(uint16_t start_line);

}  // namespace rowscan
