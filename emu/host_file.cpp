// SPDX-License-Identifier: MIT
#include "emu/host_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/files/printable_name.h"

namespace emu {

HostRead read_host_file(const std::string& path, size_t max_bytes, std::string* contents,
                        std::string* error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error =
            "cannot read " + rowscan::files::printable_name(path) + ": " + std::strerror(errno);
        return HostRead::failed;
    }
    // Cleared only once the file is open, so a failed open leaves the caller's old contents in
    // place.
    contents->clear();
    char chunk[1 << 16];
    size_t got;
    // A count of 0 means either end of file or an error; ferror tells them apart after the loop.
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        contents->append(chunk, got);
        // Tested after the append: exactly max_bytes passes, and a refused file leaves up to
        // 65,536 bytes beyond the limit in *contents.
        if (contents->size() > max_bytes) {
            std::fclose(file);
            *error = rowscan::files::printable_name(path) + ": larger than " +
                     std::to_string(max_bytes) + " bytes";
            return HostRead::too_large;
        }
    }
    // fopen opens a directory on Linux; the read is where that fails.
    const bool failed = std::ferror(file);
    // Saved before fclose, which may change errno.
    const int error_number = errno;
    std::fclose(file);
    if (failed) {
        *error = "cannot read " + rowscan::files::printable_name(path) + ": " +
                 std::strerror(error_number);
        return HostRead::failed;
    }
    return HostRead::ok;
}

}  // namespace emu
