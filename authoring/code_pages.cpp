// SPDX-License-Identifier: MIT
#include "authoring/code_pages.h"

#include <algorithm>
#include <array>
#include <utility>

#include "authoring/code_page_data.h"
#include "base/cp437.h"

namespace code_pages {
namespace {

struct Description {
    unsigned number;
    const char* text;
};
constexpr Description DESCRIPTIONS[] = {
    {437, "United States"},
    {737, "Greek"},
    {775, "Baltic"},
    {850, "Western European"},
    {851, "Greek (the older page)"},
    {852, "Central European"},
    {855, "Cyrillic (IBM's)"},
    {857, "Turkish"},
    {858, "Western European with the euro"},
    {860, "Portuguese"},
    {861, "Icelandic"},
    {862, "Hebrew"},
    {863, "French Canadian"},
    {865, "Nordic"},
    {866, "Cyrillic"},
    {869, "Greek (IBM's)"},
    {1125, "Ukrainian"},
};

// The code pages DOS users had for most of the world's text, in the order a tie between them is
// broken in: 850 comes before 852, since a text both hold has no letter only Central Europe
// writes, and 850 was the page of most of Europe's DOS. Then the national ones, which a text is
// shown in only when one holds all of it: a French menu is not shown in the Baltic 775 for its
// curly quotes. 858 is not among them (code_pages.h).
constexpr std::array<unsigned, 5> MAIN = {437, 850, 852, 866, 737};
constexpr std::array<unsigned, 11> NATIONAL = {857, 862, 1125, 775, 855, 869,
                                               851, 860, 861,  863, 865};

std::size_t index_of(unsigned code_page)
{
    for (std::size_t i = 0; i < data::CODE_PAGE_COUNT; ++i) {
        if (data::NUMBERS[i] == code_page) return i;
    }
    return data::CODE_PAGE_COUNT;
}

using Reverse = std::vector<std::pair<char32_t, std::uint8_t>>;

// Each code page's 80h-FFh sorted by code point, built once, for the Unicode direction.
const std::vector<Reverse>& reverse_tables()
{
    static const std::vector<Reverse> tables = [] {
        std::vector<Reverse> all(data::CODE_PAGE_COUNT);
        for (std::size_t page = 0; page < data::CODE_PAGE_COUNT; ++page) {
            for (std::size_t i = 0; i < 128; ++i) {
                const char32_t code_point = data::HIGH_CODE_POINTS[page][i];
                if (code_point != 0)
                    all[page].emplace_back(code_point, static_cast<std::uint8_t>(0x80 + i));
            }
            std::sort(all[page].begin(), all[page].end());
        }
        return all;
    }();
    return tables;
}

template <std::size_t HEIGHT>
void copy_glyphs(const std::uint8_t (&low)[128][HEIGHT], const std::uint8_t (&high)[128][HEIGHT],
                 std::vector<std::uint8_t>& out)
{
    out.reserve(256 * HEIGHT);
    for (const auto& glyph : low) out.insert(out.end(), glyph, glyph + HEIGHT);
    for (const auto& glyph : high) out.insert(out.end(), glyph, glyph + HEIGHT);
}

}  // namespace

const std::vector<unsigned>& numbers()
{
    static const std::vector<unsigned> all(data::NUMBERS, data::NUMBERS + data::CODE_PAGE_COUNT);
    return all;
}

bool known(unsigned code_page) { return index_of(code_page) < data::CODE_PAGE_COUNT; }

const char* description(unsigned code_page)
{
    for (const Description& d : DESCRIPTIONS) {
        if (d.number == code_page) return d.text;
    }
    return "";
}

std::string title(unsigned code_page)
{
    std::string text = "code page " + std::to_string(code_page);
    if (code_page != DEFAULT && *description(code_page) != '\0')
        text += std::string(", ") + description(code_page);
    return text;
}

char32_t unicode(unsigned code_page, std::uint8_t byte)
{
    if (byte < 0x80) return rowscan::unicode_from_cp437(byte);
    const std::size_t page = index_of(code_page);
    if (page == data::CODE_PAGE_COUNT) return 0;
    return data::HIGH_CODE_POINTS[page][byte - 0x80u];
}

std::optional<std::uint8_t> byte_of(unsigned code_page, char32_t code_point)
{
    if (code_point >= 0x20 && code_point < 0x7F) return static_cast<std::uint8_t>(code_point);
    const std::size_t page = index_of(code_page);
    if (page == data::CODE_PAGE_COUNT) return std::nullopt;
    const Reverse& table = reverse_tables()[page];
    const auto found =
        std::lower_bound(table.begin(), table.end(), std::make_pair(code_point, std::uint8_t{0}));
    if (found != table.end() && found->first == code_point) return found->second;
    return std::nullopt;
}

bool has_height(std::size_t height) { return height == 16 || height == 14 || height == 8; }

std::vector<std::uint8_t> glyphs(unsigned code_page, std::size_t height, std::size_t cell_dots)
{
    std::vector<std::uint8_t> out;
    const std::size_t page = index_of(code_page);
    if (page == data::CODE_PAGE_COUNT) return out;
    if (height == 16 && cell_dots == 8) {
        copy_glyphs(data::LOW_16_8, data::HIGH_16_8[page], out);
    } else if (height == 16) {
        copy_glyphs(data::LOW_16_9, data::HIGH_16_9[page], out);
    } else if (height == 14) {
        copy_glyphs(data::LOW_14, data::HIGH_14[page], out);
    } else if (height == 8) {
        copy_glyphs(data::LOW_8, data::HIGH_8[page], out);
    }
    return out;
}

const std::array<Script, SCRIPT_COUNT>& scripts()
{
    static constexpr std::array<Script, SCRIPT_COUNT> SCRIPTS = {{
        {0x0100, 0x024F, "Latin Extended letter", "Latin Extended letters"},
        {0x0370, 0x03FF, "Greek letter", "Greek letters"},
        {0x0400, 0x052F, "Cyrillic letter", "Cyrillic letters"},
        {0x0590, 0x05FF, "Hebrew letter", "Hebrew letters"},
        {0x0600, 0x06FF, "Arabic letter", "Arabic letters"},
        {0x0E00, 0x0E7F, "Thai letter", "Thai letters"},
        {0x3040, 0x30FF, "kana", "kana"},
        {0x4E00, 0x9FFF, "CJK character", "CJK characters"},
        {0xAC00, 0xD7AF, "Hangul syllable", "Hangul syllables"},
    }};
    return SCRIPTS;
}

std::size_t script_of(char32_t code_point)
{
    const auto& all = scripts();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (code_point >= all[i].first && code_point <= all[i].last) return i;
    }
    return all.size();
}

