// SPDX-License-Identifier: MIT
// rowscan-trace: runs the viewer on the emulated PC with a scripted keyboard and prints one line
// per cycle. Key scripts come on standard input (see key_script.h). With --dos it runs the DOS
// program itself (ROWSCAN.COM, under libx86emu) on the same machine, and prints the same lines.
//
// A run can be long (--exact-time, or a count of billions): on a terminal it shows how far it
// is, and Ctrl+C ends it at the next cycle with every line so far written and INTERRUPTED last.
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "authoring/pack/image_location.h"
#include "authoring/sheet_reader.h"
#include "base/printable_name.h"
#include "base/read_file.h"
#include "emu/native/native_viewer.h"
#include "emu/pc.h"
#include "emu/x86/com_program.h"
#include "emu/x86/com_runner.h"
#include "host/cli/command_line.h"
#include "host/cli/memory.h"
#include "host/cli/output_check.h"
#include "host/cli/sheet_options.h"
#include "host/cli/standard_options.h"
#include "host/harness/key_script.h"
#include "host/harness/scripted_run.h"
#include "host/harness/trace_format.h"
#include "host/run/viewer_sheet.h"
#include "text/text.h"
#include "viewer/view_state.h"

namespace {

namespace cli = rowscan::cli;
using emu::x86::ComRunner;
using rowscan::files::printable_name;
using rowscan::files::quoted_value;

constexpr char PROGRAM[] = "rowscan-trace";
constexpr int EXIT_PROGRAM_FAILED = 1;
constexpr int EXIT_BAD_SHEET = 1;
constexpr int EXIT_INTERRUPTED = 128 + SIGINT;
constexpr int EXIT_BAD_INPUT = 2;  // a key script, sheet bytes file or DOS program

// A file, or standard input, that cannot be read or is no program: one line says so. The usage
// goes with a mistake on the command line or in the key script, where it helps.
int input_error(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
    return EXIT_BAD_INPUT;
}

// ---- the command line ------------------------------------------------------------------------

struct Arguments {
    cli::SheetDoor sheet;
    std::optional<std::string> sheet_bytes_path;
    std::optional<std::string> dos_path;
    std::optional<std::string> map_path;
    bool cpu_given = false;
    ComRunner::Cpu cpu = ComRunner::Cpu::i386;
    bool print_sheet = false;
    bool exact_time = false;

