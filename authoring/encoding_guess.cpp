// SPDX-License-Identifier: MIT
#include "authoring/encoding_guess.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "authoring/code_pages.h"
#include "authoring/sheet_reader.h"

namespace sheet_reader {
namespace {

// What a character is to the weighing: a high byte is judged by what stands beside it.
enum class Kind { other, ascii_letter, letter, art, symbol, control };
enum class Case { none, lower, upper };
enum class Script { none, latin, greek, cyrillic };

struct Character {
    Kind kind = Kind::other;
    Case letter_case = Case::none;
    Script script = Script::none;
    char32_t code_point = 0;
    bool high = false;  // a single high byte, the thing weighed
};

bool is_letter(Kind kind) { return kind == Kind::ascii_letter || kind == Kind::letter; }

Character classify(char32_t c)
{
    Character out;
    out.code_point = c;
    const auto latin = [&](Case letter_case) {
        out.kind = Kind::letter;
        out.script = Script::latin;
        out.letter_case = letter_case;
    };
    if (c >= 0x80 && c <= 0x9F) {
        out.kind = Kind::control;
    } else if (c >= 0x2500 && c <= 0x25A0) {
        out.kind = Kind::art;
    } else if (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7) {
        latin(c == 0xDF || c >= 0xE0 ? Case::lower : Case::upper);
    } else if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs capital and small letters, the capital first, but for a stretch
        // (U+0139-U+0148) and the tail (U+0179-U+017E) where the pairs start one later.
        const bool odd_capitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        const bool capital = c == 0x178 || ((c % 2 == 1) == odd_capitals);
        latin(c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F || !capital ? Case::lower
                                                                               : Case::upper);
    } else if (c >= 0x391 && c <= 0x3C9 && c != 0x3A2) {
        out.kind = Kind::letter;
        out.script = Script::greek;
        out.letter_case = c >= 0x3B1 ? Case::lower : Case::upper;
    } else if (c >= 0x400 && c <= 0x45F) {
        out.kind = Kind::letter;
        out.script = Script::cyrillic;
        out.letter_case = c >= 0x430 ? Case::lower : Case::upper;
    } else {
        out.kind = Kind::symbol;
    }
    return out;
}

Character ascii(std::uint8_t byte)
{
    Character out;
    out.code_point = byte;
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')) {
        out.kind = Kind::ascii_letter;
        out.script = Script::latin;
        out.letter_case = byte >= 'a' ? Case::lower : Case::upper;
    }
    return out;
}

bool is_apostrophe(char32_t c) { return c == 0x2019 || c == 0x2018 || c == 0xB4 || c == 0x2BC; }

bool is_cyrillic_vowel(char32_t c)
{
    constexpr std::u32string_view VOWELS = U"аеёиоуыэюяАЕЁИОУЫЭЮЯ";
    return VOWELS.find(c) != std::u32string_view::npos;
}

// Reads the file a character at a time as the weighing sees it.
class Characters {
public:
    Characters(std::string_view text, Encoding encoding, bool skip_utf8)
        : text_(text),
          decode_(encoding_info(encoding).decode),
          code_page_(encoding_info(encoding).code_page),
          skip_utf8_(skip_utf8)
    {
    }
    bool done() const { return at_ >= text_.size(); }
    Character next()
    {
        const auto byte = static_cast<std::uint8_t>(text_[at_]);
        if (byte < 0x80) {
            ++at_;
            return ascii(byte);
        }
        if (skip_utf8_) {
            const Decoded utf8 = decode_utf8(text_, at_);
            if (utf8.length > 0) {
                at_ += utf8.length;
                return {};
            }
        }
        const Decoded decoded = decode_(text_, at_);
        ++at_;
        Character out =
            classify(code_page_ != 0 ? code_pages::unicode(code_page_, byte) : decoded.code_point);
        out.high = true;
        return out;
    }

private:
    std::string_view text_;
    Decoder decode_;
    unsigned code_page_;  // a DOS code page's: its bytes are read as its characters
    bool skip_utf8_;
    std::size_t at_ = 0;
};

