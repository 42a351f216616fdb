// SPDX-License-Identifier: MIT
// Links in the text on screen: web addresses (http://, https://, www.) and e-mail addresses,
// found row by row in what the frame shows. A link that runs up to the last column and goes on
// at the start of the next row is one link, as sheets wrap long addresses at 80 columns.
//
// What a link opens is only ever an http:, https: or mailto: address made of the characters a
// URL may hold: a sheet cannot make the desktop open a file or run a program.
#pragma once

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

// The links in rows of text, each row TEXT_COLUMNS CP437 bytes, top to bottom.
std::vector<Link> find_links(const std::vector<std::string>& rows);
// The same for the rows the frame shows.
std::vector<Link> find_links(const TextScreen& screen);

// The link over a cell, or nullptr.
const Link* link_at(const std::vector<Link>& links, CellPos cell);

}  // namespace rowscan
