// SPDX-License-Identifier: MIT
#include "emu/x86/link_map.h"

namespace emu::x86 {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// "   0x0000433c                VIEW_STATE": leading blanks, an address, blanks, a name. Section
// lines (" .data  0x... 0x14 file.o") start with the section's name and are not symbols.
void parse_line(std::string_view line, std::unordered_map<std::string, uint32_t>& symbols)
{
    if (line.empty() || !is_blank(line.front())) return;
    line = trim(line);
    if (line.size() < 3 || line[0] != '0' || (line[1] != 'x' && line[1] != 'X')) return;
    size_t i = 2;
    uint64_t address = 0;
    size_t digits = 0;
    while (i < line.size() && hex_digit(line[i]) >= 0) {
        address = address * 16 + static_cast<uint64_t>(hex_digit(line[i]));
        if (address > UINT32_MAX) return;
        ++i;
        ++digits;
    }
    if (digits == 0 || i == line.size() || !is_blank(line[i])) return;
    std::string_view name = trim(line.substr(i));
    if (name.empty() || name.front() == '0') return;  // a second number: a section's size
    const size_t assignment = name.find(" = ");
    if (assignment != std::string_view::npos) name = trim(name.substr(0, assignment));
    if (name.empty() || name == ".") return;
    symbols.emplace(std::string(name), static_cast<uint32_t>(address));
}

}  // namespace

LinkMap LinkMap::parse(std::string_view text)
{
    LinkMap map;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        parse_line(text.substr(0, end), map.symbols_);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return map;
}

std::optional<uint32_t> LinkMap::address_of(std::string_view symbol) const
{
    const auto it = symbols_.find(std::string(symbol));
    if (it == symbols_.end()) return std::nullopt;
    return it->second;
}

}  // namespace emu::x86
