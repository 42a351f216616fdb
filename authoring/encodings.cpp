// SPDX-License-Identifier: MIT
#include "authoring/encodings.h"

#include <array>
#include <string>

namespace sheet_reader {
namespace {

// A DOS code page's byte stays the sheet's byte: the sheet is shown in that code page's font.
Decoded decode_code_page(std::string_view text, std::size_t at)
{
    return {static_cast<std::uint8_t>(text[at]), 1, true};
}

// Windows-1251 (Cyrillic): 80h-BFh; C0h-FFh are U+0410-U+044F in order. 98h is undefined, and so
// the C1 control of its number, as in Windows-1252.
constexpr std::array<char32_t, 64> WINDOWS_1251_80_BF = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80h Ђ Ѓ ‚ ѓ „ … † ‡
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88h € ‰ Љ ‹ Њ Ќ Ћ Џ
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90h ђ ' ' " " • – —
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98h . ™ љ › њ ќ ћ џ
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0h . Ў ў Ј ¤ Ґ ¦ §
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8h Ё © Є « ¬ . ® Ї
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0h ° ± І і ґ µ ¶ ·
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8h ё № є » ј Ѕ ѕ ї
};

Decoded decode_windows_1251(std::string_view text, std::size_t at)
{
    const auto byte = static_cast<std::uint8_t>(text[at]);
    if (byte >= 0xC0) return {0x0410u + (byte - 0xC0u), 1, false};
    if (byte >= 0x80) return {WINDOWS_1251_80_BF[byte - 0x80u], 1, false};
    return {byte, 1, false};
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

// ISO 8859-2 (Central European): A0h-FFh; below it is ASCII and the C1 controls.
constexpr std::array<char32_t, 96> ISO_8859_2_A0_FF = {
    0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A, 0x00A7,  // A0h . Ą ˘ Ł ¤ Ľ Ś §
    0x00A8, 0x0160, 0x015E, 0x0164, 0x0179, 0x00AD, 0x017D, 0x017B,  // A8h ¨ Š Ş Ť Ź . Ž Ż
    0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7,  // B0h ° ą ˛ ł ´ ľ ś ˇ
    0x00B8, 0x0161, 0x015F, 0x0165, 0x017A, 0x02DD, 0x017E, 0x017C,  // B8h ¸ š ş ť ź ˝ ž ż
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0h Ŕ Á Â Ă Ä Ĺ Ć Ç
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8h Č É Ę Ë Ě Í Î Ď
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0h Đ Ń Ň Ó Ô Ő Ö ×
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8h Ř Ů Ú Ű Ü Ý Ţ ß
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0h ŕ á â ă ä ĺ ć ç
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8h č é ę ë ě í î ď
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0h đ ń ň ó ô ő ö ÷
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8h ř ů ú ű ü ý ţ ˙
};

// KOI8-R (Russian): box drawing in 80h-BFh, Cyrillic in C0h-FFh in the order of the Latin
// letters they sound like.
constexpr std::array<char32_t, 128> KOI8_R_80_FF = {
    0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524,  // 80h ─ │ ┌ ┐ └ ┘ ├ ┤
    0x252C, 0x2534, 0x253C, 0x2580, 0x2584, 0x2588, 0x258C, 0x2590,  // 88h ┬ ┴ ┼ ▀ ▄ █ ▌ ▐
    0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248,  // 90h ░ ▒ ▓ ⌠ ■ ∙ √ ≈
    0x2264, 0x2265, 0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7,  // 98h ≤ ≥ . ⌡ ° ² · ÷
    0x2550, 0x2551, 0x2552, 0x0451, 0x2553, 0x2554, 0x2555, 0x2556,  // A0h ═ ║ ╒ ё ╓ ╔ ╕ ╖
    0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x255C, 0x255D, 0x255E,  // A8h ╗ ╘ ╙ ╚ ╛ ╜ ╝ ╞
    0x255F, 0x2560, 0x2561, 0x0401, 0x2562, 0x2563, 0x2564, 0x2565,  // B0h ╟ ╠ ╡ Ё ╢ ╣ ╤ ╥
    0x2566, 0x2567, 0x2568, 0x2569, 0x256A, 0x256B, 0x256C, 0x00A9,  // B8h ╦ ╧ ╨ ╩ ╪ ╫ ╬ ©
    0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433,  // C0h ю а б ц д е ф г
    0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E,  // C8h х и й к л м н о
    0x043F, 0x044F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0436, 0x0432,  // D0h п я р с т у ж в
    0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A,  // D8h ь ы з ш э щ ч ъ
    0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413,  // E0h Ю А Б Ц Д Е Ф Г
    0x0425, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E,  // E8h Х И Й К Л М Н О
    0x041F, 0x042F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0416, 0x0412,  // F0h П Я Р С Т У Ж В
    0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A,  // F8h Ь Ы З Ш Э Щ Ч Ъ
};

// Mac OS Roman, with the euro at DBh as Mac OS 8.5 on has it.
constexpr std::array<char32_t, 128> MAC_ROMAN_80_FF = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 80h Ä Å Ç É Ñ Ö Ü á
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 88h à â ä ã å ç é è
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 90h ê ë í ì î ï ñ ó
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 98h ò ô ö õ ú ù û ü
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // A0h † ° ¢ £ § • ¶ ß
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // A8h ® © ™ ´ ¨ ≠ Æ Ø
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // B0h ∞ ± ≤ ≥ ¥ µ ∂ ∑
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,  // B8h ∏ π ∫ ª º Ω æ ø
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // C0h ¿ ¡ ¬ √ ƒ ≈ ∆ «
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // C8h » … . À Ã Õ Œ œ
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // D0h – — “ ” ‘ ’ ÷ ◊
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,  // D8h ÿ Ÿ ⁄ € ‹ › ﬁ ﬂ
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // E0h ‡ · ‚ „ ‰ Â Ê Á
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // E8h Ë È Í Î Ï Ì Ó Ô
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // F0h . Ò Ú Û Ù ı ˆ ˜
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // F8h ¯ ˘ ˙ ˚ ¸ ˝ ˛ ˇ
};

Decoded decode_iso_8859_2(std::string_view text, std::size_t at)
{
    const auto byte = static_cast<std::uint8_t>(text[at]);
    if (byte >= 0xA0) return {ISO_8859_2_A0_FF[byte - 0xA0u], 1, false};
    return {byte, 1, false};
}

Decoded decode_koi8_r(std::string_view text, std::size_t at)
{
    const auto byte = static_cast<std::uint8_t>(text[at]);
    if (byte >= 0x80) return {KOI8_R_80_FF[byte - 0x80u], 1, false};
    return {byte, 1, false};
}

Decoded decode_mac_roman(std::string_view text, std::size_t at)
{
    const auto byte = static_cast<std::uint8_t>(text[at]);
    if (byte >= 0x80) return {MAC_ROMAN_80_FF[byte - 0x80u], 1, false};
    return {byte, 1, false};
}

constexpr char32_t REPLACEMENT = 0xFFFD;

// Whether units of `size` bytes are little-endian: by the byte order mark, else by where the zero
// bytes of ASCII fall (the high byte of a unit), else little-endian, as Windows writes them.
bool little_endian(std::string_view bytes, std::size_t size, std::size_t& skip)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    skip = 0;
    if (bytes.size() >= size) {
        const bool le_mark =
            byte(0) == 0xFF && byte(1) == 0xFE && (size == 2 || (byte(2) == 0 && byte(3) == 0));
        const bool be_mark =
            size == 2 ? byte(0) == 0xFE && byte(1) == 0xFF
                      : byte(0) == 0 && byte(1) == 0 && byte(2) == 0xFE && byte(3) == 0xFF;
        if (le_mark || be_mark) {
            skip = size;
            return le_mark;
        }
    }
    std::size_t zero_first = 0, zero_last = 0;
    for (std::size_t at = 0; at + size <= bytes.size() && at < 4096; at += size) {
        zero_first += byte(at) == 0 ? 1 : 0;
        zero_last += byte(at + size - 1) == 0 ? 1 : 0;
    }
    return zero_last >= zero_first;
}

}  // namespace

