// SPDX-License-Identifier: MIT
// The end of memory as a program's own message. A picture of 8192x8192, a sheet or a trace can
// need more than a limit (ulimit -v, a container) allows; the program then says what it could
// not make room for and ends with exit status 1, rather than aborting on an uncaught
// std::bad_alloc.
#pragma once

#include <functional>
#include <string>

namespace rowscan::cli {

// While one lives, what the program needs memory for ("the picture of 8192x8192"); they nest.
// The innermost one an exception unwinds keeps its name for the message.
class MemoryUse {
public:
    explicit MemoryUse(std::string what);
    ~MemoryUse();
    MemoryUse(const MemoryUse&) = delete;
    MemoryUse& operator=(const MemoryUse&) = delete;

private:
    std::string what_;
    int exceptions_ = 0;
};

// Runs a program's main; on std::bad_alloc says "PROGRAM: not enough memory for WHAT" (the
// innermost MemoryUse it left, or "the run") and returns EXIT_FAILED.
int run_main(const char* program, const std::function<int()>& body);

}  // namespace rowscan::cli
