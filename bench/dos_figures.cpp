// SPDX-License-Identifier: MIT
// Figures for ROWSCAN.COM or the colour program (a measurement, not a test): its size, its code
// beyond the sheet buffer (and a colour program's attribute plane), and the instructions it
// executes per frame under libx86emu, idle and copying.
//   rowscan-dos-figures ROWSCAN.COM
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "emu/pc.h"
#include "emu/x86/com_program.h"
#include "emu/x86/com_runner.h"
#include "host/harness/key_script.h"
#include "host/harness/scripted_run.h"
#include "text/text.h"

namespace {

// Instructions of each cycle, with whether it copied the page.
struct CycleCosts final : rowscan::CycleSink {
    const emu::x86::ComRunner* runner = nullptr;
    uint64_t at_last = 0;
    std::vector<std::pair<uint64_t, bool>> cycles;

    void on_start(const rowscan::StartReport&) override { at_last = runner->instructions(); }
    void on_cycle(const rowscan::CycleReport& r) override
    {
        cycles.emplace_back(runner->instructions() - at_last, r.copies > 0);
        at_last = runner->instructions();
    }
};

CycleCosts run(const emu::x86::ComProgram& program, const char* script_text)
{
    std::string error;
    const auto script = rowscan::KeyScript::parse(script_text, &error);
    emu::VirtualClock clock;
    emu::Pc pc(clock);
    emu::x86::ComRunner runner(pc, program);
    CycleCosts costs;
    costs.runner = &runner;
    {
        rowscan::ScriptedRun scripted(
            pc, *script, [&runner] { return runner.view_state(); }, costs);
        runner.run();
    }
    return costs;
}

// The cost of the frames from `skip` on that did (or did not) copy: min and max.
std::pair<uint64_t, uint64_t> range(const CycleCosts& costs, size_t skip, bool copied)
{
    uint64_t low = UINT64_MAX, high = 0;
    for (size_t i = skip; i < costs.cycles.size(); ++i) {
        if (costs.cycles[i].second != copied) continue;
        low = std::min(low, costs.cycles[i].first);
        high = std::max(high, costs.cycles[i].first);
    }
    return {low, high};
}

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: rowscan-dos-figures ROWSCAN.COM\n");
        return 2;
    }
    const std::string map_path = emu::x86::ComProgram::map_path_for(argv[1]);
    std::string error;
    const auto program = emu::x86::ComProgram::load(argv[1], map_path, &error);
    if (!program) {
        std::fprintf(stderr, "rowscan-dos-figures: %s\n", error.c_str());
        return 1;
    }
    const auto sheet = program->sheet(&error);
    // A colour program's attribute plane follows its sheet buffer, as long.
    const size_t planes = program->colour() ? 2 : 1;
    const size_t buffer_bytes = sheet ? planes * (sheet->size() + 1 + TEXT_TAIL_SPACES) : 0;
    std::smatch text_section;
    const std::string map_text = read_text(map_path);
    const bool has_text = std::regex_search(map_text, text_section,
                                            std::regex("\n\\.text +0x[0-9a-f]+ +0x([0-9a-f]+)"));

    const std::string path = argv[1];
    const std::string name = std::filesystem::path(path).filename().string();
    std::printf("%-27s %zu bytes\n", name.c_str(), program->bytes.size());
    std::printf("  %-25s %zu bytes\n", planes == 2 ? "sheet and attribute plane" : "sheet buffer",
                buffer_bytes);
    std::printf("  beyond the sheet buffer   %zu bytes", program->bytes.size() - buffer_bytes);
    if (has_text) std::printf(" (code %lu)", std::stoul(text_section[1].str(), nullptr, 16));
    std::printf("\n");

    // At rest: no key; the frame waits for the retrace and writes the preset row scan.
    const CycleCosts idle = run(*program, "00*200");
    // PgDn held: from frame 32 on every frame moves 16 scanlines and copies the page.
    const CycleCosts fast = run(*program, "51*200");
    // Down held: one scanline a frame, a copy every 16th frame; the others are the same path
    // without the copy, which isolates the copy's cost.
    const CycleCosts slow = run(*program, "50*400");

    const auto [idle_low, idle_high] = range(idle, 10, false);
    const auto [copy_low, copy_high] = range(fast, 40, true);
    const auto [move_low, move_high] = range(slow, 20, false);
    const auto [slow_copy_low, slow_copy_high] = range(slow, 20, true);
    std::printf("instructions per frame (libx86emu)\n");
    std::printf("  idle                      %lu..%lu\n", idle_low, idle_high);
    std::printf("  copying (PgDn, 16/frame)  %lu..%lu\n", copy_low, copy_high);
    std::printf("  Down, no copy / copy      %lu..%lu / %lu..%lu\n", move_low, move_high,
                slow_copy_low, slow_copy_high);
    // The page is the program's rows: 27 of 16 lines, more of a colour program's shorter ones,
    // each of a wide sheet's cells.
    const unsigned page_cells = page_rows(program->cell_lines()) * unsigned{program->row_cells()};
    std::printf(
        "  the copy alone            %lu, %.2f a cell (%u cells, rows of %u lines, %u cells)\n",
        slow_copy_low - move_low, static_cast<double>(slow_copy_low - move_low) / page_cells,
        page_cells, static_cast<unsigned>(program->cell_lines()),
        static_cast<unsigned>(program->row_cells()));
    return 0;
}
