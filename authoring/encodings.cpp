// SPDX-License-Identifier: MIT
#include "authoring/encodings.h"

#include <array>

namespace sheet_reader {
namespace {

Decoded decode_cp437(std::string_view text, std::size_t at)
{
    return {static_cast<std::uint8_t>(text[at]), 1, true};
}

// Windows-1252's 80h-9Fh; the rest of its bytes are ISO 8859-1's, the code point of the same
// number. The five it leaves undefined (81h, 8Dh, 8Fh, 90h, 9Dh) are ISO 8859-1's C1 controls,
// and so a control in the sheet.
constexpr std::array<char32_t, 32> WINDOWS_1252_80_9F = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80h € . ‚ ƒ „ … † ‡
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88h ˆ ‰ Š ‹ Œ . Ž .
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90h . ' ' " " • – —
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98h ˜ ™ š › œ . ž Ÿ
};

Decoded decode_windows_1252(std::string_view text, std::size_t at)
{
    const auto byte = static_cast<std::uint8_t>(text[at]);
    if (byte >= 0x80 && byte <= 0x9F) return {WINDOWS_1252_80_9F[byte - 0x80u], 1, false};
    return {byte, 1, false};
}

}  // namespace

Decoded decode_utf8(std::string_view text, std::size_t at)
{
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) return {lead, 1, false};

    std::size_t length = 0;
    char32_t code_point = 0;
    std::uint8_t second_min = 0x80, second_max = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code_point = lead & 0x0F;
        if (lead == 0xE0) second_min = 0xA0;  // overlong below U+0800
        if (lead == 0xED) second_max = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code_point = lead & 0x07;
        if (lead == 0xF0) second_min = 0x90;  // overlong below U+10000
        if (lead == 0xF4) second_max = 0x8F;  // past U+10FFFF
    } else {
        return {};
    }
    if (at + length > text.size()) return {};
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t next = byte(at + i);
        const std::uint8_t min = i == 1 ? second_min : 0x80;
        const std::uint8_t max = i == 1 ? second_max : 0xBF;
        if (next < min || next > max) return {};
        code_point = (code_point << 6) | (next & 0x3F);
    }
    return {code_point, length, false};
}

// CMakeLists.txt reads each row's names from its first line: keep them there, in quotes, right
// after the encoding.
const std::vector<EncodingInfo>& encodings()
{
    static const std::vector<EncodingInfo> table = {
        {Encoding::automatic, "auto", "auto",
         "(the default) UTF-8 if the file is valid UTF-8 or begins with a UTF-8 byte order mark, "
         "else CP437",
         nullptr},
        {Encoding::utf8, "utf-8 utf8", "UTF-8", "UTF-8", decode_utf8},
        {Encoding::cp437, "cp437", "CP437", "code page 437, the sheet's own bytes", decode_cp437},
        {Encoding::latin1, "latin-1 latin1 iso-8859-1 iso8859-1 windows-1252 cp1252", "Latin-1",
         "ISO 8859-1, read as Windows-1252", decode_windows_1252},
    };
    return table;
}

const EncodingInfo& encoding_info(Encoding encoding)
{
    for (const EncodingInfo& info : encodings()) {
        if (info.encoding == encoding) return info;
    }
    return encodings().front();
}

}  // namespace sheet_reader
