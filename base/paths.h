// SPDX-License-Identifier: MIT
// A path's parts, by std::filesystem, for the few places that name a file's folder or its name
// alone (the watch, the temporaries beside an output, a program's map, messages).
#pragma once

#include <optional>
#include <string>

namespace rowscan::files {

// The last part of a path, trailing slashes aside: "b" of "a/b/", "/" of "/".
std::string last_part(const std::string& path);
// The folder a path's last part is in: "a" of "a/b", "/" of "/x", "." of "x".
std::string folder_of(const std::string& path);
// The folder above a folder, by its name; nothing above "/", "." or "..".
std::optional<std::string> parent_folder(const std::string& folder);

}  // namespace rowscan::files