std::string not_in_name(unsigned code_page)
{
    return code_page == DEFAULT ? "CP437" : "code page " + std::to_string(code_page);
}

void Tally::add(char32_t code_point)
{
    if (code_point < 0x80) return;
    ++total_;
    std::size_t* count = nullptr;
    if (code_point < COUNTED_IN_PLACE) {
        if (near_.empty()) near_.resize(COUNTED_IN_PLACE);
        count = &near_[code_point];
    } else {
        count = &far_[code_point];
    }
    if ((*count)++ == 0) seen_.push_back(code_point);
}

std::size_t Tally::count_of(char32_t code_point) const
{
    return code_point < COUNTED_IN_PLACE ? near_[code_point] : far_.at(code_point);
}

std::size_t Tally::held(unsigned code_page) const
{
    std::size_t count = 0;
    for (const char32_t code_point : seen_) {
        if (byte_of(code_page, code_point) || rowscan::cp437_control_graphic(code_point))
            count += count_of(code_point);
    }
    return count;
}

unsigned Tally::best() const
{
    const auto holds_all = [&](unsigned code_page) {
        return known(code_page) && held(code_page) == total_;
    };
    for (const unsigned code_page : MAIN) {
        if (holds_all(code_page)) return code_page;
    }
    for (const unsigned code_page : NATIONAL) {
        if (holds_all(code_page)) return code_page;
    }
    unsigned chosen = DEFAULT;
    std::size_t most = 0;
    for (const unsigned code_page : MAIN) {
        if (const std::size_t count = held(code_page); count > most) {
            most = count;
            chosen = code_page;
        }
    }
    return chosen;
}

Tally tally(std::string_view text, sheet_reader::Decoder decode)
{
    Tally counted;
    for (std::size_t at = 0; at < text.size();) {
        if (static_cast<std::uint8_t>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        const sheet_reader::Decoded decoded = decode(text, at);
        if (decoded.length == 0) {
            ++at;
            continue;
        }
        counted.add(decoded.code_point);
        at += decoded.length;
    }
    return counted;
}

}  // namespace code_pages
