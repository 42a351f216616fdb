// SPDX-License-Identifier: MIT
// rowscan-pack: makes the DOS program for a sheet from the prebuilt program image, without a
// compiler. The program is byte for byte the ROWSCAN.COM a build with that sheet links. With
// --web it makes the web page for the sheet from the prebuilt page instead, which can play a key
// script or the sheet's tour (run here, on the emulated PC, to find the sheet's end); the kinds it
// makes are the table in authoring/pack/output_kinds.h.
//
// Exit status: 0 done, 1 the sheet, the image, the key script or the output is at fault
// (compiler-style lines on stderr), 2 bad command line.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "authoring/pack/image_location.h"
#include "authoring/pack/output_kinds.h"
#include "authoring/staged_output.h"
#include "base/printable_name.h"
#include "base/read_file.h"
#include "emu/clock.h"
#include "emu/native/native_viewer.h"
#include "emu/pc.h"
#include "host/cli/command_line.h"
#include "host/cli/memory.h"
#include "host/cli/output_check.h"
#include "host/cli/output_name.h"
#include "host/cli/sheet_options.h"
#include "host/cli/standard_options.h"
#include "host/harness/key_recording.h"
#include "host/harness/key_script.h"
#include "host/harness/tour.h"
#include "host/render/glyph_credit.h"
#include "host/run/viewer_sheet.h"
#include "viewer/view_state.h"

namespace {

namespace cli = rowscan::cli;
namespace pack = authoring::pack;
using rowscan::files::printable_name;

constexpr char PROGRAM[] = "rowscan-pack";
constexpr int EXIT_FAULT = 1;

struct Options {
    const pack::OutputKind* kind = &pack::output_kinds().front();
    std::string sheet_path;
    std::string output_path;
    std::string image_path;
    cli::SheetDoor sheet;
    std::string play_path;  // --play
    bool tour = false;
    bool loop = false;
    bool embed = false;
};

// The options of a kind that takes the page's options, named in messages.
constexpr const char* PAGE_OPTIONS = "--play, --tour, --loop and --embed";

// A key script's runs alone, in as few tokens as they take: as the page carries a script.
std::string runs_text(const rowscan::KeyScript& script)
{
    rowscan::KeyRecording runs;
    for (const rowscan::KeyScript::Run& run : script.runs()) runs.add(run.byte, run.cycles);
    return runs.script_text();
}

// The tour of a sheet, which follows where its forward stop is: run as every host runs it (a
// colour sheet in its colours, a sheet's own font in its rows) and counted in its rows.
std::string tour_of(const sheet_reader::Sheet& sheet)
{
    const rowscan::ViewerSheet shown(sheet);
    emu::VirtualClock clock;
    emu::Pc pc(clock);
    const ViewState at_start = rowscan::state_at_start(
        pc, [] { return VIEW_STATE; }, [&] { shown.run(pc); });
    return runs_text(
        rowscan::tour_script(at_start, static_cast<std::uint8_t>(shown.look().font_lines)));
}

// How long the tour of the built-in sheet runs, for the usage.
std::string builtin_tour_length()
{
    emu::VirtualClock clock;
    emu::Pc pc(clock);
    const ViewState at_start = rowscan::state_at_start(
        pc, [] { return VIEW_STATE; }, [&] { emu::run_native_viewer(pc); });
    const uint64_t frames = rowscan::tour_script(at_start).total_cycles();
    const double frames_per_second =
        static_cast<double>(emu::vga_timing::DOT_CLOCK_HZ) / emu::vga_timing::DOTS_PER_FRAME;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(frames) / frames_per_second);
    return std::to_string(frames) + " frames, " + seconds + " s";
}

