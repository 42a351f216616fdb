// SPDX-License-Identifier: MIT
// Key scripts: what the headless tools feed the keyboard port, one byte per cycle.
//   tokens  HH      one cycle whose key read finds byte HH (two hex digits)
//           HH*N    N such cycles (N decimal, 1 to 4294967295)
//   #       starts a comment that runs to the end of the line (LF, CRLF or CR)
// Tokens are separated by white space. Runs are kept as runs, so a huge count costs nothing
// until it is played.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rowscan {

class KeyScript {
public:
    struct Run {
        uint8_t byte;
        uint64_t cycles;
    };

    // Parses a whole script of at most MAX_SCRIPT_BYTES; on failure returns nothing and sets
    // *error to one line naming the line and token at fault.
    static std::optional<KeyScript> parse(std::string_view text, std::string* error);
    // Reads a whole script from a stream (standard input) and parses it. A script past
    // MAX_SCRIPT_BYTES is refused rather than read until memory runs out: repeat counts say
    // "many frames" in a few bytes.
    static std::optional<KeyScript> read(std::FILE* in, std::string* error);
    static constexpr size_t MAX_SCRIPT_BYTES = 64u << 20;

    const std::vector<Run>& runs() const { return runs_; }
    uint64_t total_cycles() const { return total_cycles_; }

    // Plays the script back a byte at a time.
    class Cursor {
    public:
        explicit Cursor(const KeyScript& script) : script_(script) {}
        std::optional<uint8_t> next();

    private:
        const KeyScript& script_;
        size_t run_ = 0;
        uint64_t used_ = 0;
    };

private:
    std::vector<Run> runs_;
    uint64_t total_cycles_ = 0;
};

}  // namespace rowscan
