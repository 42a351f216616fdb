// SPDX-License-Identifier: MIT
#include "base/printable_name.h"

namespace rowscan::files {

namespace {

constexpr char HEX[] = "0123456789abcdef";

bool is_continuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

// The length of the valid UTF-8 sequence at the start of `text` (no overlong forms, surrogates
// or code points past U+10FFFF), or 0.
std::size_t utf8_length(std::string_view text)
{
    const auto at = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = at(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;  // the second byte's range
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    if (text.size() < length || at(1) < low || at(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!is_continuation(at(i))) return 0;
    }
    return length;
}

void append_hex_byte(std::string& out, unsigned char byte)
{
    out += "\\x";
    out += HEX[byte >> 4];
    out += HEX[byte & 0xf];
}

// Appends `text` escaped, stopping at the first character that ends past `limit` bytes;
// returns how many bytes it took.
std::size_t append_printable(std::string& out, std::string_view text, std::size_t limit)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        if (byte >= 0x80) {
            length = utf8_length(text.substr(i));
            if (length == 0) length = 1;
        }
        if (i + length > limit) break;
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7f || (byte >= 0x80 && length == 1)) {
            append_hex_byte(out, byte);
        } else if (byte == 0xc2 && static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            // U+0080-U+009F, the C1 controls: as readable as the byte, and told apart from it.
            const auto code = static_cast<unsigned char>(text[i + 1]);
            out += "\\u00";
            out += HEX[code >> 4];
            out += HEX[code & 0xf];
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return i;
}

}  // namespace

std::string printable_name(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    append_printable(out, name, name.size());
    return out;
}

std::string quoted_value(std::string_view value)
{
    std::string out = "'";
    const std::size_t taken = append_printable(out, value, QUOTED_VALUE_BYTES);
    if (taken == value.size()) return out + "'";
    return out + "...' (" + std::to_string(value.size()) + " bytes)";
}

}  // namespace rowscan::files
