// SPDX-License-Identifier: MIT
// DOS, as far as the programs run here use it: INT 21h AH=4Ch ends the process with the code in
// AL, and AH=09h writes a '$'-terminated string to the console (ROWSCAN.COM's one message).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace emu {

class Dos {
public:
    // What a run keeps of the console: a message or a few, never a flood.
    static constexpr size_t CONSOLE_KEPT_BYTES = 4096;

    void terminate(uint8_t return_code) { exit_code_ = return_code; }
    std::optional<int> exit_code() const { return exit_code_; }
    void write_console(std::string_view text)
    {
        console_.append(text.substr(0, CONSOLE_KEPT_BYTES - console_.size()));
    }
    const std::string& console() const { return console_; }
    void reset()
    {
        exit_code_.reset();
        console_.clear();
    }

private:
    std::optional<int> exit_code_;
    std::string console_;
};

}  // namespace emu
