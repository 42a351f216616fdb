// SPDX-License-Identifier: MIT
// rowscan-trace: runs the viewer on the emulated PC with a scripted keyboard and prints one line
// per cycle. Key scripts come on standard input (see key_script.h). With --dos it runs the DOS
// program itself (ROWSCAN.COM, under libx86emu) on the same machine, and prints the same lines.
#include <sys/stat.h>
#include <algorithm>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "authoring/pack/image_location.h"
#include "authoring/sheet_reader.h"
#include "emu/host_file.h"
#include "emu/native/native_viewer.h"
#include "emu/pc.h"
#include "emu/x86/com_program.h"
#include "emu/x86/com_runner.h"
#include "host/cli/output_check.h"
#include "host/cli/standard_options.h"
#include "host/harness/key_script.h"
#include "host/harness/scripted_run.h"
#include "host/harness/trace_format.h"
#include "text/text.h"
#include "viewer/view_state.h"

namespace {

constexpr char PROGRAM[] = "rowscan-trace";

const char USAGE[] =
    "usage: rowscan-trace [--sheet FILE [--encoding E] | --sheet-bytes FILE |\n"
    "                     --dos ROWSCAN.COM [--map FILE] [--cpu 8086|286|386]] [--exact-time]\n"
    "                     < SCRIPT\n"
    "       rowscan-trace --print-sheet [--dos ROWSCAN.COM [--map FILE]]\n"
    "       rowscan-trace --help | --version\n"
    "Runs the viewer on the emulated PC. SCRIPT holds one token per cycle: a hex byte HH that the\n"
    "cycle's key read finds at port 60h, or HH*N for N cycles of it; '#' starts a comment.\n"
    "  --sheet FILE    run on the sheet file FILE (a line a row, as the build reads it)\n"
    "  --encoding E    FILE's encoding: auto (the default: UTF-8 if it is valid UTF-8, else\n"
    "                  CP437), utf-8 or cp437\n"
    "  --sheet-bytes FILE  run on the sheet buffer's bytes in FILE (CP437, rows of 80, no NUL,\n"
    "                  no newlines), as --print-sheet writes them\n"
    "  --print-sheet   write the built-in sheet's bytes to standard output\n"
    "  --dos FILE      run the DOS program FILE instead of the built-in viewer (or, with\n"
    "                  --print-sheet, print the sheet it holds)\n"
    "  --map FILE      FILE's link map, where the program's variables are found (default: FILE\n"
    "                  with the extension .map, or where there is none, the map of the program\n"
    "                  image that rowscan-pack makes programs from)\n"
    "  --cpu CPU       the CPU the DOS program finds: 8086, 286 or 386 (the default)\n"
    "  --exact-time    every port access takes an ISA bus cycle (1 us) and the VGA answers each\n"
    "                  poll as at that moment, instead of moving time to the next retrace edge;\n"
    "                  slower, and a retrace wait missing one of its loops is caught\n"
    "What the DOS program writes through DOS goes to standard error.\n";

constexpr int EXIT_PROGRAM_FAILED = 1;
constexpr int EXIT_BAD_SHEET = 1;

int usage_error(const std::string& message)
{
    return rowscan::cli::usage_error(PROGRAM, message, USAGE);
}

int print_sheet_bytes(const uint8_t* bytes, size_t size)
{
    return rowscan::cli::write_to_stdout(
        PROGRAM, "the sheet", std::string_view(reinterpret_cast<const char*>(bytes), size));
}

// The trace's lines have all gone out; if not, says so.
int finish_trace(rowscan::TracePrinter& printer)
{
    if (printer.finish()) return 0;
    return rowscan::cli::report_lost_output(PROGRAM, "the trace", printer.error_number());
}

}  // namespace

