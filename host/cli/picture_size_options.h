// SPDX-License-Identifier: MIT
// --size WxH and --aspect, the picture sizes rowscan-shot and rowscan-record take alike: the
// same rows with the same help and the same answer to a bad size.
#pragma once

#include <string>

#include "host/cli/command_line.h"

namespace rowscan::cli {

// A picture of up to 8192 pixels a side, as a window could be; at least 4 (a 4:3 picture in it).
constexpr int MIN_PICTURE_SIDE = 4, MAX_PICTURE_SIDE = 8192;

// WxH into *w and *h, each side in decimal with any leading zeros; false (*w and *h untouched)
// if it is not that, or a side is out of range.
bool parse_picture_size(const std::string& text, int* w, int* h);

// --size WxH into w and h; `verb` begins its help ("write", "record").
Option picture_size_option(const std::string& verb, int& w, int& h);
// --aspect: the same as --size aspect_wxaspect_h.
Option aspect_option(int& w, int& h, int aspect_w, int aspect_h);

}  // namespace rowscan::cli