// Points a high byte scores by what it is and what stands beside it.
void weigh(const Character& before, const Character& c, const Character& after, ByteEvidence& e)
{
    const bool word_before = is_letter(before.kind), word_after = is_letter(after.kind);
    switch (c.kind) {
    case Kind::letter: {
        if (!word_before && !word_after) return;  // alone: a sign as much as a letter
        long points = 2;
        const auto other_script = [&](const Character& next) {
            return is_letter(next.kind) && next.script != c.script;
        };
        // A Greek letter inside a Latin word, a capital after a small letter, the same letter
        // three times over: what a wrong code page makes of other bytes.
        if (other_script(before) || other_script(after)) points = -3;
        if (c.letter_case == Case::upper && before.letter_case == Case::lower) points = -3;
        if (c.code_point == before.code_point && c.code_point == after.code_point) points = -2;
        e.score += points;
        ++(points > 0 ? e.letters : e.misfits);
        return;
    }
    case Kind::art:
        if (word_before && word_after) {
            e.score -= 3;
            ++e.misfits;
            return;
        }
        e.score += before.kind == Kind::art || after.kind == Kind::art ? 2 : 1;
        ++e.art;
        return;
    case Kind::symbol:
        // CP437's reversed not and peseta, which no DOS text of ours uses, are more likely
        // another code page's copyright sign and pound.
        if (c.code_point == 0x2310 || c.code_point == 0x20A7) return;
        if (word_before && word_after) {
            const bool apostrophe = is_apostrophe(c.code_point);
            e.score += apostrophe ? 2 : -2;
            ++(apostrophe ? e.symbols : e.misfits);
            return;
        }
        e.score += 1;
        ++e.symbols;
        return;
    case Kind::control:
        e.score -= 6;
        ++e.misfits;
        return;
    default: return;
    }
}

}  // namespace

ByteEvidence weigh_bytes(std::string_view text, Encoding encoding, bool skip_utf8)
{
    ByteEvidence evidence;
    Characters characters(text, encoding, skip_utf8);
    Character before, c, after;
    // A run of Cyrillic letters with no vowel in it is no Russian word.
    std::size_t cyrillic_run = 0;
    bool run_has_vowel = false;
    // Nor is a run of five accented Latin letters a word of any Latin language (Polish goes to
    // four: "żółć"); it is what Windows-1252 makes of Windows-1251's Cyrillic.
    std::size_t latin_run = 0;
    constexpr std::size_t LONGEST_ACCENTED_RUN = 4;
    const auto end_run = [&] {
        if (cyrillic_run >= 2 && !run_has_vowel) {
            evidence.score -= 4 * static_cast<long>(cyrillic_run);
            evidence.misfits += cyrillic_run;
        }
        cyrillic_run = 0;
        run_has_vowel = false;
    };
    const auto end_latin_run = [&] {
        if (latin_run > LONGEST_ACCENTED_RUN) {
            evidence.score -= 4 * static_cast<long>(latin_run);
            evidence.misfits += latin_run;
        }
        latin_run = 0;
    };
    for (bool more = true; more;) {
        before = c;
        c = after;
        more = !characters.done();
        after = more ? characters.next() : Character{};
        if (!c.high) {
            if (c.kind != Kind::other || c.code_point != 0) {
                end_run();
                end_latin_run();
            }
            continue;
        }
        weigh(before, c, after, evidence);
        if (c.kind == Kind::letter && c.script == Script::latin) {
            ++latin_run;
        } else {
            end_latin_run();
        }
        if (c.kind == Kind::letter && c.script == Script::cyrillic) {
            ++cyrillic_run;
            run_has_vowel = run_has_vowel || is_cyrillic_vowel(c.code_point);
        } else {
            end_run();
        }
    }
    end_run();
    end_latin_run();
    return evidence;
}

