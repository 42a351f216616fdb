// SPDX-License-Identifier: MIT
// rowscan-sheetconv: the build step that turns a sheet file into the viewer's TEXT.
//
// Exit status: 0 done, 1 the sheet or a file is at fault (compiler-style lines on stderr), 2 bad
// command line.

#include "authoring/sheet_look.h"
#include "authoring/sheet_reader.h"
#include "authoring/staged_output.h"
#include "tools/sheetconv/cpp_source.h"

#include "base/printable_name.h"
#include "host/cli/command_line.h"
#include "host/cli/memory.h"
#include "host/cli/sheet_options.h"
#include "text/text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char PROGRAM[] = "rowscan-sheetconv";
constexpr int EXIT_SHEET_FAULT = 1;
constexpr char LENIENT_HINT[] = "-DROWSCAN_SHEET_LENIENT=ON builds what rowscan shows";

namespace cli = rowscan::cli;
using rowscan::files::printable_name;

struct Options {
    cli::SheetDoor sheet;
    std::string cpp_path;
    std::string bin_path;
    std::string input_path;
    bool colour = false;  // the colour program's source: TEXT and its attribute plane
};

cli::CommandLine command_line(Options& options)
{
    cli::CommandLine line;
    line.program = PROGRAM;
    line.forms = {
        "[--encoding E] [--lenient] [--colour [--ice]] --cpp OUT.cpp [--bin OUT.bin] INPUT"};
    line.description =
        "Converts the sheet file INPUT into the viewer's sheet buffer, as C++ source (and as its "
        "bytes): the build step behind ROWSCAN_SHEET. A sheet with warnings (shown otherwise "
        "than written) is refused unless --lenient (ROWSCAN_SHEET_LENIENT).";
    cli::DoorRows door;
    door.sheet_option = false;
    door.attribute = false;
    door.lenient_help = "convert a sheet with warnings as rowscan shows it";
    line.options = options.sheet.options(door);
    line.options.insert(
        line.options.end(),
        {{"--cpp", "OUT.cpp", "the C++ source of the sheet buffer to write",
          cli::store_in(options.cpp_path)},
         {"--bin", "OUT.bin", "the sheet's bytes to write as well (not with --colour)",
          cli::store_in(options.bin_path)},
         {"--colour", "",
          "write the colour program's sheet: an ANSI file's characters and attributes, or a plain "
          "sheet green on black",
          cli::set_flag(options.colour)}});
    line.operand = [&options](const std::string& value) -> cli::Problem {
        if (!options.input_path.empty()) return "more than one input file";
        options.input_path = value;
        options.sheet.path = value;
        return std::nullopt;
    };
    return line;
}

[[noreturn]] void fail(const std::string& path, const std::string& what)
{
    std::fprintf(stderr, "%s: error: %s\n", printable_name(path).c_str(), what.c_str());
    std::exit(EXIT_SHEET_FAULT);
}

// Nothing, or the exit status to end with at once.
std::optional<int> check_outputs_apart(const cli::CommandLine& line, const Options& options)
{
    if (authoring::same_file(options.cpp_path, options.input_path)) {
        fail(options.cpp_path, "cannot write: it is the input sheet");
    }
    if (options.bin_path.empty()) return std::nullopt;
    if (authoring::same_file(options.bin_path, options.input_path)) {
        fail(options.bin_path, "cannot write: it is the input sheet");
    }
    if (authoring::same_file(options.cpp_path, options.bin_path))
        return cli::usage_error(line, "--cpp and --bin name the same file");
    return std::nullopt;
}

std::string file_name(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

int write_source(const std::string& path, const std::string& source)
{
    authoring::StagedOutputs outputs;
    std::optional<authoring::OutputError> error = outputs.stage(path, source);
    if (!error) error = outputs.commit();
    if (error) {
        std::fprintf(stderr, "%s: error: %s\n", printable_name(error->path).c_str(),
                     error->reason.c_str());
        return EXIT_SHEET_FAULT;
    }
    return EXIT_SUCCESS;
}

int run(int argc, char** argv)
{
    Options options;
    const cli::CommandLine line = command_line(options);
    if (const std::optional<int> done = cli::parse(line, argc, argv)) return *done;
    if (options.cpp_path.empty()) return cli::usage_error(line, "--cpp is required");
    if (options.input_path.empty()) return cli::usage_error(line, "no input file");
    if (options.colour && !options.bin_path.empty())
        return cli::usage_error(line, "--bin goes without --colour: the colour sheet is C++ only");
    if (const std::optional<int> done = check_outputs_apart(line, options)) return *done;

    // The built program shows its sheet as written, or as the builder asked: the rule of
    // rowscan-pack, which makes the same programs.
    sheet_reader::ReadOptions read_options = options.sheet.read_options();
    read_options.encoding_option = "-DROWSCAN_SHEET_ENCODING=";
    const sheet_reader::Sheet sheet =
        sheet_reader::read_sheet_file(options.input_path, read_options);
    std::string messages;
    const bool taken = sheet_reader::take_for_packing(
        options.input_path, sheet, options.sheet.lenient, LENIENT_HINT, messages);
    std::fputs(messages.c_str(), stderr);
    if (!taken) return EXIT_SHEET_FAULT;
    const std::string name = file_name(options.input_path);

    if (options.colour) {
        // A plain sheet in the colour program: every cell green on black, as ROWSCAN.COM shows it.
        const std::vector<std::uint8_t> buffer = sheet.buffer();
        const std::vector<std::uint8_t> attributes =
            sheet.colour() ? sheet.attribute_plane()
                           : std::vector<std::uint8_t>(buffer.size(), BUILT_TEXT_ATTRIBUTE);
        return write_source(options.cpp_path,
                            sheetconv::generate_colour_cpp(buffer, attributes, sheet.ice,
                                                           sheet_reader::sheet_look(sheet), name));
    }
    if (sheet.colour()) {
        fail(options.input_path,
             std::string("it is ") + sheet.format +
                 ", a colour sheet: --colour converts it for the colour program");
    }

    // Both outputs are written before either is renamed into place, so a fault in writing the
    // second leaves the first untouched too.
    const std::string source = sheetconv::generate_cpp(sheet.text, name);
    authoring::StagedOutputs outputs;
    std::optional<authoring::OutputError> error = outputs.stage(options.cpp_path, source);
    if (!error && !options.bin_path.empty()) {
        error = outputs.stage(
            options.bin_path,
            std::string_view(reinterpret_cast<const char*>(sheet.text.data()), sheet.text.size()));
    }
    if (!error) error = outputs.commit();
    if (error) {
        std::fprintf(stderr, "%s: error: %s\n", printable_name(error->path).c_str(),
                     error->reason.c_str());
        return EXIT_SHEET_FAULT;
    }
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv)
{
    return cli::run_main(PROGRAM, [&] { return run(argc, argv); });
}
