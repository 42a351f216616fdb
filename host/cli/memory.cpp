// SPDX-License-Identifier: MIT
#include "host/cli/memory.h"

#include <cstdio>
#include <exception>
#include <new>
#include <utility>

#include "host/cli/output_check.h"

namespace rowscan::cli {

namespace {

// The name of the use an exception left last; taken by swapping, which allocates nothing.
std::string unwound_use;

}  // namespace

MemoryUse::MemoryUse(std::string what)
    : what_(std::move(what)), exceptions_(std::uncaught_exceptions())
{
    unwound_use.clear();
}

MemoryUse::~MemoryUse()
{
    if (std::uncaught_exceptions() > exceptions_ && unwound_use.empty()) unwound_use.swap(what_);
}

int run_main(const char* program, const std::function<int()>& body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: not enough memory for %s\n", program,
                     unwound_use.empty() ? "the run" : unwound_use.c_str());
        return EXIT_FAILED;
    }
}

}  // namespace rowscan::cli
