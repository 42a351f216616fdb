// SPDX-License-Identifier: MIT
#include "authoring/pack/image_location.h"

#include <unistd.h>

#include <climits>

namespace authoring::pack {

std::string data_file_path(const std::string& name)
{
    char exe[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0) return {};
    const std::string path(exe, static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash) + "/../share/rowscan/" + name;
}

}  // namespace authoring::pack
