// SPDX-License-Identifier: MIT
// Reading a host file into the emulated machine (a program image, a sheet, a key script): whole,
// up to a limit, with one line naming the file when that fails. A device or a pipe that never
// ends is refused once it passes the limit, instead of filling memory.
#pragma once

#include <cstddef>
#include <string>

namespace emu {

enum class HostRead { ok, failed, too_large };

// On failure sets *error to "cannot read PATH: reason"; a file past max_bytes is too_large, and
// the caller says what the limit is for.
HostRead read_host_file(const std::string& path, size_t max_bytes, std::string* contents,
                        std::string* error);

}  // namespace emu
