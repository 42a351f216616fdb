// SPDX-License-Identifier: MIT
// rowscan-sheetconv: the build step that turns a sheet file into the viewer's TEXT.
//
// Exit status: 0 done, 1 the sheet or a file is at fault (compiler-style lines on stderr), 2 bad
// command line.

#include "authoring/ansi_reader.h"
#include "authoring/sheet_reader.h"
#include "authoring/staged_output.h"
#include "tools/sheetconv/cpp_source.h"

#include "host/cli/command_line.h"
#include "host/cli/memory.h"
#include "host/cli/sheet_options.h"
#include "host/files/printable_name.h"
#include "host/files/read_file.h"
#include "text/text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    cli::SheetChoice sheet;
    std::string cpp_path;
    std::string bin_path;
    std::string input_path;
    bool lenient = false;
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
    line.options = {
        cli::sheet_encoding_option(options.sheet),
        cli::sheet_ice_option(options.sheet),
        {"--cpp", "OUT.cpp", "the C++ source of the sheet buffer to write",
         cli::store_in(options.cpp_path)},
        {"--bin", "OUT.bin", "the sheet's bytes to write as well", cli::store_in(options.bin_path)},
        {"--lenient", "", "convert a sheet with warnings as rowscan shows it",
         cli::set_flag(options.lenient)},
        {"--colour", "",
         "write the colour program's sheet: an ANSI file's characters and attributes, or a plain "
         "sheet green on black",
         cli::set_flag(options.colour)},
    };
    line.operand = [&options](const std::string& value) -> cli::Problem {
        if (!options.input_path.empty()) return "more than one input file";
        options.input_path = value;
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
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

// The colour program's sheet: ANSI art by its two planes (warnings told, nothing refused), or a
// plain sheet with every cell green on black, as ROWSCAN.COM shows it.
int convert_colour(const Options& options)
{
    const rowscan::files::FileContents file =
        rowscan::files::read_file(options.input_path, sheet_reader::MAX_FILE_BYTES);
    if (!file.ok()) {
        std::fprintf(stderr, "%s: error: %s\n", printable_name(options.input_path).c_str(),
                     file.error->reason().c_str());
        return EXIT_SHEET_FAULT;
    }
    const std::string name = file_name(options.input_path);
    if (ansi_reader::looks_like_ansi(file.bytes)) {
        const ansi_reader::ColourSheet sheet = ansi_reader::read_ansi_file(
            file.bytes, ansi_reader::options_for(options.sheet.read_options()));
        std::fputs(ansi_reader::format_warnings(printable_name(options.input_path), sheet).c_str(),
                   stderr);
        const ansi_reader::Planes planes = ansi_reader::colour_planes(sheet);
        return write_source(
            options.cpp_path,
            sheetconv::generate_colour_cpp(planes.buffer, planes.attributes, sheet.ice, name));
    }
    sheet_reader::ReadOptions read_options;
    read_options.encoding = options.sheet.encoding;
    read_options.encoding_option = "-DROWSCAN_SHEET_ENCODING=";
    const sheet_reader::ReadResult result = sheet_reader::read_sheet(file.bytes, read_options);
    std::fputs(sheet_reader::format_messages(options.input_path, result).c_str(), stderr);
    if (!result.clean() && !options.lenient) {
        std::fputs(sheet_reader::format_refusal(options.input_path, result, LENIENT_HINT).c_str(),
                   stderr);
        return EXIT_SHEET_FAULT;
    }
    const std::vector<std::uint8_t> buffer = sheet_reader::sheet_buffer(result.sheet);
    return write_source(
        options.cpp_path,
        sheetconv::generate_colour_cpp(
            buffer, std::vector<std::uint8_t>(buffer.size(), TEXT_ATTRIBUTE), false, name));
}

int run(int argc, char** argv)
{
    Options options;
    const cli::CommandLine line = command_line(options);
    if (const std::optional<int> done = cli::parse(line, argc, argv)) return *done;
    if (options.cpp_path.empty()) return cli::usage_error(line, "--cpp is required");
    if (options.input_path.empty()) return cli::usage_error(line, "no input file");
    if (const std::optional<int> done = check_outputs_apart(line, options)) return *done;

    if (options.colour) return convert_colour(options);

    sheet_reader::ReadOptions read_options;
    read_options.encoding = options.sheet.encoding;
    read_options.encoding_option = "-DROWSCAN_SHEET_ENCODING=";
    const sheet_reader::ReadResult result =
        sheet_reader::read_sheet_file(options.input_path, read_options);
    std::fputs(sheet_reader::format_messages(options.input_path, result).c_str(), stderr);
    if (!result.ok()) return EXIT_SHEET_FAULT;
    // The built program shows its sheet as written, or as the builder asked.
    if (!result.clean() && !options.lenient) {
        std::fputs(sheet_reader::format_refusal(options.input_path, result, LENIENT_HINT).c_str(),
                   stderr);
        return EXIT_SHEET_FAULT;
    }

    // Both outputs are written before either is renamed into place, so a fault in writing the
    // second leaves the first untouched too.
    const std::string source = sheetconv::generate_cpp(result.sheet, file_name(options.input_path));
    authoring::StagedOutputs outputs;
    std::optional<authoring::OutputError> error = outputs.stage(options.cpp_path, source);
    if (!error && !options.bin_path.empty()) {
        error = outputs.stage(options.bin_path,
                              std::string_view(reinterpret_cast<const char*>(result.sheet.data()),
                                               result.sheet.size()));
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
