// SPDX-License-Identifier: MIT
// rowscan-pack: makes the DOS program for a sheet from the prebuilt program image, without a
// compiler. The program is byte for byte the ROWSCAN.COM a build with that sheet links. With
// --web it makes the web page for the sheet from the prebuilt page instead.
//
// Exit status: 0 done, 1 the sheet, the image or the output is at fault (compiler-style lines on
// stderr), 2 bad command line.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "authoring/pack/dos_image.h"
#include "authoring/pack/image_location.h"
#include "authoring/pack/web_page.h"
#include "authoring/sheet_reader.h"
#include "authoring/staged_output.h"
#include "host/cli/output_check.h"
#include "host/cli/standard_options.h"

namespace {

constexpr char PROGRAM[] = "rowscan-pack";
constexpr int EXIT_FAULT = 1;

const char USAGE[] =
    "usage: rowscan-pack SHEET -o NAME.COM [--encoding E] [--image FILE]\n"
    "       rowscan-pack --web SHEET -o PAGE.html [--encoding E] [--image FILE]\n"
    "       rowscan-pack --help | --version\n"
    "Makes NAME.COM, the DOS program showing the sheet file SHEET (a line a row, as the build\n"
    "reads it), from the prebuilt program image: byte for byte the ROWSCAN.COM a build with\n"
    "-DROWSCAN_SHEET=SHEET makes. No compiler is needed.\n"
    "  -o NAME.COM    the program to write; DOS wants NAME of at most 8 characters\n"
    "  --web          make PAGE.html instead: the web page showing SHEET, one file that opens\n"
    "                 in a browser from disk or any web server, made from the prebuilt page\n"
    "  --encoding E   SHEET's encoding: auto (the default: UTF-8 if it is valid UTF-8, else\n"
    "                 CP437), utf-8 or cp437\n"
    "  --image FILE   the program image (default: ../share/rowscan/rowscan-dos.image beside\n"
    "                 this program), or with --web the page (../share/rowscan/rowscan.html)\n";

// What the tool can make. Each kind reads the same sheet and writes one file.
enum class OutputKind { dos, web };

struct Options {
    OutputKind kind = OutputKind::dos;
    std::string sheet_path;
    std::string output_path;
    std::string image_path;
    sheet_reader::ReadOptions read;
};

int usage_error(const std::string& message)
{
    return rowscan::cli::usage_error(PROGRAM, message, USAGE);
}

int fault(const std::string& path, const std::string& message)
{
    std::fprintf(stderr, "%s: error: %s\n", path.c_str(), message.c_str());
    return EXIT_FAULT;
}

std::string file_name(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// DOS finds a program by a name of 1-8 characters, a dot and COM; the characters are letters,
// digits and a few marks, with no spaces and no second dot.
bool is_dos_program_name(const std::string& name)
{
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos || dot == 0 || dot > 8 || name.size() - dot - 1 != 3) return false;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (extension != "COM") return false;
    static constexpr std::string_view MARKS = "!#$%&'()-@^_`{}~";
    for (std::size_t i = 0; i < dot; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (!std::isalnum(c) && MARKS.find(static_cast<char>(c)) == std::string_view::npos)
            return false;
    }
    return true;
}

int write_output(const std::string& path, const std::string& bytes)
{
    authoring::StagedOutputs outputs;
    std::optional<authoring::OutputError> error = outputs.stage(path, bytes);
    if (!error) error = outputs.commit();
    return error ? fault(error->path, error->reason) : 0;
}

int pack_dos(const Options& options)
{
    std::string image_path = options.image_path;
    if (image_path.empty())
        image_path = authoring::pack::data_file_path(authoring::pack::DOS_IMAGE_NAME);
    if (image_path.empty())
        return fault(PROGRAM, "cannot tell where the program image is; name it with --image");
    if (authoring::same_file(options.output_path, image_path)) {
        return fault(options.output_path, "cannot write: it is the program image");
    }
    std::string error;
    const std::optional<authoring::pack::DosImage> image =
        authoring::pack::DosImage::load(image_path, &error);
    if (!image) return fault(image_path, error);

    // The sheet shares the program's segment: it is refused where it passes what fits.
    const std::string program_name = file_name(options.output_path);
    sheet_reader::ReadOptions read = options.read;
    read.max_sheet_bytes = image->largest_sheet_bytes();
    read.too_large = [&](std::size_t sheet_bytes) {
        return image->does_not_fit(program_name, sheet_bytes);
    };
    const sheet_reader::ReadResult sheet = sheet_reader::read_sheet_file(options.sheet_path, read);
    if (!sheet.ok()) {
        std::fputs(sheet_reader::format_errors(options.sheet_path, sheet).c_str(), stderr);
        return EXIT_FAULT;
    }
    if (const int status = write_output(options.output_path, image->program_with(sheet.sheet)))
        return status;
    if (!is_dos_program_name(program_name)) {
        std::fprintf(
            stderr,
            "%s: warning: '%s' is not a DOS program name (at most 8 letters or digits, then .COM); "
            "rename it before DOS can run it\n",
            PROGRAM, program_name.c_str());
    }
    return 0;
}

// The page's viewer is the native one: the sheet may hold all that its 16-bit offsets reach.
int pack_web(const Options& options)
{
    std::string page_path = options.image_path;
    if (page_path.empty())
        page_path = authoring::pack::data_file_path(authoring::pack::WEB_PAGE_NAME);
    if (page_path.empty())
        return fault(PROGRAM, "cannot tell where the web page is; name it with --image");
    if (authoring::same_file(options.output_path, page_path)) {
        return fault(options.output_path, "cannot write: it is the prebuilt web page");
    }
    std::string error;
    const std::optional<authoring::pack::WebPage> page =
        authoring::pack::WebPage::load(page_path, &error);
    if (!page) return fault(page_path, error);

    const sheet_reader::ReadResult sheet =
        sheet_reader::read_sheet_file(options.sheet_path, options.read);
    if (!sheet.ok()) {
        std::fputs(sheet_reader::format_errors(options.sheet_path, sheet).c_str(), stderr);
        return EXIT_FAULT;
    }
    return write_output(options.output_path, page->page_with(sheet.sheet));
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (const std::optional<int> answered =
                rowscan::cli::answer_standard_option(arg, PROGRAM, USAGE)) {
            return *answered;
        }
        // --encoding=E, the window's form, is taken as --encoding E.
        std::string inline_encoding;
        if (arg.rfind("--encoding=", 0) == 0) {
            inline_encoding = arg.substr(std::strlen("--encoding="));
            arg = "--encoding";
        }
        const bool takes_value =
            arg == "-o" || (arg == "--encoding" && inline_encoding.empty()) || arg == "--image";
        if (takes_value && i + 1 >= argc) return usage_error(arg + " needs a value");
        if (arg == "-o") {
            if (!options.output_path.empty()) {
                return usage_error("more than one output ('" + options.output_path + "', '" +
                                   argv[i + 1] + "')");
            }
            options.output_path = argv[++i];
        } else if (arg == "--encoding") {
            const auto encoding = sheet_reader::encoding_option(
                inline_encoding.empty() ? argv[++i] : inline_encoding);
            if (const std::string* error = std::get_if<std::string>(&encoding))
                return usage_error(*error);
            options.read.encoding = *std::get_if<sheet_reader::Encoding>(&encoding);
        } else if (arg == "--image") {
            options.image_path = argv[++i];
        } else if (arg == "--web") {
            options.kind = OutputKind::web;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option '" + arg + "'");
        } else if (options.sheet_path.empty()) {
            options.sheet_path = arg;
        } else {
            return usage_error("more than one sheet ('" + options.sheet_path + "', '" + arg + "')");
        }
    }
    if (options.sheet_path.empty()) return usage_error("no sheet file");
    if (options.output_path.empty()) {
        return usage_error(options.kind == OutputKind::web ? "no output: name it with -o PAGE.html"
                                                           : "no output: name it with -o NAME.COM");
    }
    if (authoring::same_file(options.output_path, options.sheet_path)) {
        return fault(options.output_path, "cannot write: it is the sheet file");
    }

    switch (options.kind) {
    case OutputKind::dos: return pack_dos(options);
    case OutputKind::web: return pack_web(options);
    }
    return EXIT_FAULT;
}