const char* kind_of_text(Encoding encoding)
{
    switch (encoding) {
    case Encoding::cp437: return "DOS text";
    case Encoding::latin1:
    case Encoding::windows1252: return "Windows text";
    case Encoding::iso8859_2: return "Central European text";
    case Encoding::koi8r: return "Russian text";
    case Encoding::windows1251: return "Windows Cyrillic text";
    case Encoding::cp866: return "DOS Cyrillic text";
    case Encoding::macroman: return "Mac text";
    case Encoding::utf16: return "UTF-16";
    case Encoding::utf32: return "UTF-32";
    default: return encoding_info(encoding).code_page != 0 ? "DOS text" : "UTF-8";
    }
}

namespace {

constexpr std::array<Encoding, 7> SINGLE_BYTE = {
    Encoding::cp437,    Encoding::windows1252, Encoding::iso8859_2, Encoding::koi8r,
    Encoding::macroman, Encoding::windows1251, Encoding::cp866};

constexpr std::size_t WEIGHED_BYTES = 1u << 20;

struct Weighed {
    Encoding encoding;
    ByteEvidence evidence;
};

// The single-byte encodings, best first. CP437, the sheet's own, and Windows-1252, the most
// common of the others, are taken on any lead (a tie goes to CP437, and so does a file where
// nothing reads well); the rest only on clear evidence: three letters and a lead of two.
std::array<Weighed, SINGLE_BYTE.size()> rank(std::string_view text, bool skip_utf8)
{
    // The first MiB says as much as the rest, and keeps a 4 MiB file's reading quick.
    text = text.substr(0, WEIGHED_BYTES);
    std::array<Weighed, SINGLE_BYTE.size()> ranked{};
    for (std::size_t i = 0; i < SINGLE_BYTE.size(); ++i)
        ranked[i] = {SINGLE_BYTE[i], weigh_bytes(text, SINGLE_BYTE[i], skip_utf8)};
    const long common_best = std::max(ranked[0].evidence.score, ranked[1].evidence.score);
    const auto clear = [&](const Weighed& w) {
        if (w.encoding == Encoding::cp437 || w.encoding == Encoding::windows1252) return true;
        return w.evidence.letters >= 3 && w.evidence.score >= common_best + 4;
    };
    std::stable_sort(ranked.begin(), ranked.end(), [&](const Weighed& a, const Weighed& b) {
        if (clear(a) != clear(b)) return clear(a);
        return a.evidence.score > b.evidence.score;
    });
    if (ranked.front().evidence.score <= 0 && ranked.front().encoding != Encoding::cp437) {
        const auto cp437 = std::find_if(ranked.begin(), ranked.end(), [](const Weighed& w) {
            return w.encoding == Encoding::cp437;
        });
        std::rotate(ranked.begin(), cp437, cp437 + 1);
    }
    return ranked;
}

std::string count_of(std::size_t count, const char* one, const char* many)
{
    return with_commas(count) + " " + (count == 1 ? one : many);
}

// "214 accented letters, no box drawing": what made the choice.
std::string evidence_of(const Weighed& chosen, const ByteEvidence& as_cp437)
{
    const ByteEvidence& e = chosen.evidence;
    std::string text;
    const auto add = [&](std::size_t count, const char* one, const char* many) {
        if (count > 0) text += (text.empty() ? "" : ", ") + count_of(count, one, many);
    };
    if (chosen.encoding == Encoding::cp437) {
        add(e.art, "block or box-drawing character", "block and box-drawing characters");
        add(e.letters, "accented letter", "accented letters");
        add(e.symbols, "sign", "signs");
        return text.empty() ? "nothing that reads better in another code page" : text;
    }
    if (chosen.encoding == Encoding::koi8r || chosen.encoding == Encoding::windows1251 ||
        chosen.encoding == Encoding::cp866) {
        add(e.letters, "Cyrillic letter", "Cyrillic letters");
    } else {
        add(e.letters, "accented letter", "accented letters");
    }
    add(e.symbols, "sign", "signs");
    if (as_cp437.art == 0) return text + ", no box drawing";
    return text + ", " + count_of(as_cp437.art, "byte", "bytes") +
           " that CP437 would draw as boxes";
}

// Where the first byte that is not UTF-8 stands, as the reader counts columns.
std::string first_not_utf8(std::string_view text, std::size_t& utf8_characters,
                           std::size_t& stray_runs)
{
    std::size_t line = 1, column = 1, place_line = 0, place_column = 0;
    bool in_stray = false;
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<std::uint8_t>(text[at]);
        const std::size_t length = byte < 0x80 ? 1 : decode_utf8(text, at).length;
        if (length == 0) {
            if (place_line == 0) place_line = line, place_column = column;
            if (!in_stray) ++stray_runs;
            in_stray = true;
            ++at, ++column;
            continue;
        }
        in_stray = false;
        if (length > 1) ++utf8_characters;
        at += length;
        if (byte == '\n') {
            ++line, column = 1;
        } else if (byte == '\t') {
            column = (column - 1) / TAB_STOP_COLUMNS * TAB_STOP_COLUMNS + TAB_STOP_COLUMNS + 1;
        } else if (byte != '\r') {
            ++column;
        }
    }
    if (place_line == 0) return {};
    return std::to_string(place_line) + ":" + std::to_string(place_column);
}

