// SPDX-License-Identifier: MIT
// Output that cannot be lost in silence. stdio buffers what a program writes and says nothing when
// the buffer's write fails later (a full disk, a closed descriptor): every program here checks its
// stream after each write, stops at the first failure and names what was lost.
#pragma once

#include <cstdio>
#include <string_view>

namespace rowscan::cli {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// Watches one stream and keeps the reason for its first failure.
class OutputCheck {
public:
    explicit OutputCheck(std::FILE* out) : out_(out) {}

    // Call after each write: false from the first failed one on.
    bool still_good();
    // Pushes out what is buffered; false if anything written was lost.
    bool flush();
    bool failed() const { return error_number_ != 0; }
    int error_number() const { return error_number_; }

private:
    std::FILE* out_;
    int error_number_ = 0;
};

// "PROGRAM: cannot write WHAT to standard output: REASON" on stderr; returns EXIT_FAILED.
int report_lost_output(const char* program, const char* what, int error_number);

// Writes `bytes` to standard output and flushes it. Returns the exit status: 0, or EXIT_FAILED
// after reporting that WHAT was lost.
int write_to_stdout(const char* program, const char* what, std::string_view bytes);

}  // namespace rowscan::cli
