// SPDX-License-Identifier: MIT
// The version every rowscan program answers --version with.
#pragma once

#include <string>
#include <string_view>

namespace rowscan::cli {

// "rowscan 0.1.0", and "(git REVISION)" after it when built from a checkout.
const char* version_line();

// The --version text: the version line, and `note` on a line of its own after it if there is
// one (the credit of the glyphs a program carries).
std::string version_text(std::string_view note = {});

}  // namespace rowscan::cli