cli::CommandLine command_line(Options& options)
{
    cli::CommandLine line;
    line.program = PROGRAM;
    std::string outputs, images;
    for (const pack::OutputKind& kind : pack::output_kinds()) {
        line.forms.push_back(
            std::string(kind.option ? kind.option + std::string(" ") : "") + "SHEET -o " +
            kind.output + " [--encoding E] [--ice]" + (kind.option ? "" : " [--attribute A]") +
            " [--lenient] [--image FILE]" +
            (kind.takes_page_options ? "\n[--play SCRIPT | --tour] [--loop] [--embed]" : ""));
        outputs += std::string(outputs.empty() ? "" : "; ") + kind.output + ", " + kind.what +
                   (kind.option ? std::string(" (") + kind.option + ")" : "");
        images += std::string(images.empty() ? "" : "; ") + kind.image_what + ", " +
                  "../share/rowscan/" + kind.image_name + " beside this program" +
                  (kind.option ? std::string(" for ") + kind.option : "");
    }
    line.description =
        "Makes NAME.COM, the DOS program showing the sheet file SHEET (a line a row, as the "
        "build reads it; - for standard input), from the prebuilt program image: byte for byte "
        "the ROWSCAN.COM a build with -DROWSCAN_SHEET=SHEET makes. No compiler is needed. A "
        "sheet that rowscan shows otherwise than written (its warnings) is refused, unless "
        "--lenient.";
    line.options.push_back(
        {"--output", "FILE",
         "the file to write: " + outputs + "; DOS wants NAME of at most 8 characters",
         [&options](const std::string& value) -> cli::Problem {
             if (!options.output_path.empty()) {
                 return "more than one output ('" + printable_name(options.output_path) + "', '" +
                        printable_name(value) + "')";
             }
             options.output_path = value;
             return std::nullopt;
         },
         "-o"});
    for (const pack::OutputKind& kind : pack::output_kinds()) {
        if (!kind.option) continue;
        line.options.push_back(
            {kind.option, "", kind.help, [&options, &kind](const std::string&) -> cli::Problem {
                 if (options.kind != &kind && options.kind->option) {
                     return std::string(options.kind->option) + " and " + kind.option +
                            ": one output at a time";
                 }
                 options.kind = &kind;
                 return std::nullopt;
             }});
    }
    line.options.push_back(
        {"--play", "SCRIPT",
         "with --web: the page plays the key script in the file SCRIPT (rowscan-trace's format, "
         "as rowscan --record-keys writes it) in real time from the viewer's start when it "
         "opens, and hands the keyboard to the reader at the first key pressed; once the script "
         "has run out the viewer goes on with its last byte",
         cli::store_in(options.play_path)});
    line.options.push_back({"--tour", "",
                            "with --web: the page plays the tour of SHEET instead of a script, as "
                            "rowscan-record --tour records it: two seconds at the top, Down held "
                            "to the end (70 scanlines a second), two seconds there, PgUp back to "
                            "the top; its length follows the sheet (for the built-in sheet " +
                                builtin_tour_length() + ")",
                            cli::set_flag(options.tour)});
    line.options.push_back({"--loop", "",
                            "with --play or --tour: at the script's end (or an Esc in it) the "
                            "viewer starts afresh and plays it again, until the reader's first key",
                            cli::set_flag(options.loop)});
    line.options.push_back({"--embed", "",
                            "with --web: the page shows the picture alone, without the legend, "
                            "for an iframe (as ?embed in its address does for any page)",
                            cli::set_flag(options.embed)});
    cli::DoorRows door;
    door.sheet_option = false;
    door.lenient_help =
        "pack a sheet with warnings as rowscan shows it (rows wider than 80 go on in the next, "
        "'?' for what CP437 lacks, the rows that fit)";
    for (cli::Option& option : options.sheet.options(door)) line.options.push_back(option);
    line.options.push_back({"--image", "FILE",
                            "the image to make it from (default: " + images + ")",
                            cli::store_in(options.image_path)});
    line.operand = [&options](const std::string& value) -> cli::Problem {
        if (!options.sheet_path.empty()) {
            return "more than one sheet ('" + printable_name(options.sheet_path) + "', '" +
                   printable_name(value) + "')";
        }
        options.sheet_path = value;
        options.sheet.path = value;
        return std::nullopt;
    };
    // The web page's module carries the glyph table.
    line.version = [] { return cli::version_text(rowscan::GLYPH_CREDIT); };
    return line;
}

int fault(const std::string& path, const std::string& message)
{
    std::fprintf(stderr, "%s: error: %s\n", printable_name(path).c_str(), message.c_str());
    return EXIT_FAULT;
}

int write_output(const std::string& path, const std::string& bytes)
{
    authoring::StagedOutputs outputs;
    std::optional<authoring::OutputError> error = outputs.stage(path, bytes);
    if (!error) error = outputs.commit();
    return error ? fault(error->path, error->reason) : 0;
}

