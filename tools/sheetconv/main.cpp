// rowscan-sheetconv: the build step that turns a sheet file into the viewer's TEXT.
//
// Exit status: 0 done, 1 the sheet or a file is at fault (compiler-style lines on stderr), 2 bad
// command line.

#include "authoring/sheet_reader.h"
#include "tools/sheetconv/sheet_source.h"

#include "frontends/cli/output_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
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

// What a path names, for telling whether two paths are one file: the file's device and inode
// when it exists, otherwise its directory's and its own name (./o.cpp and o.cpp are one file).
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;  // empty when the file exists

    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode && name == other.name;
    }
};

std::optional<FileIdentity> identify(const std::string& path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) == 0) return FileIdentity{status.st_dev, status.st_ino, {}};
    const auto slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (::stat(directory.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino, name};
}

void check_outputs_apart(const Options& options)
{
    const auto input = identify(options.input_path);
    const auto cpp = identify(options.cpp_path);
    if (input && cpp && *cpp == *input)
        fail(options.cpp_path, "cannot write: it is the input sheet");
    if (options.bin_path.empty()) return;
    const auto bin = identify(options.bin_path);
    if (input && bin && *bin == *input)
        fail(options.bin_path, "cannot write: it is the input sheet");
    if (cpp && bin && *cpp == *bin) usage_error("--cpp and --bin name the same file");
}

// An output is written under a temporary name in its own directory, so the rename that makes it
// visible stays on one file system and the build never sees half a file. The temporaries are
// kept where a signal handler can reach them: a fixed table, no allocation.
constexpr int MAX_OUTPUTS = 2;
struct PendingOutput {
    char temporary_path[PATH_MAX];
};
PendingOutput pending[MAX_OUTPUTS];
std::string pending_paths[MAX_OUTPUTS];
volatile std::sig_atomic_t pending_count = 0;

void remove_pending()
{
    for (int i = 0; i < pending_count; ++i) ::unlink(pending[i].temporary_path);
    pending_count = 0;
}

// A signal while writing (SIGTERM from make, Ctrl-C, a full quota's SIGXFSZ) must not leave a
// temporary behind: remove them, then die of the signal as usual.
extern "C" void on_fatal_signal(int signal_number)
{
    for (int i = 0; i < pending_count; ++i) ::unlink(pending[i].temporary_path);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

constexpr int FATAL_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ};

void catch_fatal_signals()
{
    for (int signal_number : FATAL_SIGNALS) std::signal(signal_number, on_fatal_signal);
}

// Holds the fatal signals off while a temporary is made and recorded, so none is made unseen.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int signal_number : FATAL_SIGNALS) sigaddset(&set, signal_number);
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

[[noreturn]] void write_error(const std::string& path, int error_number)
{
    remove_pending();
    fail(path, std::string("cannot write: ") + std::strerror(error_number));
}

void stage_output(const std::string& path, const void* data, std::size_t size)
{
    // The rename would replace whatever the path names; only ever replace a regular file.
    struct stat existing;
    if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        if (S_ISDIR(existing.st_mode)) write_error(path, EISDIR);
        remove_pending();
        fail(path, "cannot write: not a regular file");
    }
    const std::string temporary = path + ".tmp-XXXXXX";
    if (temporary.size() >= PATH_MAX) write_error(path, ENAMETOOLONG);
    int fd;
    {
        SignalsHeld held;
        PendingOutput& slot = pending[pending_count];
        std::memcpy(slot.temporary_path, temporary.c_str(), temporary.size() + 1);
        fd = ::mkstemp(slot.temporary_path);
        if (fd < 0) write_error(path, errno);
        pending_paths[pending_count] = path;
        pending_count = pending_count + 1;
    }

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

// All outputs are staged before any is renamed, so a fault in writing the second leaves the
// first output untouched too.
void commit_outputs()
{
    SignalsHeld held;
    for (int i = 0; i < pending_count; ++i) {
        if (::rename(pending[i].temporary_path, pending_paths[i].c_str()) != 0) {
            const int error_number = errno;
            const std::string path = pending_paths[i];
            // What was renamed already is in place; only the rest are temporaries still.
            for (int j = i; j < pending_count; ++j) ::unlink(pending[j].temporary_path);
            pending_count = 0;
            fail(path, std::string("cannot write: ") + std::strerror(error_number));
        }
    }
    pending_count = 0;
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
    catch_fatal_signals();

    sheet_reader::ReadOptions read_options;
    read_options.encoding = options.encoding;
    read_options.encoding_option = "-DROWSCAN_SHEET_ENCODING=";
    const sheet_reader::ReadResult result =
        sheet_reader::read_sheet_file(options.input_path, read_options);
    if (!result.ok()) {
        std::fputs(sheet_reader::format_errors(options.input_path, result).c_str(), stderr);
        return EXIT_SHEET_FAULT;
    }

    const std::string source = sheetconv::generate_cpp(result.sheet, file_name(options.input_path));
    stage_output(options.cpp_path, source.data(), source.size());
    if (!options.bin_path.empty())
        stage_output(options.bin_path, result.sheet.data(), result.sheet.size());
    commit_outputs();
    return EXIT_SUCCESS;
}
