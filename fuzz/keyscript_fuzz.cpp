// SPDX-License-Identifier: MIT
// The key-script parser of rowscan-trace and rowscan-shot on arbitrary text. A script either
// parses into runs that play back byte for byte and that, written out again, parse to the same
// runs; or it is refused with one printable line naming the line and token at fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "fuzz/viewer_check.h"
#include "host/harness/key_script.h"

namespace {

using rowscan::KeyScript;
using rowscan::fuzz::fail;

constexpr uint64_t MAX_TOKEN_COUNT = std::numeric_limits<uint32_t>::max();
constexpr uint64_t PLAYBACK_CHECK_LIMIT = 1 << 16;

// Runs merged from several tokens may exceed what one token can say, so long runs are split.
std::string as_text(const KeyScript& script)
{
    static const char HEX[] = "0123456789ABCDEF";
    std::string text;
    for (const KeyScript::Run& run : script.runs()) {
        for (uint64_t left = run.cycles; left > 0;) {
            const uint64_t count = left < MAX_TOKEN_COUNT ? left : MAX_TOKEN_COUNT;
            text += HEX[run.byte >> 4];
            text += HEX[run.byte & 0xF];
            text += "*" + std::to_string(count) + "\n";
            left -= count;
        }
    }
    return text;
}

void check_error(std::string_view text, const std::string& error)
{
    for (char c : error) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            fail("error message is not one printable line: " + error);
        }
    }
    if (error.rfind("line ", 0) != 0 || error.find(", token \"") == std::string::npos) {
        fail("error does not name the line and token: " + error);
    }
    const size_t line = std::stoul(error.substr(5));
    // LF, CRLF and a lone CR each end a line.
    size_t lines = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++lines;
    }
    if (line < 1 || line > lines)
        fail("error names line " + std::to_string(line) + " of " + std::to_string(lines));
}

void check_script(const KeyScript& script)
{
    uint64_t total = 0;
    for (size_t i = 0; i < script.runs().size(); ++i) {
        const KeyScript::Run& run = script.runs()[i];
        if (run.cycles == 0) fail("a run of no cycles");
        if (i > 0 && script.runs()[i - 1].byte == run.byte)
            fail("two neighbouring runs of one byte");
        total += run.cycles;
    }
    if (total != script.total_cycles()) fail("total_cycles is not the sum of the runs");

    // Playback gives each run's byte its count of times, then nothing.
    KeyScript::Cursor cursor(script);
    uint64_t played = 0;
    for (const KeyScript::Run& run : script.runs()) {
        for (uint64_t i = 0; i < run.cycles && played < PLAYBACK_CHECK_LIMIT; ++i, ++played) {
            const std::optional<uint8_t> byte = cursor.next();
            if (!byte || *byte != run.byte)
                fail("playback strays from the runs at cycle " + std::to_string(played));
        }
    }
    if (total <= PLAYBACK_CHECK_LIMIT && cursor.next()) fail("playback goes on past the script");

    std::string error;
    const std::optional<KeyScript> again = KeyScript::parse(as_text(script), &error);
    if (!again) fail("the script written out again does not parse: " + error);
    if (again->runs().size() != script.runs().size() ||
        again->total_cycles() != script.total_cycles()) {
        fail("the script written out again parses to other runs");
    }
    for (size_t i = 0; i < script.runs().size(); ++i) {
        if (again->runs()[i].byte != script.runs()[i].byte ||
            again->runs()[i].cycles != script.runs()[i].cycles) {
            fail("the script written out again parses to other runs");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<KeyScript> script = KeyScript::parse(text, &error);
    if (script) {
        check_script(*script);
    } else {
        check_error(text, error);
    }
    return 0;
}