// The key script at path, as the page carries it: its runs alone, in as few tokens as they take.
std::optional<std::string> read_play_script(const std::string& path)
{
    const rowscan::files::FileContents file =
        rowscan::files::read_file(path, rowscan::KeyScript::MAX_SCRIPT_BYTES);
    if (!file.ok()) {
        fault(path, file.error->fault == rowscan::files::ReadError::Fault::too_large
                        ? "bad key script: larger than " +
                              std::to_string(rowscan::KeyScript::MAX_SCRIPT_BYTES) + " bytes"
                        : "cannot read: " + file.error->reason());
        return std::nullopt;
    }
    std::string error;
    const std::optional<rowscan::KeyScript> script = rowscan::KeyScript::parse(file.bytes, &error);
    if (!script) {
        fault(path, "bad key script: " + error);
        return std::nullopt;
    }
    if (script->total_cycles() == 0) {
        fault(path, "bad key script: it holds no cycle to play");
        return std::nullopt;
    }
    return runs_text(*script);
}

int make(const Options& options)
{
    const pack::OutputKind& kind = *options.kind;
    std::string image_path = options.image_path;
    if (image_path.empty()) image_path = pack::data_file_path(kind.image_name);
    if (image_path.empty()) {
        return fault(PROGRAM, std::string("cannot tell where ") + kind.image_what +
                                  " is; name it with --image");
    }
    if (authoring::same_file(options.output_path, image_path))
        return fault(options.output_path, std::string("cannot write: it is ") + kind.image_what);

    pack::PackRequest request{options.sheet_path, options.output_path, {}};
    request.read = options.sheet.read_options();
    request.attribute = options.sheet.attribute;
    request.lenient = options.sheet.lenient;
    request.page.loop = options.loop;
    request.page.embed = options.embed;
    if (!options.play_path.empty()) {
        const std::optional<std::string> script = read_play_script(options.play_path);
        if (!script) return EXIT_FAULT;
        request.page.play = *script;
    }
    if (options.tour) request.play_for_sheet = tour_of;
    const pack::Packed packed = [&] {
        const cli::MemoryUse use(std::string(kind.what) + " of " +
                                 printable_name(options.sheet_path));
        return kind.pack(request, image_path);
    }();
    if (packed.fault) return fault(packed.fault->path, packed.fault->message);
    if (!packed.sheet_errors.empty()) {
        std::fputs(packed.sheet_errors.c_str(), stderr);
        return EXIT_FAULT;
    }
    std::fputs(packed.sheet_warnings.c_str(), stderr);
    if (const int status = write_output(options.output_path, packed.bytes)) return status;
    if (!packed.warning.empty())
        std::fprintf(stderr, "%s: warning: %s\n", PROGRAM, packed.warning.c_str());
    return 0;
}

// -o's name must say the kind it gets: each kind's extension is its output's ("PAGE.html").
std::optional<int> refuse_misnamed_output(const Options& options)
{
    std::vector<cli::OutputForm> forms;
    std::size_t writing = 0;
    for (const pack::OutputKind& kind : pack::output_kinds()) {
        if (&kind == options.kind) writing = forms.size();
        const std::string output = kind.output;
        forms.push_back({std::string(kind.option ? kind.option : PROGRAM) + " writes " + kind.what,
                         output.substr(output.rfind('.')),
                         kind.option ? std::string("add ") + kind.option
                                     : std::string("leave out ") +
                                           (options.kind->option ? options.kind->option : "")});
    }
    return cli::refuse_misnamed_output(PROGRAM, options.output_path, forms, writing);
}

int run(int argc, char** argv)
{
    Options options;
    const cli::CommandLine line = command_line(options);
    if (const std::optional<int> done = cli::parse(line, argc, argv)) return *done;
    if (options.sheet_path.empty()) return cli::usage_error(line, "no sheet file");
    if (options.output_path.empty()) {
        return cli::usage_error(line,
                                std::string("no output: name it with -o ") + options.kind->output);
    }
    const bool plays = !options.play_path.empty() || options.tour;
    if ((plays || options.loop || options.embed) && !options.kind->takes_page_options) {
        return cli::usage_error(line,
                                std::string(PAGE_OPTIONS) + " make a web page: they go with --web");
    }
    if (!options.play_path.empty() && options.tour)
        return cli::usage_error(line, "--play and --tour: one script at a time");
    if (options.loop && !plays) {
        return cli::usage_error(line,
                                "--loop goes with --play or --tour: it loops the script played");
    }
    if (const cli::Problem problem = options.sheet.output_problem(options.output_path))
        return fault(options.output_path, "cannot write: " + *problem);
    if (!options.play_path.empty() && authoring::same_file(options.output_path, options.play_path))
        return fault(options.output_path, "cannot write: it is the key script");
    if (const std::optional<int> refused = refuse_misnamed_output(options)) return *refused;
    return make(options);
}

}  // namespace

int main(int argc, char** argv)
{
    return cli::run_main(PROGRAM, [&] { return run(argc, argv); });
}
