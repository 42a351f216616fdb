// rowscan-sheetconv: the build step that turns a sheet file into the viewer's TEXT.
//
// Exit status: 0 done, 1 the sheet or a file is at fault (one compiler-style line on
// stderr), 2 bad command line.

#include "tools/sheetconv/sheet_convert.h"

#include "frontends/cli/output_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
    "usage: rowscan-sheetconv --encoding utf-8|cp437 --cpp OUT.cpp [--bin OUT.bin] INPUT\n";

struct Options {
    sheetconv::Encoding encoding = sheetconv::Encoding::utf8;
    bool encoding_given = false;
    std::string cpp_path;
    std::string bin_path;
    std::string input_path;
};

[[noreturn]] void usage_error(const std::string& what) {
    std::fprintf(stderr, "rowscan-sheetconv: %s\n%s", what.c_str(), USAGE);
    std::exit(EXIT_USAGE);
}

Options parse_arguments(int argc, char** argv) {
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
            const auto encoding = sheetconv::parse_encoding(name);
            if (!encoding) usage_error("unknown encoding '" + name + "' (use utf-8 or cp437)");
            options.encoding = *encoding;
            options.encoding_given = true;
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
    if (!options.encoding_given) usage_error("--encoding is required");
    if (options.cpp_path.empty()) usage_error("--cpp is required");
    if (options.input_path.empty()) usage_error("no input file");
    if (options.cpp_path == options.bin_path) usage_error("--cpp and --bin name the same file");
    return options;
}

[[noreturn]] void file_error(const std::string& path, const std::string& what, int error_number) {
    std::fprintf(stderr, "%s: error: %s: %s\n", path.c_str(), what.c_str(), std::strerror(error_number));
    std::exit(EXIT_SHEET_FAULT);
}

// No sheet that fits the viewer comes near this, even written with tabs and CRLF line ends; a
// larger input (or an endless one such as /dev/zero) is refused without reading it all.
constexpr std::size_t MAX_INPUT_BYTES = 4u << 20;

std::string read_file(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) file_error(path, "cannot read", errno);
    std::string content;
    char chunk[1 << 16];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        content.append(chunk, got);
        if (content.size() > MAX_INPUT_BYTES) {
            std::fclose(file);
            std::fprintf(stderr, "%s: error: larger than %zu bytes, far more than any sheet the viewer can hold\n",
                         path.c_str(), MAX_INPUT_BYTES);
            std::exit(EXIT_SHEET_FAULT);
        }
    }
    // fopen takes a directory on Linux; the read is where that fails.
    if (std::ferror(file)) {
        const int error_number = errno;
        std::fclose(file);
        file_error(path, "cannot read", error_number);
    }
    std::fclose(file);
    return content;
}

// An output is written under a temporary name in its own directory, so the rename
// that makes it visible stays on one file system and the build never sees half a file.
struct PendingOutput {
    std::string path;
    std::string temporary_path;
};

std::vector<PendingOutput> pending;

void remove_pending() {
    for (const PendingOutput& output : pending) ::unlink(output.temporary_path.c_str());
    pending.clear();
}

[[noreturn]] void write_error(const std::string& path, int error_number) {
    remove_pending();
    file_error(path, "cannot write", error_number);
}

void stage_output(const std::string& path, const void* data, std::size_t size) {
    // The rename would replace whatever the path names; only ever replace a regular file.
    struct stat existing;
    if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        if (S_ISDIR(existing.st_mode)) write_error(path, EISDIR);
        remove_pending();
        std::fprintf(stderr, "%s: error: cannot write: not a regular file\n", path.c_str());
        std::exit(EXIT_SHEET_FAULT);
    }
    std::string temporary = path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) write_error(path, errno);
    pending.push_back({path, temporary});

    // mkstemp makes the file 0600; give it the mode a plain create would have.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) {
        const int error_number = errno;
        ::close(fd);
        write_error(path, error_number);
    }
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            const int error_number = errno;
            ::close(fd);
            write_error(path, error_number);
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    if (::close(fd) != 0) write_error(path, errno);
}

// All outputs are staged before any is renamed, so a fault in writing the second
// leaves the first output untouched too.
void commit_outputs() {
    for (const PendingOutput& output : pending) {
        if (::rename(output.temporary_path.c_str(), output.path.c_str()) != 0) {
            const int error_number = errno;
            const std::string path = output.path;  // write_error clears `pending`
            write_error(path, error_number);
        }
    }
    pending.clear();
}

std::string file_name(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse_arguments(argc, argv);
    const std::string input = read_file(options.input_path);

    const sheetconv::ConvertResult result = sheetconv::convert_sheet(input, options.encoding);
    if (result.error) {
        std::fprintf(stderr, "%s\n", sheetconv::format_error(options.input_path, *result.error).c_str());
        return EXIT_SHEET_FAULT;
    }

    const std::string source = sheetconv::generate_cpp(result.sheet, file_name(options.input_path));
    stage_output(options.cpp_path, source.data(), source.size());
    if (!options.bin_path.empty()) stage_output(options.bin_path, result.sheet.data(), result.sheet.size());
    commit_outputs();
    return EXIT_SUCCESS;
}
