// SPDX-License-Identifier: MIT
// The link map GNU ld writes for ROWSCAN.COM (-Map): where the program's global symbols ended up.
// The host reads VIEW_STATE and the sheet buffer out of the program's memory at those addresses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace emu::x86 {

class LinkMap {
public:
    // Every "  0xADDRESS  NAME" line of the map; lines of any other shape are skipped. Symbols
    // defined in the linker script ("__image_end = .") are kept under their name alone.
    static LinkMap parse(std::string_view text);

    std::optional<uint32_t> address_of(std::string_view symbol) const;
    size_t size() const { return symbols_.size(); }

private:
    std::unordered_map<std::string, uint32_t> symbols_;
};

}  // namespace emu::x86
