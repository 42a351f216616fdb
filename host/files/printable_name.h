// SPDX-License-Identifier: MIT
// File names as messages print them. A name is whatever bytes the file system allows: escape
// sequences in one would reach the user's terminal, and a newline would forge a line of output.
#pragma once

#include <string>
#include <string_view>

namespace rowscan::files {

// The name with its control bytes (00h-1Fh, 7Fh) and backslashes written as C escapes ("\x1b",
// "\n", "\\"); every other byte, UTF-8 included, as it is.
std::string printable_name(std::string_view name);

}  // namespace rowscan::files