int main(int argc, char** argv)
{
    const char* sheet_path = nullptr;
    const char* sheet_bytes_path = nullptr;
    const char* encoding_name = nullptr;
    const char* dos_path = nullptr;
    const char* map_path = nullptr;
    const char* cpu_name = nullptr;
    bool print_sheet = false;
    bool exact_time = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--sheet" && i + 1 < argc) {
            sheet_path = argv[++i];
        } else if (arg == "--sheet-bytes" && i + 1 < argc) {
            sheet_bytes_path = argv[++i];
        } else if (arg == "--encoding" && i + 1 < argc) {
            encoding_name = argv[++i];
        } else if (arg.rfind("--encoding=", 0) == 0) {  // the window's form, taken here too
            encoding_name = argv[i] + std::strlen("--encoding=");
        } else if (arg == "--dos" && i + 1 < argc) {
            dos_path = argv[++i];
        } else if (arg == "--map" && i + 1 < argc) {
            map_path = argv[++i];
        } else if (arg == "--cpu" && i + 1 < argc) {
            cpu_name = argv[++i];
        } else if (arg == "--print-sheet") {
            print_sheet = true;
        } else if (arg == "--exact-time") {
            exact_time = true;
        } else if (const std::optional<int> answered =
                       rowscan::cli::answer_standard_option(arg, PROGRAM, USAGE)) {
            return *answered;
        } else {
            return usage_error("unknown or incomplete argument '" + arg + "'");
        }
    }
    if (sheet_path && sheet_bytes_path)
        return usage_error("--sheet and --sheet-bytes: one sheet at a time");
    const bool other_sheet = sheet_path || sheet_bytes_path;
    if (print_sheet && other_sheet)
        return usage_error("--print-sheet prints the built-in sheet: no --sheet");
    if (dos_path && other_sheet)
        return usage_error("--dos takes no --sheet: the program holds its own");
    if (map_path && !dos_path) return usage_error("--map goes with --dos");
    if (encoding_name && !sheet_path) return usage_error("--encoding goes with --sheet");
    sheet_reader::ReadOptions read_options;
    if (encoding_name) {
        const auto encoding = sheet_reader::encoding_option(encoding_name);
        if (const std::string* error = std::get_if<std::string>(&encoding))
            return usage_error(*error);
        read_options.encoding = *std::get_if<sheet_reader::Encoding>(&encoding);
    }
    if (cpu_name && !dos_path) return usage_error("--cpu goes with --dos");
    emu::x86::ComRunner::Cpu cpu = emu::x86::ComRunner::Cpu::i386;
    if (cpu_name) {
        const std::string name = cpu_name;
        if (name == "8086") {
            cpu = emu::x86::ComRunner::Cpu::i8086;
        } else if (name == "286") {
            cpu = emu::x86::ComRunner::Cpu::i286;
        } else if (name != "386") {
            return usage_error("--cpu takes 8086, 286 or 386, not '" + name + "'");
        }
    }

    std::optional<emu::x86::ComProgram> program;
    if (dos_path) {
        std::string error;
        // A program rowscan-pack made comes without a map: the one of the image it was made from
        // holds for it (the program is that image's up to its sheet).
        std::string map = map_path ? map_path : emu::x86::ComProgram::map_path_for(dos_path);
        struct stat status;
        if (!map_path && ::stat(map.c_str(), &status) != 0) {
            const std::string image_map =
                authoring::pack::data_file_path(authoring::pack::DOS_IMAGE_MAP_NAME);
            if (!image_map.empty() && ::stat(image_map.c_str(), &status) == 0) map = image_map;
        }
        program = emu::x86::ComProgram::load(dos_path, map, &error);
        if (!program) return usage_error(error);
    }

    if (print_sheet && program) {
        std::string error;
        const std::optional<std::vector<uint8_t>> sheet = program->sheet(&error);
        if (!sheet) return usage_error(std::string(dos_path) + ": " + error);
        return print_sheet_bytes(sheet->data(), sheet->size());
    }

    if (print_sheet) {
        // The sheet proper: the buffer up to its NUL.
        const void* nul = std::memchr(TEXT, 0, TEXT_SIZE);
        const size_t length = nul ? static_cast<const uint8_t*>(nul) - TEXT : TEXT_SIZE;
        return print_sheet_bytes(TEXT, length);
    }

    // The sheet is read before the script: a bad sheet is told without waiting for input.
    std::vector<uint8_t> sheet_buffer;
    if (sheet_path) {
        std::optional<std::vector<uint8_t>> read =
            sheet_reader::read_sheet_buffer(sheet_path, read_options, stderr);
        if (!read) return EXIT_BAD_SHEET;
        sheet_buffer = std::move(*read);
    } else if (sheet_bytes_path) {
        constexpr size_t MAX_SHEET_BYTES = TEXT_SIZE_LIMIT - 1 - TEXT_TAIL_SPACES;
        std::string sheet, error;
        const emu::HostRead read =
            emu::read_host_file(sheet_bytes_path, MAX_SHEET_BYTES, &sheet, &error);
        if (read == emu::HostRead::failed) return usage_error(error);
        if (read == emu::HostRead::too_large) {
            return usage_error(
                std::string(sheet_bytes_path) + ": sheet of more than " +
                std::to_string(MAX_SHEET_BYTES) +
                " bytes; with its NUL and 160 spaces it must fit 65,536 bytes, so at most " +
                std::to_string(MAX_SHEET_BYTES) + " bytes");
        }
        sheet_buffer.assign(sheet.begin(), sheet.end());
        sheet_buffer.push_back(0);
        sheet_buffer.insert(sheet_buffer.end(), TEXT_TAIL_SPACES, ' ');
    }

    std::string error;
    std::optional<rowscan::KeyScript> script = rowscan::KeyScript::read(stdin, &error);
    if (!script) return usage_error("bad key script: " + error);

    emu::VirtualClock clock;
    emu::Pc pc(clock);
    pc.set_timing(exact_time ? emu::Timing::exact : emu::Timing::fast);
    rowscan::TracePrinter printer(stdout);
    std::optional<int> return_code;
    std::string pacing_error;
    if (program) {
        emu::x86::ComRunner runner(pc, *program);
        runner.set_cpu(cpu);
        emu::x86::ComRunner::Result result{};
        {
            rowscan::ScriptedRun run(
                pc, *script, [&runner] { return runner.view_state(); }, printer);
            result = runner.run();
            pacing_error = run.pacing_error();
        }
        if (printer.failed()) return finish_trace(printer);
        if (result.return_code)
            printer.print_exit(pc.pic.mask(), pc.bios.last_mode(), *result.return_code);
        // The program's own words, a line at a time, as DOS would have shown them.
        const std::string& said = pc.dos.console();
        for (size_t start = 0; start < said.size();) {
            const size_t end = std::min(said.find_first_of("\r\n", start), said.size());
            if (end > start) {
                std::fprintf(stderr, "rowscan-trace: %s says: %s\n", dos_path,
                             said.substr(start, end - start).c_str());
            }
            start = end + 1;
        }
        if (finish_trace(printer) != 0) return EXIT_PROGRAM_FAILED;
        if (result.error.empty()) result.error = pacing_error;
        if (!result.error.empty()) {
            std::fprintf(stderr, "rowscan-trace: %s: %s\n", dos_path, result.error.c_str());
            return EXIT_PROGRAM_FAILED;
        }
        return 0;
    }
    {
        rowscan::ScriptedRun run(
            pc, *script, [] { return VIEW_STATE; }, printer);
        return_code = !other_sheet
                          ? emu::run_native_viewer(pc)
                          : emu::run_native_viewer(pc, sheet_buffer.data(), sheet_buffer.size());
        pacing_error = run.pacing_error();
    }
    if (printer.failed()) return finish_trace(printer);
    if (return_code) printer.print_exit(pc.pic.mask(), pc.bios.last_mode(), *return_code);
    if (finish_trace(printer) != 0) return EXIT_PROGRAM_FAILED;
    if (!pacing_error.empty()) {
        std::fprintf(stderr, "rowscan-trace: %s\n", pacing_error.c_str());
        return EXIT_PROGRAM_FAILED;
    }
    return 0;
}
