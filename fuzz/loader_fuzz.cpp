// SPDX-License-Identifier: MIT
// The link map parser and the .COM loader together, then a short run of whatever they accept.
// The input is map text, a NUL, and the program's bytes (no NUL: an empty program). Whatever the
// map says and whatever the bytes are, the loader either refuses with one printable line or
// places every symbol wholly inside the file, the sheet it reads back lies inside the file too,
// and the run that follows ends (terminated, halted, stopped or faulted) with one printable line
// for any error, within its budget of work.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "emu/pc.h"
#include "emu/x86/com_program.h"
#include "emu/x86/com_runner.h"
#include "emu/x86/link_map.h"
#include "fuzz/viewer_check.h"
#include "host/harness/scripted_run.h"

namespace {

using emu::x86::ComProgram;
using emu::x86::ComRunner;
using rowscan::fuzz::fail;

constexpr uint64_t WORK_BUDGET = 50'000;

void check_one_line(const std::string& what, const std::string& error)
{
    if (error.empty()) fail(what + ": an empty error");
    for (char c : error) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            fail(what + ": error is not one printable line: " + error);
        }
    }
}

void check_inside(const char* symbol, uint16_t offset, uint32_t length, size_t file_bytes)
{
    if (offset < ComProgram::LOAD_OFFSET ||
        offset + uint64_t{length} > ComProgram::LOAD_OFFSET + file_bytes) {
        fail(std::string("the loader placed ") + symbol + " at " + std::to_string(offset) +
             ", outside the file");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t map_bytes = nul ? static_cast<size_t>(nul - data) : size;
    const std::string_view map_text(reinterpret_cast<const char*>(data), map_bytes);
    std::vector<uint8_t> bytes;
    if (nul) bytes.assign(nul + 1, data + size);
    const size_t file_bytes = bytes.size();

    const emu::x86::LinkMap map = emu::x86::LinkMap::parse(map_text);
    std::string error;
    const std::optional<ComProgram> program = ComProgram::from(std::move(bytes), map, &error);
    if (!program) {
        check_one_line("refused program", error);
        return 0;
    }
    check_inside("VIEW_STATE", program->view_state_offset, 12, file_bytes);
    check_inside("TEXT", program->text_offset, 4, file_bytes);
    check_inside("TEXT_SIZE", program->text_size_offset, 4, file_bytes);
    if (const auto sheet = program->sheet(&error)) {
        if (sheet->size() > file_bytes) fail("a sheet larger than the file");
    } else {
        check_one_line("sheet", error);
    }

    emu::VirtualClock clock;
    emu::Pc pc(clock);
    ComRunner runner(pc, *program);
    runner.set_cycle_budget(WORK_BUDGET);
    const rowscan::KeyScript script = rowscan::fuzz::script_from("51*3 50 01");
    rowscan::CycleSink quiet;
    ComRunner::Result result{};
    {
        rowscan::ScriptedRun run(
            pc, script, [&runner] { return runner.view_state(); }, quiet);
        result = runner.run();
    }
    switch (result.outcome) {
    case ComRunner::Outcome::terminated:
        if (!result.return_code) fail("terminated without a return code");
        break;
    case ComRunner::Outcome::halted: break;
    case ComRunner::Outcome::ran_away:
    case ComRunner::Outcome::faulted: check_one_line("run", result.error); break;
    }
    return 0;
}
