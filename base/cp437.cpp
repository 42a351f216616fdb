// SPDX-License-Identifier: MIT
#include "base/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace rowscan {

namespace {

// CP437 80h-FFh, as IBM defined them and as the VGA ROM font draws them.
constexpr std::array<char32_t, 128> CP437_HIGH = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h Ç ü é â ä à å ç
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88h ê ë è ï î ì Ä Å
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h É æ Æ ô ö ò û ù
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98h ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h á í ó ú ñ Ñ ª º
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8h ¿ ⌐ ¬ ½ ¼ ¡ « »
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h ░ ▒ ▓ │ ┤ ╡ ╢ ╖
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8h ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h └ ┴ ┬ ├ ─ ┼ ╞ ╟
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8h ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8h ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h α ß Γ π Σ σ µ τ
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8h Φ Θ Ω δ ∞ φ ε ∩
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8h ° ∙ · √ ⁿ ² ■ nbsp
};

// What the VGA draws for the control bytes 00h-1Fh: NFO art uses them as bullets and arrows, and
// a UTF-8 file writes them as these characters.
constexpr std::array<char32_t, 32> CP437_LOW_GRAPHICS = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00h    ☺ ☻ ♥ ♦ ♣ ♠ •
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08h  ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10h  ► ◄ ↕ ‼ ¶ § ▬ ↨
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18h  ↑ ↓ → ← ∟ ↔ ▲ ▼
};
constexpr char32_t CP437_DEL_GRAPHIC = 0x2302;  // ⌂

constexpr std::uint8_t SPACE = 0x20;
constexpr std::uint8_t DEL = 0x7F;

// The high half sorted by code point, built once, for the UTF-8 direction.
const std::array<std::pair<char32_t, std::uint8_t>, 128>& high_by_code_point()
{
    static const auto table = [] {
        std::array<std::pair<char32_t, std::uint8_t>, 128> sorted{};
        for (std::size_t i = 0; i < CP437_HIGH.size(); ++i) {
            sorted[i] = {CP437_HIGH[i], static_cast<std::uint8_t>(0x80 + i)};
        }
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }();
    return table;
}

}  // namespace

char32_t unicode_from_cp437(std::uint8_t byte)
{
    if (byte < SPACE) return CP437_LOW_GRAPHICS[byte];
    if (byte == DEL) return CP437_DEL_GRAPHIC;
    if (byte < 0x80) return byte;
    return CP437_HIGH[byte - 0x80u];
}

std::optional<std::uint8_t> cp437_from_unicode(char32_t code_point)
{
    if (code_point >= SPACE && code_point < DEL) return static_cast<std::uint8_t>(code_point);
    const auto& table = high_by_code_point();
    const auto found =
        std::lower_bound(table.begin(), table.end(), std::make_pair(code_point, std::uint8_t{0}));
    if (found != table.end() && found->first == code_point) return found->second;
    return std::nullopt;
}

std::optional<std::uint8_t> cp437_control_graphic(char32_t code_point)
{
    if (code_point == CP437_DEL_GRAPHIC) return DEL;
    for (std::size_t i = 1; i < CP437_LOW_GRAPHICS.size(); ++i) {
        if (CP437_LOW_GRAPHICS[i] == code_point) return static_cast<std::uint8_t>(i);
    }
    return std::nullopt;
}

void append_utf8(std::string& out, char32_t code_point)
{
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

std::string utf8_from_cp437(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        append_utf8(out, byte == 0 ? U' ' : unicode_from_cp437(byte));
    }
    return out;
}

}  // namespace rowscan
