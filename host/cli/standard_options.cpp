// SPDX-License-Identifier: MIT
#include "host/cli/standard_options.h"

#include <string>

#include "host/cli/output_check.h"
#include "host/cli/version.h"

namespace rowscan::cli {

const char* version_line()
{
    static const std::string line =
        std::string("rowscan ") + BUILD_VERSION +
        (BUILD_REVISION[0] ? std::string(" (git ") + BUILD_REVISION + ")" : "");
    return line.c_str();
}

std::optional<int> answer_standard_option(std::string_view arg, const char* program,
                                          const char* usage)
{
    if (arg == "--help" || arg == "-h") return print_usage(program, usage);
    if (arg == "--version")
        return write_to_stdout(program, "the version", std::string(version_line()) + "\n");
    return std::nullopt;
}

}  // namespace rowscan::cli
