// SPDX-License-Identifier: MIT
// Random damage to ROWSCAN.COM (a measurement, not a test): COUNT copies of the program, each
// with 1 to 3 random bytes of its code and data overwritten, run under libx86emu through a key
// script as rowscan-trace --dos runs them. Prints how the runs ended and how long the slowest
// took: every one must end, and within seconds.
//   rowscan-damage-sweep ROWSCAN.COM [COUNT [SEED]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "emu/pc.h"
#include "emu/x86/com_program.h"
#include "emu/x86/com_runner.h"
#include "host/harness/key_script.h"
#include "host/harness/scripted_run.h"

namespace {

using emu::x86::ComProgram;
using emu::x86::ComRunner;

// Down at speed, a rest, back up, an arrow each way, Esc: every handler and both stops' code.
constexpr char SCRIPT[] = "51*100 00*20 49*100 50 48 01";

const char* outcome_name(ComRunner::Outcome outcome)
{
    switch (outcome) {
    case ComRunner::Outcome::terminated: return "terminated";
    case ComRunner::Outcome::halted: return "halted at the script's end";
    case ComRunner::Outcome::ran_away: return "stopped as runaway";
    case ComRunner::Outcome::faulted: return "faulted";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s ROWSCAN.COM [COUNT [SEED]]\n", argv[0]);
        return 2;
    }
    const int count = argc > 2 ? std::atoi(argv[2]) : 1000;
    uint32_t state = argc > 3 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 2024;
    auto next = [&state](uint32_t n) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state % n;
    };
    std::string error;
    const auto good = ComProgram::load(argv[1], ComProgram::map_path_for(argv[1]), &error);
    if (!good) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const auto script = rowscan::KeyScript::parse(SCRIPT, &error);
    // The code and data lie before the sheet buffer; damage to the sheet only changes the picture.
    const uint32_t code_bytes = good->text_offset - ComProgram::LOAD_OFFSET;

    std::map<std::string, int> outcomes;
    std::vector<double> seconds;
    double slowest = 0;
    std::string slowest_what;
    for (int i = 0; i < count; ++i) {
        ComProgram program = *good;
        const uint32_t damages = 1 + next(3);
        std::string what;
        for (uint32_t d = 0; d < damages; ++d) {
            const uint32_t at = next(code_bytes);
            const uint8_t byte = static_cast<uint8_t>(next(256));
            program.bytes[at] = byte;
            char text[32];
            std::snprintf(text, sizeof text, "%s%04X=%02X", d ? " " : "",
                          at + ComProgram::LOAD_OFFSET, byte);
            what += text;
        }
        const auto start = std::chrono::steady_clock::now();
        emu::VirtualClock clock;
        emu::Pc pc(clock);
        ComRunner runner(pc, program);
        rowscan::CycleSink quiet;
        ComRunner::Result result{};
        {
            rowscan::ScriptedRun run(
                pc, *script, [&runner] { return runner.view_state(); }, quiet);
            result = runner.run();
        }
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds.push_back(s);
        ++outcomes[outcome_name(result.outcome)];
        if (s > slowest) {
            slowest = s;
            slowest_what = what + ": " + outcome_name(result.outcome) +
                           (result.error.empty() ? "" : ", ") + result.error;
        }
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("%d damaged copies of %s (1-3 bytes each in its first %u bytes), script \"%s\":\n",
                count, argv[1], code_bytes, SCRIPT);
    for (const auto& [name, n] : outcomes) std::printf("  %5d %s\n", n, name.c_str());
    if (!seconds.empty()) {
        double total = 0;
        for (double s : seconds) total += s;
        std::printf("  median %.3f s, slowest %.3f s, all %.1f s\n", seconds[seconds.size() / 2],
                    slowest, total);
        std::printf("  slowest: %s\n", slowest_what.c_str());
    }
    return 0;
}
