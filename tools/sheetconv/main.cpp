// SPDX-License-Identifier: MIT
// rowscan-sheetconv: the build step that turns a sheet file into the viewer's TEXT.
//
// Exit status: 0 done, 1 the sheet or a file is at fault (compiler-style lines on stderr), 2 bad
// command line.

#include "authoring/sheet_reader.h"
#include "authoring/staged_output.h"
#include "tools/sheetconv/cpp_source.h"

#include "host/cli/output_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int EXIT_SHEET_FAULT = 1;
constexpr int EXIT_USAGE = 2;

constexpr const char* USAGE =
    "usage: rowscan-sheetconv [--encoding auto|utf-8|cp437] --cpp OUT.cpp [--bin OUT.bin] INPUT\n";

struct Options {
    sheet_reader::Encoding encoding = sheet_reader::Encoding::automatic;
    std::string cpp_path;
    std::string bin_path;
    std::string input_path;
};

[[noreturn]] void usage_error(const std::string& what)
{
    std::fprintf(stderr, "rowscan-sheetconv: %s\n%s", what.c_str(), USAGE);
    std::exit(EXIT_USAGE);
}

Options parse_arguments(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        bool inline_value = false;
        if (arg.substr(0, 2) == "--") {
            if (const auto equals = arg.find('='); equals != std::string_view::npos) {
                value = arg.substr(equals + 1);
                arg = arg.substr(0, equals);
                inline_value = true;
            }
        }
        auto take_value = [&]() -> std::string {
            if (inline_value) return std::string(value);
            if (i + 1 >= argc) usage_error(std::string(arg) + " needs a value");
            return argv[++i];
        };
        if (arg == "--encoding") {
            const std::string name = take_value();
            const auto encoding = sheet_reader::parse_encoding(name);
            if (!encoding)
                usage_error("unknown encoding '" + name + "' (use auto, utf-8 or cp437)");
            options.encoding = *encoding;
        } else if (arg == "--cpp") {
            options.cpp_path = take_value();
        } else if (arg == "--bin") {
            options.bin_path = take_value();
        } else if (arg == "--help" || arg == "-h") {
            std::exit(rowscan::cli::print_usage("rowscan-sheetconv", USAGE));
        } else if (arg.size() > 1 && arg[0] == '-') {
            usage_error("unknown option '" + std::string(arg) + "'");
        } else if (options.input_path.empty()) {
            options.input_path = std::string(arg);
        } else {
            usage_error("more than one input file");
        }
    }
    if (options.cpp_path.empty()) usage_error("--cpp is required");
    if (options.input_path.empty()) usage_error("no input file");
    return options;
}

[[noreturn]] void fail(const std::string& path, const std::string& what)
{
    std::fprintf(stderr, "%s: error: %s\n", path.c_str(), what.c_str());
    std::exit(EXIT_SHEET_FAULT);
}

void check_outputs_apart(const Options& options)
{
    if (authoring::same_file(options.cpp_path, options.input_path)) {
        fail(options.cpp_path, "cannot write: it is the input sheet");
    }
    if (options.bin_path.empty()) return;
    if (authoring::same_file(options.bin_path, options.input_path)) {
        fail(options.bin_path, "cannot write: it is the input sheet");
    }
    if (authoring::same_file(options.cpp_path, options.bin_path))
        usage_error("--cpp and --bin name the same file");
}

std::string file_name(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = parse_arguments(argc, argv);
    check_outputs_apart(options);

    sheet_reader::ReadOptions read_options;
    read_options.encoding = options.encoding;
    read_options.encoding_option = "-DROWSCAN_SHEET_ENCODING=";
    const sheet_reader::ReadResult result =
        sheet_reader::read_sheet_file(options.input_path, read_options);
    if (!result.ok()) {
        std::fputs(sheet_reader::format_errors(options.input_path, result).c_str(), stderr);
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
        std::fprintf(stderr, "%s: error: %s\n", error->path.c_str(), error->reason.c_str());
        return EXIT_SHEET_FAULT;
    }
    return EXIT_SUCCESS;
}
