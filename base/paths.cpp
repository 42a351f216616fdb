// SPDX-License-Identifier: MIT
#include "base/paths.h"

#include <filesystem>

namespace rowscan::files {

namespace {

std::string without_trailing_slashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::string last_part(const std::string& path)
{
    std::string trimmed = without_trailing_slashes(path);
    if (trimmed == "/") return trimmed;
    return std::filesystem::path(trimmed).filename().string();
}

std::string folder_of(const std::string& path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

std::optional<std::string> parent_folder(const std::string& folder)
{
    const std::string trimmed = without_trailing_slashes(folder);
    if (trimmed == "/" || trimmed == "." || trimmed == "..") return std::nullopt;
    return folder_of(trimmed);
}

}  // namespace rowscan::files
