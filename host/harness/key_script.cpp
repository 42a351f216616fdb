// SPDX-License-Identifier: MIT
#include "host/harness/key_script.h"

#include <cctype>
#include <limits>

namespace rowscan {

namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Parses one token; returns an error message, or nothing on success.
std::optional<std::string> parse_token(std::string_view token, KeyScript::Run* run)
{
    const size_t star = token.find('*');
    const std::string_view byte_text = token.substr(0, star);
    if (byte_text.size() != 2 || hex_value(byte_text[0]) < 0 || hex_value(byte_text[1]) < 0) {
        return std::string("not a hex byte (expected two hex digits, as in 50 or E0)");
    }
    run->byte = static_cast<uint8_t>(hex_value(byte_text[0]) * 16 + hex_value(byte_text[1]));
    run->cycles = 1;
    if (star == std::string_view::npos) return std::nullopt;

    const std::string_view count_text = token.substr(star + 1);
    if (count_text.empty()) return std::string("missing repeat count after '*'");
    uint64_t count = 0;
    for (char c : count_text) {
        if (c < '0' || c > '9') return std::string("repeat count is not a decimal number");
        count = count * 10 + static_cast<uint64_t>(c - '0');
        if (count > std::numeric_limits<uint32_t>::max()) {
            return std::string("repeat count is larger than 4294967295");
        }
    }
    if (count == 0) return std::string("repeat count must be at least 1");
    run->cycles = count;
    return std::nullopt;
}

std::string too_large()
{
    return "larger than " + std::to_string(KeyScript::MAX_SCRIPT_BYTES) +
           " bytes (use HH*N for long holds)";
}

}  // namespace

std::optional<KeyScript> KeyScript::parse(std::string_view text, std::string* error)
{
    if (text.size() > MAX_SCRIPT_BYTES) {
        if (error) *error = too_large();
        return std::nullopt;
    }
    KeyScript script;
    size_t line = 1;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            // LF, CRLF and a lone CR (old Mac files) each end one line.
            ++line;
            ++i;
            if (c == '\r' && i < text.size() && text[i] == '\n') ++i;
        } else if (is_space(c)) {
            ++i;
        } else if (c == '#') {
            while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
        } else {
            const size_t start = i;
            while (i < text.size() && !is_space(text[i]) && text[i] != '#') ++i;
            const std::string_view token = text.substr(start, i - start);
            Run run{};
            if (auto problem = parse_token(token, &run)) {
                if (error) {
                    std::string shown(token.substr(0, 40));
                    for (char& ch : shown) {
                        if (!std::isprint(static_cast<unsigned char>(ch))) ch = '?';
                    }
                    *error = "line " + std::to_string(line) + ", token \"" + shown +
                             (token.size() > 40 ? "...\"" : "\"") + ": " + *problem;
                }
                return std::nullopt;
            }
            if (!script.runs_.empty() && script.runs_.back().byte == run.byte) {
                script.runs_.back().cycles += run.cycles;
            } else {
                script.runs_.push_back(run);
            }
            script.total_cycles_ += run.cycles;
        }
    }
    return script;
}

std::optional<KeyScript> KeyScript::read(std::FILE* in, std::string* error)
{
    std::string text;
    char chunk[1 << 16];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
        text.append(chunk, got);
        if (text.size() > MAX_SCRIPT_BYTES) {
            if (error) *error = too_large();
            return std::nullopt;
        }
    }
    if (std::ferror(in)) {
        if (error) *error = "cannot read it";
        return std::nullopt;
    }
    return parse(text, error);
}

std::optional<uint8_t> KeyScript::Cursor::next()
{
    const auto& runs = script_.runs();
    while (run_ < runs.size() && used_ == runs[run_].cycles) {
        ++run_;
        used_ = 0;
    }
    if (run_ == runs.size()) return std::nullopt;
    ++used_;
    return runs[run_].byte;
}

}  // namespace rowscan
