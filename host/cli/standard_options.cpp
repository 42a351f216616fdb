// SPDX-License-Identifier: MIT
#include "host/cli/standard_options.h"

#include "host/cli/version.h"

namespace rowscan::cli {

const char* version_line()
{
    static const std::string line =
        std::string("rowscan ") + BUILD_VERSION +
        (BUILD_REVISION[0] ? std::string(" (git ") + BUILD_REVISION + ")" : "");
    return line.c_str();
}

std::string version_text(std::string_view note)
{
    std::string text = std::string(version_line()) + "\n";
    if (!note.empty()) text += std::string(note) + "\n";
    return text;
}

}  // namespace rowscan::cli