    bool other_sheet() const { return sheet.path || sheet_bytes_path; }
};

cli::CommandLine command_line(Arguments& arguments)
{
    cli::CommandLine line;
    line.program = PROGRAM;
    line.forms = {
        "[--sheet FILE [--encoding E] [--ice] | --sheet-bytes FILE]\n"
        "[--attribute A] [--exact-time] < SCRIPT",
        "--dos ROWSCAN.COM [--map FILE] [--cpu 8086|286|386] [--exact-time] < SCRIPT",
        "--print-sheet [--dos ROWSCAN.COM [--map FILE]]",
    };
    line.description =
        "Runs the viewer on the emulated PC. SCRIPT holds one token per cycle: a hex byte HH that "
        "the cycle's key read finds at port 60h, or HH*N for N cycles of it; '#' starts a "
        "comment.";
    line.options = arguments.sheet.options({});
    line.options.insert(
        line.options.end(),
        {{"--sheet-bytes", "FILE",
          "run on the sheet buffer's bytes in FILE (CP437, rows of 80, no NUL, no newlines), as "
          "--print-sheet writes them",
          cli::store_in(arguments.sheet_bytes_path)},
         {"--print-sheet", "", "write the built-in sheet's bytes to standard output",
          cli::set_flag(arguments.print_sheet)},
         {"--dos", "ROWSCAN.COM",
          "run the DOS program ROWSCAN.COM instead of the built-in viewer (or, with "
          "--print-sheet, print the sheet it holds)",
          cli::store_in(arguments.dos_path)},
         {"--map", "FILE",
          "the DOS program's link map, where its variables are found (default: its name with the "
          "extension .map, or where there is none, the map of the program image that rowscan-pack "
          "makes programs from)",
          cli::store_in(arguments.map_path)},
         {"--cpu", "CPU", "the CPU the DOS program finds: 8086, 286 or 386 (the default)",
          [&arguments](const std::string& name) -> cli::Problem {
              if (name == "8086") {
                  arguments.cpu = ComRunner::Cpu::i8086;
              } else if (name == "286") {
                  arguments.cpu = ComRunner::Cpu::i286;
              } else if (name == "386") {
                  arguments.cpu = ComRunner::Cpu::i386;
              } else {
                  return "--cpu takes 8086, 286 or 386, not " + quoted_value(name);
              }
              arguments.cpu_given = true;
              return std::nullopt;
          }},
         {"--exact-time", "",
          "every port access takes an ISA bus cycle (1 us) and the VGA answers each poll as at "
          "that moment, instead of moving time to the next retrace edge; slower, and a retrace "
          "wait missing one of its loops is caught",
          cli::set_flag(arguments.exact_time)}});
    line.epilogue =
        "What the DOS program writes through DOS goes to standard error. On a terminal a long "
        "run shows how far it is; Ctrl+C ends it with the lines so far and INTERRUPTED.";
    line.version = [] { return cli::version_text(); };
    return line;
}

// The options that go together, once all are read.
cli::Problem check_combination(const Arguments& arguments)
{
    if (arguments.sheet.path && arguments.sheet_bytes_path)
        return "--sheet and --sheet-bytes: one sheet at a time";
    if (arguments.print_sheet && arguments.other_sheet())
        return "--print-sheet prints the built-in sheet: no --sheet";
    if (arguments.dos_path && arguments.other_sheet())
        return "--dos takes no --sheet: the program holds its own";
    if (arguments.map_path && !arguments.dos_path) return "--map goes with --dos";
    if (cli::Problem problem = arguments.sheet.check()) return problem;
    if (arguments.cpu_given && !arguments.dos_path) return "--cpu goes with --dos";
    if (arguments.sheet.attribute && (arguments.dos_path || arguments.print_sheet))
        return "--attribute goes with the built-in viewer: a DOS program has its own built in";
    return std::nullopt;
}

// ---- what the run is made of -----------------------------------------------------------------

// A program rowscan-pack made comes without a map: the one of the image it was made from holds
// for it (the program is that image's up to its sheet). That is the colour program's where its
// map lays the program out as it is, two planes behind the code; else ROWSCAN.COM's.
std::string map_for(const Arguments& arguments)
{
    if (arguments.map_path) return *arguments.map_path;
    std::string map = emu::x86::ComProgram::map_path_for(*arguments.dos_path);
    struct stat status {};
    if (::stat(map.c_str(), &status) != 0) {
        const std::string image_map =
            authoring::pack::data_file_path(authoring::pack::DOS_IMAGE_MAP_NAME);
        if (!image_map.empty() && ::stat(image_map.c_str(), &status) == 0) map = image_map;
        const std::string colour_map =
            authoring::pack::data_file_path(authoring::pack::DOS_COLOUR_IMAGE_MAP_NAME);
        std::string error;
        const auto as_colour = colour_map.empty() ? std::nullopt
                                                  : emu::x86::ComProgram::load(*arguments.dos_path,
                                                                               colour_map, &error);
        if (as_colour && as_colour->colour() && as_colour->sheet_last) map = colour_map;
    }
    return map;
}

int print_sheet_bytes(const uint8_t* bytes, size_t size)
{
    return cli::write_to_stdout(PROGRAM, "the sheet",
                                std::string_view(reinterpret_cast<const char*>(bytes), size));
}

// --print-sheet: the DOS program's sheet, or the built-in one.
int print_sheet(const std::optional<emu::x86::ComProgram>& program, const Arguments& arguments)
{
    if (program) {
        std::string error;
        const std::optional<std::vector<uint8_t>> sheet = program->sheet(&error);
        if (!sheet) return input_error(printable_name(*arguments.dos_path) + ": " + error);
        return print_sheet_bytes(sheet->data(), sheet->size());
    }
    // The sheet proper: the buffer up to its NUL.
    const void* nul = std::memchr(TEXT, 0, TEXT_SIZE);
    const size_t length = nul ? static_cast<const uint8_t*>(nul) - TEXT : TEXT_SIZE;
    return print_sheet_bytes(TEXT, length);
}

// The sheet --sheet or --sheet-bytes names (nothing for the built-in sheet), or the exit status to
// end with. A colour sheet (ANSI art, by its content) comes with its attribute plane.
std::variant<std::optional<sheet_reader::Sheet>, int> load_sheet(const Arguments& arguments)
{
    if (arguments.sheet.path) {
        std::optional<sheet_reader::Sheet> sheet = arguments.sheet.read(stderr);
        if (!sheet) return EXIT_BAD_SHEET;
        return sheet;
    }
    if (!arguments.sheet_bytes_path) return std::nullopt;
    constexpr size_t MAX_SHEET_BYTES = TEXT_SIZE_LIMIT - 1 - TEXT_TAIL_SPACES;
    const std::string& path = *arguments.sheet_bytes_path;
    const rowscan::files::FileContents read = rowscan::files::read_file(path, MAX_SHEET_BYTES);
    if (!read.ok()) {
        if (read.error->fault != rowscan::files::ReadError::Fault::too_large)
            return input_error(read.error->message());
        return input_error(printable_name(path) + ": sheet of more than " +
                           std::to_string(MAX_SHEET_BYTES) + " bytes; the viewer reaches " +
                           std::to_string(MAX_SHEET_BYTES / 80) + " rows and " +
                           std::to_string(MAX_SHEET_BYTES % 80) + " bytes, at most " +
                           std::to_string(MAX_SHEET_BYTES) + " bytes");
    }
    sheet_reader::Sheet sheet;
    sheet.text.assign(read.bytes.begin(), read.bytes.end());
    return sheet;
}

// ---- the run ---------------------------------------------------------------------------------

volatile std::sig_atomic_t interrupted = 0;

extern "C" void on_interrupt(int) { interrupted = 1; }

// From here on Ctrl+C ends the run at the next cycle instead of the program. SA_RESTART, so that
// no write of the trace fails for it. A SIGINT that whoever started the program ignores (a job
// in the background of a script) stays ignored.
void take_interrupts()
{
    struct sigaction old {};
    if (sigaction(SIGINT, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

int64_t monotonic_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Passes the cycles on to the printer, ends the run when Ctrl+C came, and on a terminal shows
// how far a long run is.
class RunWatch final : public rowscan::CycleSink {
public:
    RunWatch(rowscan::TracePrinter& printer, uint64_t total_cycles)
        : printer_(printer), total_cycles_(total_cycles), started_ns_(monotonic_ns())
    {
        // Only where someone watches stderr and the lines go elsewhere: on the same terminal
        // they show their own progress, and a progress line would break them.
        show_progress_ = isatty(STDERR_FILENO) && !isatty(STDOUT_FILENO);
    }
    RunWatch(const RunWatch&) = delete;
    RunWatch& operator=(const RunWatch&) = delete;
    ~RunWatch() override { clear_progress(); }

    void on_start(const rowscan::StartReport& r) override { printer_.on_start(r); }
    void on_cycle(const rowscan::CycleReport& r) override
    {
        printer_.on_cycle(r);
        cycles_ = r.cycle;
        if (show_progress_) show_progress();
    }
    void on_script_end() override
    {
        ended_ = true;
        printer_.on_script_end();
    }
    bool failed() const override { return printer_.failed() || interrupted != 0; }

    // Whether Ctrl+C stopped the run before its script ran out.
    bool stopped_by_interrupt() const { return interrupted != 0 && !ended_; }
    uint64_t cycles() const { return cycles_; }

    void clear_progress()
    {
        if (progress_width_ == 0) return;
        std::fprintf(stderr, "\r%*s\r", progress_width_, "");
        progress_width_ = 0;
    }

private:
    static constexpr int64_t QUIET_NS = 3'000'000'000;  // a run shorter than this shows nothing
    static constexpr int64_t EVERY_NS = 500'000'000;

    void show_progress()
    {
        const int64_t now = monotonic_ns();
        if (now - started_ns_ < QUIET_NS || now < next_show_ns_) return;
        next_show_ns_ = now + EVERY_NS;
        const double done = 100.0 * static_cast<double>(cycles_) /
                            static_cast<double>(std::max<uint64_t>(total_cycles_, 1));
        const int width = std::fprintf(stderr, "\r%s: cycle %llu of %llu (%.1f%%)", PROGRAM,
                                       static_cast<unsigned long long>(cycles_),
                                       static_cast<unsigned long long>(total_cycles_), done);
        progress_width_ = std::max(progress_width_, width - 1);
        std::fflush(stderr);
    }

    rowscan::TracePrinter& printer_;
    uint64_t total_cycles_;
    int64_t started_ns_;
    int64_t next_show_ns_ = 0;
    uint64_t cycles_ = 0;
    bool ended_ = false;
    bool show_progress_ = false;
    int progress_width_ = 0;
};

// The trace's lines have all gone out; if not, says so.
int finish_trace(rowscan::TracePrinter& printer)
{
    if (printer.finish()) return 0;
    return cli::report_lost_output(PROGRAM, "the trace", printer.error_number());
}

// A run Ctrl+C stopped: INTERRUPTED after the lines so far, and a line on stderr.
int finish_interrupted(rowscan::TracePrinter& printer, RunWatch& watch)
{
    printer.print_interrupted();
    if (finish_trace(printer) != 0) return EXIT_PROGRAM_FAILED;
    watch.clear_progress();
    std::fprintf(stderr, "%s: interrupted after cycle %llu\n", PROGRAM,
                 static_cast<unsigned long long>(watch.cycles()));
    return EXIT_INTERRUPTED;
}

int run_dos(emu::Pc& pc, const rowscan::KeyScript& script, const emu::x86::ComProgram& program,
            const Arguments& arguments)
{
    const std::string dos_name = printable_name(*arguments.dos_path);
    rowscan::TracePrinter printer(stdout);
    RunWatch watch(printer, script.total_cycles());
    ComRunner runner(pc, program);
    runner.set_cpu(arguments.cpu);
    ComRunner::Result result{};
    std::string pacing_error;
    {
        rowscan::ScriptedRun run(
            pc, script, [&runner] { return runner.view_state(); }, watch);
        result = runner.run();
        pacing_error = run.pacing_error();
    }
    watch.clear_progress();
    if (printer.failed()) return finish_trace(printer);
    if (result.return_code)
        printer.print_exit(pc.pic.mask(), pc.bios.last_mode(), *result.return_code);
    // The program's own words, a line at a time, as DOS would have shown them; its escape
    // sequences are the emulated screen's, not the terminal's.
    const std::string& said = pc.dos.console();
    for (size_t start = 0; start < said.size();) {
        const size_t end = std::min(said.find_first_of("\r\n", start), said.size());
        if (end > start) {
            std::fprintf(stderr, "%s: %s says: %s\n", PROGRAM, dos_name.c_str(),
                         printable_name(said.substr(start, end - start)).c_str());
        }
        start = end + 1;
    }
    if (!result.return_code && watch.stopped_by_interrupt())
        return finish_interrupted(printer, watch);
    if (finish_trace(printer) != 0) return EXIT_PROGRAM_FAILED;
    if (result.error.empty()) result.error = pacing_error;
    if (!result.error.empty()) {
        std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, dos_name.c_str(), result.error.c_str());
        return EXIT_PROGRAM_FAILED;
    }
    return 0;
}

int run_native(emu::Pc& pc, const rowscan::KeyScript& script,
               const std::optional<sheet_reader::Sheet>& sheet, const Arguments& arguments)
{
    rowscan::TracePrinter printer(stdout);
    RunWatch watch(printer, script.total_cycles());
    std::optional<int> return_code;
    std::string pacing_error;
    std::optional<rowscan::ViewerSheet> shown;
    if (sheet) shown.emplace(*sheet, arguments.sheet.attribute);
    {
        rowscan::ScriptedRun run(
            pc, script, [] { return VIEW_STATE; }, watch);
        return_code = !shown ? emu::run_native_viewer(pc, nullptr, 0, std::nullopt, nullptr,
                                                      nullptr, arguments.sheet.attribute)
                             : shown->run(pc, std::nullopt, nullptr, arguments.sheet.attribute);
        pacing_error = run.pacing_error();
    }
    watch.clear_progress();
    if (printer.failed()) return finish_trace(printer);
    if (return_code) printer.print_exit(pc.pic.mask(), pc.bios.last_mode(), *return_code);
    if (!return_code && watch.stopped_by_interrupt()) return finish_interrupted(printer, watch);
    if (finish_trace(printer) != 0) return EXIT_PROGRAM_FAILED;
    if (!pacing_error.empty()) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, pacing_error.c_str());
        return EXIT_PROGRAM_FAILED;
    }
    return 0;
}

int run(int argc, char** argv)
{
    Arguments arguments;
    const cli::CommandLine line = command_line(arguments);
    if (const std::optional<int> done = cli::parse(line, argc, argv)) return *done;
    if (const cli::Problem problem = check_combination(arguments))
        return cli::usage_error(line, *problem);

    std::optional<emu::x86::ComProgram> program;
    if (arguments.dos_path) {
        std::string error;
        program = emu::x86::ComProgram::load(*arguments.dos_path, map_for(arguments), &error);
        if (!program) return input_error(error);
    }
    if (arguments.print_sheet) return print_sheet(program, arguments);

    // The sheet is read before the script: a bad sheet is told without waiting for input.
    std::variant<std::optional<sheet_reader::Sheet>, int> sheet = load_sheet(arguments);
    if (const int* exit_status = std::get_if<int>(&sheet)) return *exit_status;

    std::string error;
    const std::optional<rowscan::KeyScript> script = rowscan::KeyScript::read(stdin, &error);
    if (!script) {
        if (std::ferror(stdin))
            return input_error(std::string("cannot read the key script from standard input: ") +
                               std::strerror(errno));
        return cli::usage_error(line, "bad key script: " + error);
    }

    take_interrupts();
    emu::VirtualClock clock;
    emu::Pc pc(clock);
    pc.set_timing(arguments.exact_time ? emu::Timing::exact : emu::Timing::fast);
    if (program) return run_dos(pc, *script, *program, arguments);
    return run_native(pc, *script, std::get<std::optional<sheet_reader::Sheet>>(sheet), arguments);
}

}  // namespace

int main(int argc, char** argv)
{
    return cli::run_main(PROGRAM, [&] { return run(argc, argv); });
}