bool starts_with(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

EncodingChoice choose_encoding(std::string_view text, std::string_view option)
{
    EncodingChoice choice;
    const std::string how = std::string(option);
    // UTF-32's little-endian mark begins as UTF-16's does: it is looked for first.
    if (starts_with(text, std::string_view("\xFF\xFE\0\0", 4)) ||
        starts_with(text, std::string_view("\0\0\xFE\xFF", 4))) {
        choice.encoding = Encoding::utf32;
        choice.byte_order_mark = true;
        choice.note = std::string("read as UTF-32 (") + (text[0] == '\0' ? "big" : "little") +
                      "-endian), as its byte order mark says";
        return choice;
    }
    if (starts_with(text, "\xFF\xFE") || starts_with(text, "\xFE\xFF")) {
        choice.encoding = Encoding::utf16;
        choice.byte_order_mark = true;
        choice.note = std::string("read as UTF-16 (") + (text[0] == '\xFE' ? "big" : "little") +
                      "-endian), as its byte order mark says";
        return choice;
    }
    if (starts_with(text, "\xEF\xBB\xBF")) {
        // A stray byte after UTF-8's mark is a fault to tell, not a sign of another encoding.
        choice.encoding = Encoding::utf8;
        choice.byte_order_mark = true;
        return choice;
    }
    std::size_t utf8_characters = 0, stray_runs = 0;
    const std::string place = first_not_utf8(text, utf8_characters, stray_runs);
    if (place.empty()) return choice;  // ASCII or clean UTF-8: nothing to tell
    // UTF-8 but for a few strays (a Latin-1 line pasted into a UTF-8 file): at least three of its
    // characters for each stray run.
    if (utf8_characters > 0 && utf8_characters >= 3 * stray_runs) {
        const Weighed strays = rank(text, true).front();
        choice.encoding = Encoding::utf8;
        choice.strays = strays.encoding;
        choice.note = "read as UTF-8 (" + count_of(utf8_characters, "character", "characters") +
                      " beyond ASCII) but for " + count_of(stray_runs, "stray run", "stray runs") +
                      " of bytes that are not, read as " + encoding_info(strays.encoding).title +
                      " (the first at " + place + "); " + how + encoding_name(strays.encoding) +
                      " reads the whole file as " + kind_of_text(strays.encoding);
        return choice;
    }
    const auto ranked = rank(text, false);
    const Weighed& chosen = ranked[0];
    const Weighed& other = ranked[1];
    const auto as_cp437 = std::find_if(ranked.begin(), ranked.end(), [](const Weighed& w) {
        return w.encoding == Encoding::cp437;
    });
    choice.encoding = chosen.encoding;
    choice.note = std::string("read as ") + encoding_info(chosen.encoding).title +
                  ": not UTF-8 at " + place + ", " + evidence_of(chosen, as_cp437->evidence) +
                  "; " + how + encoding_name(other.encoding) + " reads it as " +
                  kind_of_text(other.encoding);
    return choice;
}

}  // namespace sheet_reader
