// Runs the native viewer on a fresh emulated PC with a key script and keeps every report, so a
// test can look at any cycle and at the machine afterwards.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "emu/native/native_viewer.h"
#include "emu/pc.h"
#include "frontends/harness/key_script.h"
#include "frontends/harness/scripted_run.h"

namespace rowscan::testing {

struct ViewerRun : CycleSink {
    emu::VirtualClock clock;
    emu::Pc pc{clock};
    std::optional<StartReport> start;
    std::vector<CycleReport> cycles;
    bool script_ended = false;
    std::optional<int> return_code;

    void on_start(const StartReport& r) override { start = r; }
    void on_cycle(const CycleReport& r) override { cycles.push_back(r); }
    void on_script_end() override { script_ended = true; }

    // sheet_buffer: the whole buffer (sheet, NUL, spaces); empty for the built-in sheet.
    void run(const std::string& script_text, const std::vector<uint8_t>& sheet_buffer = {})
    {
        std::string error;
        auto script = KeyScript::parse(script_text, &error);
        ASSERT_TRUE(script) << error;
        ScriptedRun scripted(pc, *script, [] { return VIEW_STATE; }, *this);
        return_code = sheet_buffer.empty() ? emu::run_native_viewer(pc)
                                           : emu::run_native_viewer(pc, sheet_buffer.data(), sheet_buffer.size());
    }

    const CycleReport& cycle(size_t one_based) const { return cycles.at(one_based - 1); }
    const ViewState& state(size_t one_based) const { return cycle(one_based).state; }
};

// A sheet buffer as the build makes it: the sheet, a NUL, then 160 spaces.
inline std::vector<uint8_t> sheet_buffer_of(const std::string& sheet)
{
    std::vector<uint8_t> buffer(sheet.begin(), sheet.end());
    buffer.push_back(0);
    buffer.insert(buffer.end(), 160, ' ');
    return buffer;
}

// A sheet of `rows` full rows whose cells name their row, plus `extra` characters of one more.
inline std::string numbered_sheet(int rows, int extra = 0)
{
    std::string sheet;
    for (int r = 0; r <= rows; ++r) {
        std::string row = "row " + std::to_string(r) + " ";
        while (row.size() < 80) row += static_cast<char>('a' + (r + row.size()) % 26);
        sheet += r < rows ? row : row.substr(0, static_cast<size_t>(extra));
    }
    return sheet;
}

}  // namespace rowscan::testing
