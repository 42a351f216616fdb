// SPDX-License-Identifier: MIT
// Runs the native viewer on a fresh emulated PC with a key script and keeps every report, so a
// test can look at any cycle and at the machine afterwards.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "authoring/sheet_reader.h"
#include "emu/native/native_viewer.h"
#include "emu/pc.h"
#include "host/harness/key_script.h"
#include "host/harness/scripted_run.h"

namespace rowscan::testing {

// The built-in sheet's buffer, read from text/sheet.txt: the tests that know its rows and its end
// run on it whatever sheet this build was configured with.
inline const std::vector<uint8_t>& builtin_sheet_buffer()
{
    static const std::vector<uint8_t> buffer = [] {
        const sheet_reader::Sheet read = sheet_reader::read_sheet_file(ROWSCAN_BUILTIN_SHEET);
        EXPECT_TRUE(read.clean()) << sheet_reader::format_messages(ROWSCAN_BUILTIN_SHEET, read);
        return sheet_reader::sheet_buffer(read.text);
    }();
    return buffer;
}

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

    // sheet_buffer: the whole buffer (sheet, NUL, spaces); the built-in sheet's by default.
    // colour: its attribute plane, for a colour sheet; attribute: a plain sheet's, for the run.
    void run(const std::string& script_text,
             const std::vector<uint8_t>& sheet_buffer = builtin_sheet_buffer(),
             const emu::ColourPlane* colour = nullptr,
             std::optional<uint8_t> attribute = std::nullopt)
    {
        std::string error;
        auto script = KeyScript::parse(script_text, &error);
        ASSERT_TRUE(script) << error;
        ScriptedRun scripted(
            pc, *script, [] { return VIEW_STATE; }, *this);
        return_code = emu::run_native_viewer(pc, sheet_buffer.data(), sheet_buffer.size(),
                                             std::nullopt, nullptr, colour, attribute);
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
