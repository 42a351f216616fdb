// SPDX-License-Identifier: MIT
// rowscan-shot: runs the viewer on the emulated PC with a key script from standard input (the
// format rowscan-trace reads) and writes the picture of the frame after the last cycle as a PNG.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "authoring/sheet_reader.h"
#include "authoring/staged_output.h"
#include "base/printable_name.h"
#include "emu/native/native_viewer.h"
#include "emu/pc.h"
#include "host/cli/command_line.h"
#include "host/cli/memory.h"
#include "host/cli/output_check.h"
#include "host/cli/output_name.h"
#include "host/cli/picture_size_options.h"
#include "host/cli/sheet_options.h"
#include "host/cli/standard_options.h"
#include "host/harness/key_script.h"
#include "host/harness/scripted_run.h"
#include "host/render/frame_scaler.h"
#include "host/render/glyph_credit.h"
#include "host/render/png_writer.h"
#include "host/render/render.h"
#include "host/render/sheet_picture.h"
#include "host/render/vga_screen.h"
#include "host/run/viewer_sheet.h"
#include "text/text.h"
#include "viewer/view_state.h"

namespace {

namespace cli = rowscan::cli;
using rowscan::files::printable_name;

constexpr char PROGRAM[] = "rowscan-shot";
constexpr int EXIT_CANNOT_WRITE = 1;
constexpr int EXIT_BAD_SHEET = 1;

int cannot_write(const std::string& path, const std::string& reason)
{
    std::fprintf(stderr, "rowscan-shot: cannot write %s: %s\n", printable_name(path).c_str(),
                 reason.c_str());
    return EXIT_CANNOT_WRITE;
}

// The picture is all rowscan-shot makes of a run: its cycles are not reported anywhere.
struct NoCycleReports final : rowscan::CycleSink {};

// Writes the PNG whole or not at all, and never over anything but a regular file.
int write_picture(const std::string& path, const uint32_t* pixels, int width, int height)
{
    std::string error;
    const std::optional<std::string> png = rowscan::encode_png(pixels, width, height, &error);
    if (!png) return cannot_write(path, error);
    authoring::StagedOutputs outputs;
    std::optional<authoring::OutputError> failed = outputs.stage(path, *png);
    if (!failed) failed = outputs.commit();
    if (!failed) return 0;
    // The reason comes as "cannot write: ...", which this program's line says before the name.
    std::string reason = failed->reason;
    const std::string_view said = "cannot write: ";
    if (reason.compare(0, said.size(), said) == 0) reason.erase(0, said.size());
    return cannot_write(path, reason);
}

// The viewer on the sheet (the built-in one when null) under the script, to the frame after the
// script's last cycle: the screen the VGA shows then, valid while pc lives.
rowscan::TextScreen run_to_screen(emu::Pc& pc, emu::VirtualClock& clock,
                                  const rowscan::KeyScript& script,
                                  const rowscan::ViewerSheet* shown, uint8_t attribute)
{
    NoCycleReports no_reports;
    {
        rowscan::ScriptedRun run(
            pc, script, [] { return VIEW_STATE; }, no_reports);
        if (shown) {
            shown->run(pc, std::nullopt, nullptr, attribute);
        } else {
            emu::run_native_viewer(pc, nullptr, 0, std::nullopt, nullptr, nullptr, attribute);
        }
    }
    // The run stops at the first poll of the cycle after the last, just after a retrace: the
    // last cycle's preset row scan and copy show from the frame that starts next, and that frame
    // is complete at its retrace.
    clock.wait_until(pc.vga.next_retrace_start_after(clock.now_ns()));
    return rowscan::text_screen_of(pc.vga);
}

// The whole sheet in one picture, at 1:1 or scaled to width (0: 1:1), in the look the viewer
// shows it in: a colour sheet in its colours (and a plain one green on black), a sheet's own
// font, palette and cells as the first screen has them, which the viewer loads before it.
int write_whole_sheet(const std::string& path, const rowscan::ViewerSheet* shown, int width,
                      uint8_t attribute)
{
    const std::vector<uint8_t> builtin(TEXT, TEXT + TEXT_SIZE);
    const std::vector<uint8_t>& buffer = shown ? shown->buffer() : builtin;
    const size_t rows = rowscan::sheet_rows(buffer.data(), buffer.size());
    if (rows == 0) return cannot_write(path, "the sheet has no rows to draw");
    std::string error;
    const std::optional<rowscan::KeyScript> no_keys = rowscan::KeyScript::parse("", &error);
    emu::VirtualClock clock;
    emu::Pc pc(clock);
    const rowscan::TextScreen first = run_to_screen(pc, clock, *no_keys, shown, attribute);
    const std::vector<uint8_t> no_attributes;
    const std::vector<uint8_t>& attributes = shown ? shown->attributes() : no_attributes;
    const rowscan::Picture picture = rowscan::sheet_picture(
        buffer.data(), buffer.size(), attribute, width,
        attributes.empty() ? nullptr : attributes.data(), !first.blink_enabled, first.look);
    if (picture.pixels.empty()) {
        return cannot_write(path, "a picture of all " + std::to_string(rows) +
                                      " rows at that width would be too large");
    }
    return write_picture(path, picture.pixels.data(), picture.width, picture.height);
}

struct Arguments {
    int size_w = 0, size_h = 0;  // 0: the VGA's own 720x400
    std::string out_path;
    cli::SheetDoor sheet;
    bool whole = false;
    int thumbnail = 0;  // --thumbnail SIZE; 0: none
};

// A thumbnail is the first screen, the picture opening the file shows and where a sheet puts its
// logo, at 4:3 within SIZE x SIZE. The whole sheet scaled into a square would be a strip too
// narrow to read. Never larger than the 720x540 the window starts from: more would only blur.
constexpr int MAX_THUMBNAIL_WIDTH = rowscan::SCREEN_WIDTH;
// File managers ask 128 to 1024; below 16 nothing of a sheet is left to see.
constexpr int MIN_THUMBNAIL_SIZE = 16;

cli::Problem parse_thumbnail_size(const std::string& text, int& size)
{
    const std::string range =
        std::to_string(MIN_THUMBNAIL_SIZE) + " to " + std::to_string(cli::MAX_PICTURE_SIDE);
    const bool digits = !text.empty() && text.size() <= 4 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
    const int value = digits ? std::stoi(text) : 0;
    if (value < MIN_THUMBNAIL_SIZE || value > cli::MAX_PICTURE_SIDE)
        return "--thumbnail takes a size of " + range + " pixels, not '" +
               printable_name(text.substr(0, 16)) + "'";
    size = value;
    return std::nullopt;
}

cli::CommandLine command_line(Arguments& arguments)
{
    cli::CommandLine line;
    line.program = PROGRAM;
    line.forms = {
        "[--size WxH | --aspect]\n[--sheet FILE [--encoding E] [--ice]] [--attribute A] "
        "OUT.png < SCRIPT",
        "--whole [--size WxH | --aspect]\n[--sheet FILE [--encoding E] [--ice]] [--attribute "
        "A] OUT.png",
        "--thumbnail SIZE --sheet FILE [--encoding E] [--ice] [--attribute A] OUT.png"};
    line.description =
        "Runs the viewer on the emulated PC with the key script SCRIPT (as rowscan-trace reads "
        "it: a hex byte HH per cycle, HH*N for N cycles, '#' to the end of a line is a comment) "
        "and writes the frame after the last cycle to OUT.png, 720x400. With --sheet - the sheet "
        "comes on standard input instead, and the script is empty: the picture is the first "
        "screen, as it is when standard input is a terminal. It writes PNG only: a name that says "
        "another kind of file (.jpg, .gif, .COM) "
        "is refused.";
    line.options = {
        cli::picture_size_option("write", arguments.size_w, arguments.size_h),
        cli::aspect_option(arguments.size_w, arguments.size_h, rowscan::SCREEN_WIDTH,
                           rowscan::STRETCHED_HEIGHT),
        {"--whole", "",
         "write the whole sheet as one picture instead, in the look the viewer shows it in: 720 "
         "wide, a row as high as the sheet's font draws it (16 in the VGA's own; no key script "
         "is read); "
         "with --size or --aspect, scaled as the window scales to that width, the height "
         "following from it",
         cli::set_flag(arguments.whole)},
        {"--thumbnail", "SIZE",
         "write a thumbnail of the sheet file instead, as a file manager asks for one: its first "
         "screen (no key script is read) scaled to 4:3 within SIZE x SIZE, at most 720x540",
         [&arguments](const std::string& value) {
             return parse_thumbnail_size(value, arguments.thumbnail);
         }},
    };
    for (cli::Option& option : arguments.sheet.options({})) line.options.push_back(option);
    line.operand = [&arguments](const std::string& value) -> cli::Problem {
        if (!arguments.out_path.empty()) {
            return "more than one output file ('" + printable_name(arguments.out_path) + "', '" +
                   printable_name(value) + "')";
        }
        arguments.out_path = value;
        return std::nullopt;
    };
    line.version = [] { return cli::version_text(rowscan::GLYPH_CREDIT); };
    return line;
}

int run(int argc, char** argv)
{
    Arguments arguments;
    const cli::CommandLine line = command_line(arguments);
    if (const std::optional<int> done = cli::parse(line, argc, argv)) return *done;
    if (arguments.out_path.empty()) return cli::usage_error(line, "no output file");
    if (const cli::Problem problem = arguments.sheet.check())
        return cli::usage_error(line, *problem);
    if (arguments.thumbnail != 0) {
        if (arguments.whole || arguments.size_w != 0)
            return cli::usage_error(line, "--thumbnail has a size of its own");
        if (!arguments.sheet.path) return cli::usage_error(line, "--thumbnail needs --sheet FILE");
        const int width = std::min(arguments.thumbnail, MAX_THUMBNAIL_WIDTH);
        arguments.size_w = width;
        arguments.size_h = width * 3 / 4;
    }
    const std::string& out_path = arguments.out_path;
    const int size_w = arguments.size_w, size_h = arguments.size_h;
    const std::optional<std::string>& sheet_path = arguments.sheet.path;
    if (const cli::Problem problem = arguments.sheet.output_problem(out_path))
        return cannot_write(out_path, *problem);
    if (const std::optional<int> refused = cli::refuse_misnamed_output(
            PROGRAM, out_path, {{std::string(PROGRAM) + " writes PNG only", ".png"}}))
        return *refused;

    // The sheet is read before the script: a bad sheet is told without waiting for input. Its
    // warnings are told, and it is shown as the window shows it.
    std::optional<rowscan::ViewerSheet> shown;
    if (sheet_path) {
        const std::optional<sheet_reader::Sheet> sheet = arguments.sheet.read(stderr);
        if (!sheet) return EXIT_BAD_SHEET;
        shown.emplace(*sheet, arguments.sheet.attribute);
    }
    const uint8_t attribute = arguments.sheet.attribute.value_or(BUILT_TEXT_ATTRIBUTE);

    if (arguments.whole)
        return write_whole_sheet(out_path, shown ? &*shown : nullptr, size_w, attribute);

    std::string error;
    // Standard input that held the sheet holds no script too, and a thumbnail takes none; nor
    // does a terminal, where nobody is about to type one: the picture is the first screen, at once.
    const bool sheet_on_stdin = sheet_path && *sheet_path == sheet_reader::STANDARD_INPUT;
    const bool no_script = sheet_on_stdin || arguments.thumbnail != 0 || isatty(STDIN_FILENO) == 1;
    const std::optional<rowscan::KeyScript> script =
        no_script ? rowscan::KeyScript::parse("", &error) : rowscan::KeyScript::read(stdin, &error);
    if (!script && !no_script && std::ferror(stdin)) {
        // Nothing the usage would help with: one line.
        std::fprintf(stderr, "rowscan-shot: cannot read the key script from standard input: %s\n",
                     std::strerror(errno));
        return cli::EXIT_USAGE;
    }
    if (!script) return cli::usage_error(line, "bad key script: " + error);

    emu::VirtualClock clock;
    emu::Pc pc(clock);
    const rowscan::TextScreen screen =
        run_to_screen(pc, clock, *script, shown ? &*shown : nullptr, attribute);

    const int width = size_w != 0 ? size_w : rowscan::SCREEN_WIDTH;
    const int height = size_w != 0 ? size_h : rowscan::SCREEN_HEIGHT;
    const cli::MemoryUse use("the picture of " + std::to_string(width) + "x" +
                             std::to_string(height));
    if (size_w != 0) {
        const std::vector<uint32_t> picture = rowscan::window_picture(screen, size_w, size_h);
        return write_picture(out_path, picture.data(), size_w, size_h);
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(rowscan::SCREEN_WIDTH) *
                                 rowscan::SCREEN_HEIGHT);
    rowscan::render_text_screen(screen, pixels.data());
    return write_picture(out_path, pixels.data(), rowscan::SCREEN_WIDTH, rowscan::SCREEN_HEIGHT);
}

}  // namespace

int main(int argc, char** argv)
{
    return cli::run_main(PROGRAM, [&] { return run(argc, argv); });
}
