// SPDX-License-Identifier: MIT
// Runs the native viewer on the emulated PC and checks, after every cycle, what must hold whatever
// the keys and whatever the sheet: the state stays in its ranges, the top row sits on a row of the
// sheet or on the row before it, every frame writes the preset row scan once and copies at most
// once, the screen shows exactly the buffer from START_LINE on, and only Esc ends the program.
// A broken rule prints the cycle and the state and aborts, which the fuzzer reports as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/harness/key_script.h"

namespace rowscan::fuzz {

// Exactly `size` bytes and not one more. Under AddressSanitizer they are a heap block of that
// size, so a read past either end is reported; without it they end where a page ends, and the
// next page is mapped PROT_NONE, so a read past the end faults.
class ExactBuffer {
public:
    ExactBuffer(const uint8_t* bytes, size_t size);
    ~ExactBuffer();
    ExactBuffer(ExactBuffer&& other) noexcept;
    ExactBuffer(const ExactBuffer&) = delete;
    ExactBuffer& operator=(const ExactBuffer&) = delete;
    ExactBuffer& operator=(ExactBuffer&&) = delete;

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    void* mapping_ = nullptr;  // the pages, guard page included, when not on the heap
    size_t mapping_bytes_ = 0;
};

// The build's own sheet buffer, copied so that it ends where the allocation ends.
ExactBuffer builtin_sheet_buffer();

// The sheet, its NUL and the 160 spaces, as the converter lays them out.
ExactBuffer sheet_buffer_around(const uint8_t* sheet, size_t sheet_size);

// Runs `script` on `buffer` (at most 65,536 bytes) and checks every cycle; aborts on a violation.
void run_viewer_checked(const ExactBuffer& buffer, const KeyScript& script);

// Parses a script the fuzz target composed itself; aborts if it does not parse.
KeyScript script_from(const std::string& text);

[[noreturn]] void fail(const std::string& what);

// Cycles run by every checked run in this process, for the fuzz summary.
uint64_t cycles_checked();

}  // namespace rowscan::fuzz