void append_utf8(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string utf16_to_utf8(std::string_view bytes)
{
    std::size_t at = 0;
    const bool le = little_endian(bytes, 2, at);
    const auto unit = [&](std::size_t i) -> char32_t {
        const auto lo = static_cast<std::uint8_t>(bytes[le ? i : i + 1]);
        const auto hi = static_cast<std::uint8_t>(bytes[le ? i + 1 : i]);
        return char32_t{hi} << 8 | lo;
    };
    std::string out;
    out.reserve(bytes.size());
    for (; at + 2 <= bytes.size(); at += 2) {
        const char32_t first = unit(at);
        if (first >= 0xD800 && first <= 0xDBFF && at + 4 <= bytes.size()) {
            const char32_t second = unit(at + 2);
            if (second >= 0xDC00 && second <= 0xDFFF) {
                append_utf8(0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00), out);
                at += 2;
                continue;
            }
        }
        append_utf8(first >= 0xD800 && first <= 0xDFFF ? REPLACEMENT : first, out);
    }
    if (at < bytes.size()) append_utf8(REPLACEMENT, out);
    return out;
}

std::string utf32_to_utf8(std::string_view bytes)
{
    std::size_t at = 0;
    const bool le = little_endian(bytes, 4, at);
    std::string out;
    out.reserve(bytes.size() / 2);
    for (; at + 4 <= bytes.size(); at += 4) {
        char32_t c = 0;
        for (std::size_t i = 0; i < 4; ++i)
            c = c << 8 | static_cast<std::uint8_t>(bytes[at + (le ? 3 - i : i)]);
        append_utf8(c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? REPLACEMENT : c, out);
    }
    if (at < bytes.size()) append_utf8(REPLACEMENT, out);
    return out;
}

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
         "(the default) as its byte order mark says; else UTF-8 if it is UTF-8 (the few bytes that "
         "are not read by the encoding below that fits them); else the single-byte encoding its "
         "bytes show, CP437 unless they are clearly another's",
         nullptr},
        {Encoding::utf8, "utf-8 utf8", "UTF-8", "UTF-8", decode_utf8},
        {Encoding::cp437, "cp437 ibm437 437", "CP437",
         "code page 437, the VGA's own: the sheet's bytes as they are", decode_code_page, nullptr,
         437},
        {Encoding::latin1, "latin-1 latin1 iso-8859-1 iso8859-1", "Latin-1",
         "ISO 8859-1, read as Windows-1252", decode_windows_1252},
        {Encoding::windows1252, "windows-1252 cp1252", "Windows-1252",
         "Windows' western European code page", decode_windows_1252},
        {Encoding::iso8859_2, "iso-8859-2 iso8859-2 latin-2 latin2", "ISO-8859-2",
         "ISO 8859-2, Central European", decode_iso_8859_2},
        {Encoding::koi8r, "koi8-r koi8r", "KOI8-R", "KOI8-R, Russian", decode_koi8_r},
        {Encoding::macroman, "mac-roman macroman macintosh", "MacRoman",
         "Mac OS Roman, the classic Mac's western European text", decode_mac_roman},
        {Encoding::utf16, "utf-16 utf16", "UTF-16",
         "UTF-16 in the byte order its byte order mark says (else little-endian)", decode_utf8,
         utf16_to_utf8},
        {Encoding::utf32, "utf-32 utf32", "UTF-32",
         "UTF-32 in the byte order its byte order mark says (else little-endian)", decode_utf8,
         utf32_to_utf8},
        {Encoding::windows1251, "windows-1251 cp1251", "Windows-1251",
         "Windows' Cyrillic code page", decode_windows_1251},
        {Encoding::cp737, "cp737 ibm737 737", "CP737", "DOS code page 737, Greek", decode_code_page,
         nullptr, 737},
        {Encoding::cp775, "cp775 ibm775 775", "CP775", "DOS code page 775, Baltic",
         decode_code_page, nullptr, 775},
        {Encoding::cp850, "cp850 ibm850 850", "CP850", "DOS code page 850, Western European",
         decode_code_page, nullptr, 850},
        {Encoding::cp851, "cp851 ibm851 851", "CP851", "DOS code page 851, Greek, the older page",
         decode_code_page, nullptr, 851},
        {Encoding::cp852, "cp852 ibm852 852", "CP852", "DOS code page 852, Central European",
         decode_code_page, nullptr, 852},
        {Encoding::cp855, "cp855 ibm855 855", "CP855", "DOS code page 855, Cyrillic, IBM's",
         decode_code_page, nullptr, 855},
        {Encoding::cp857, "cp857 ibm857 857", "CP857", "DOS code page 857, Turkish",
         decode_code_page, nullptr, 857},
        {Encoding::cp858, "cp858 ibm858 858", "CP858",
         "DOS code page 858, Western European with the euro", decode_code_page, nullptr, 858},
        {Encoding::cp860, "cp860 ibm860 860", "CP860", "DOS code page 860, Portuguese",
         decode_code_page, nullptr, 860},
        {Encoding::cp861, "cp861 ibm861 861", "CP861", "DOS code page 861, Icelandic",
         decode_code_page, nullptr, 861},
        {Encoding::cp862, "cp862 ibm862 862", "CP862", "DOS code page 862, Hebrew",
         decode_code_page, nullptr, 862},
        {Encoding::cp863, "cp863 ibm863 863", "CP863", "DOS code page 863, French Canadian",
         decode_code_page, nullptr, 863},
        {Encoding::cp865, "cp865 ibm865 865", "CP865", "DOS code page 865, Nordic",
         decode_code_page, nullptr, 865},
        {Encoding::cp866, "cp866 ibm866 866", "CP866", "DOS code page 866, Cyrillic (Russian)",
         decode_code_page, nullptr, 866},
        {Encoding::cp869, "cp869 ibm869 869", "CP869", "DOS code page 869, Greek, IBM's",
         decode_code_page, nullptr, 869},
        {Encoding::cp1125, "cp1125 ibm1125 1125", "CP1125", "DOS code page 1125, Ukrainian",
         decode_code_page, nullptr, 1125},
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
