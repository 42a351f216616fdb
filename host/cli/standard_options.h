// SPDX-License-Identifier: MIT
// The options every rowscan program answers the same way.
#pragma once

#include <optional>
#include <string_view>

namespace rowscan::cli {

// "rowscan 0.1.0", and "(git REVISION)" after it when built from a checkout.
const char* version_line();

// For --help (the usage on standard output) and --version: the exit status to end with.
// Nothing for any other argument.
std::optional<int> answer_standard_option(std::string_view arg, const char* program,
                                          const char* usage);

}  // namespace rowscan::cli
