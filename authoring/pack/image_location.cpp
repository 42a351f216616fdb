// SPDX-License-Identifier: MIT
#include "authoring/pack/image_location.h"

#include <filesystem>

#include <unistd.h>

#include <climits>

namespace authoring::pack {

std::string data_file_path(const std::string& name)
{
    char exe[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0) return {};
    const std::filesystem::path program(std::string(exe, static_cast<std::size_t>(length)));
    if (!program.has_parent_path()) return {};
    return program.parent_path().string() + "/../share/rowscan/" + name;
}

}  // namespace authoring::pack
