// SPDX-License-Identifier: MIT
// Runs one key script through the native viewer and through a DOS program under libx86emu, each
// on a fresh emulated PC, and gives back what rowscan-trace would print for each.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "emu/native/native_viewer.h"
#include "emu/pc.h"
#include "emu/x86/com_program.h"
#include "emu/x86/com_runner.h"
#include "host/harness/key_script.h"
#include "host/harness/scripted_run.h"
#include "host/harness/trace_format.h"
#include "text/text.h"

namespace rowscan::testing {

// A FILE* that writes into memory, for TracePrinter.
class MemoryFile {
public:
    MemoryFile() : file_(open_memstream(&data_, &size_)) {}
    ~MemoryFile()
    {
        if (file_) std::fclose(file_);
        std::free(data_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::FILE* get() const { return file_; }
    std::string contents()
    {
        std::fflush(file_);
        return std::string(data_, size_);
    }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
    std::FILE* file_;
};

inline KeyScript parse_script(const std::string& text)
{
    std::string error;
    std::optional<KeyScript> script = KeyScript::parse(text, &error);
    if (!script) {
        ADD_FAILURE() << "bad key script: " << error;
        return *KeyScript::parse("", &error);
    }
    return *script;
}

// The trace's lines and, after the start's and each frame's, one more: a hash of all the text
// memory a copy of any row height writes (MAX_PAGE_CELLS, 52 rows). The trace's TOP holds 27
// rows, all a copy of 16-line rows writes; rows of 8 lines are copied 52 at a time.
class WholePageLines final : public CycleSink {
public:
    WholePageLines(TracePrinter& printer, std::FILE* out, const emu::Vga& vga)
        : printer_(printer), out_(out), vga_(vga)
    {
    }
    void on_start(const StartReport& r) override
    {
        printer_.on_start(r);
        print_page();
    }
    void on_cycle(const CycleReport& r) override
    {
        printer_.on_cycle(r);
        print_page();
    }
    void on_script_end() override { printer_.on_script_end(); }
    bool failed() const override { return printer_.failed(); }

private:
    void print_page()
    {
        uint32_t hash = 2166136261u;  // FNV-1a, as the trace's TOP
        for (size_t i = 0; i < 2u * MAX_PAGE_CELLS; ++i) {
            hash ^= vga_.text_memory()[i];
            hash *= 16777619u;
        }
        std::fprintf(out_, "PAGE %08x\n", hash);
    }
    TracePrinter& printer_;
    std::FILE* out_;
    const emu::Vga& vga_;
};

// What rowscan-trace prints when a cycle does not take one frame; empty when every one does.
inline std::string pacing_line(const ScriptedRun& run)
{
    return run.pacing_error().empty() ? "" : "PACING " + run.pacing_error() + "\n";
}

// sheet_buffer: the whole buffer (sheet, NUL, spaces), or empty for the built-in sheet; colour:
// its attribute plane, for a colour sheet; attribute: a plain sheet's, the build's if not given;
// whole_page: a PAGE line after each of the trace's (WholePageLines).
inline std::string native_trace(const KeyScript& script,
                                const std::vector<uint8_t>& sheet_buffer = {},
                                emu::Timing timing = emu::Timing::fast,
                                const emu::ColourPlane* colour = nullptr,
                                std::optional<uint8_t> attribute = std::nullopt,
                                bool whole_page = false)
{
    emu::VirtualClock clock;
    emu::Pc pc(clock);
    pc.set_timing(timing);
    MemoryFile out;
    std::string pacing;
    TracePrinter printer(out.get());
    WholePageLines page(printer, out.get(), pc.vga);
    CycleSink& sink = whole_page ? static_cast<CycleSink&>(page) : printer;
    std::optional<int> return_code;
    {
        ScriptedRun run(
            pc, script, [] { return VIEW_STATE; }, sink);
        return_code =
            emu::run_native_viewer(pc, sheet_buffer.empty() ? nullptr : sheet_buffer.data(),
                                   sheet_buffer.size(), std::nullopt, nullptr, colour, attribute);
        pacing = pacing_line(run);
    }
    if (return_code) printer.print_exit(pc.pic.mask(), pc.bios.last_mode(), *return_code);
    return out.contents() + pacing;
}

struct DosTrace {
    std::string trace;
    emu::x86::ComRunner::Result result;
    uint64_t instructions;
};

inline DosTrace dos_trace(const emu::x86::ComProgram& program, const KeyScript& script,
                          emu::Timing timing = emu::Timing::fast, bool whole_page = false)
{
    emu::VirtualClock clock;
    emu::Pc pc(clock);
    pc.set_timing(timing);
    MemoryFile out;
    std::string pacing;
    TracePrinter printer(out.get());
    WholePageLines page(printer, out.get(), pc.vga);
    CycleSink& sink = whole_page ? static_cast<CycleSink&>(page) : printer;
    emu::x86::ComRunner runner(pc, program);
    emu::x86::ComRunner::Result result{};
    {
        ScriptedRun run(
            pc, script, [&runner] { return runner.view_state(); }, sink);
        result = runner.run();
        pacing = pacing_line(run);
    }
    if (result.return_code)
        printer.print_exit(pc.pic.mask(), pc.bios.last_mode(), *result.return_code);
    return {out.contents() + pacing, result, runner.instructions()};
}

inline emu::x86::ComProgram load_program(const std::string& com_path)
{
    std::string error;
    auto program =
        emu::x86::ComProgram::load(com_path, emu::x86::ComProgram::map_path_for(com_path), &error);
    if (!program) {
        ADD_FAILURE() << error;
        return {};
    }
    return *program;
}

// Empty when the two traces agree; otherwise the first line where they part.
inline std::string first_difference(const std::string& native, const std::string& dos)
{
    size_t line = 1, a = 0, b = 0;
    while (a < native.size() || b < dos.size()) {
        const size_t a_end = std::min(native.find('\n', a), native.size());
        const size_t b_end = std::min(dos.find('\n', b), dos.size());
        const std::string left = native.substr(a, a_end - a), right = dos.substr(b, b_end - b);
        if (left != right || (a < native.size()) != (b < dos.size())) {
            return "line " + std::to_string(line) +
                   ":\n  native: " + (a < native.size() ? left : "(end)") +
                   "\n  DOS:    " + (b < dos.size() ? right : "(end)");
        }
        a = a_end + 1;
        b = b_end + 1;
        ++line;
    }
    return "";
}

}  // namespace rowscan::testing
