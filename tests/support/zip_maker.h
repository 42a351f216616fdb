// SPDX-License-Identifier: MIT
// Zip archives made at test time through libarchive's writer: honest packs, and the hostile ones
// (a bomb, a name that climbs out, a link) that the pack reader must take apart safely.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace rowscan::test_support {

struct ZipMember {
    std::string name;
    std::string content;
    // A member of this many zero bytes instead of content, made block by block (a bomb).
    std::size_t zeros = 0;
    bool symlink = false;  // content is the link's target
    bool stored = false;   // without compression
};

// The zip's bytes.
std::string make_zip(const std::vector<ZipMember>& members);

}  // namespace rowscan::test_support
