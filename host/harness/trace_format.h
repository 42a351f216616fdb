// SPDX-License-Identifier: MIT
// The line format of rowscan-trace, one line per event. The first line that cannot be written
// fails the printer, and the run ends there.
#pragma once

#include <cstdio>

#include "host/cli/output_check.h"
#include "host/harness/scripted_run.h"

namespace rowscan {

class TracePrinter final : public CycleSink {
public:
    explicit TracePrinter(std::FILE* out) : out_(out), check_(out) {}
    void on_start(const StartReport& r) override;
    void on_cycle(const CycleReport& r) override;
    void on_script_end() override;
    void print_exit(uint8_t mask, std::optional<uint8_t> mode, int return_code);
    // The last line of a run stopped from outside (Ctrl+C) before its script or the viewer ended.
    void print_interrupted();
    bool failed() const override { return check_.failed(); }
    // Pushes out the buffered lines; false if any was lost (then error_number() says why).
    bool finish() { return check_.flush(); }
    int error_number() const { return check_.error_number(); }
    // The bytes the lines came to, as handed to the stream (which may have kept fewer).
    size_t bytes_written() const { return bytes_written_; }

private:
    void count(int written)
    {
        if (written > 0) bytes_written_ += static_cast<size_t>(written);
    }

    std::FILE* out_;
    size_t bytes_written_ = 0;
    cli::OutputCheck check_;
};

}  // namespace rowscan
