// rowscan-shot: runs the viewer on the emulated PC with a key script from standard input (the
// format rowscan-trace reads) and writes the picture of the frame after the last cycle as a PNG.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "authoring/sheet_reader.h"
#include "authoring/staged_output.h"
#include "emu/native/native_viewer.h"
#include "emu/pc.h"
#include "host/cli/output_check.h"
#include "host/cli/standard_options.h"
#include "host/harness/key_script.h"
#include "host/harness/scripted_run.h"
#include "host/render/frame_scaler.h"
#include "host/render/png_writer.h"
#include "host/render/render.h"
#include "host/render/sheet_picture.h"
#include "host/render/vga_screen.h"
#include "text/text.h"
#include "viewer/view_state.h"

namespace {

constexpr char PROGRAM[] = "rowscan-shot";
constexpr int EXIT_CANNOT_WRITE = 1;
constexpr int EXIT_BAD_SHEET = 1;

const char USAGE[] =
    "usage: rowscan-shot [--size WxH | --aspect] [--sheet FILE [--encoding E]] OUT.png < SCRIPT\n"
    "       rowscan-shot --whole [--size WxH | --aspect] [--sheet FILE [--encoding E]] OUT.png\n"
    "       rowscan-shot --help | --version\n"
    "Runs the viewer on the emulated PC with the key script SCRIPT (as rowscan-trace reads it:\n"
    "a hex byte HH per cycle, HH*N for N cycles, '#' to the end of a line is a comment) and\n"
    "writes the frame after the last cycle to OUT.png, 720x400.\n"
    "  --size WxH      write it as the window shows it at that size: scaled sharply to the\n"
    "                  largest 4:3 rectangle, black bars around it\n"
    "  --aspect        the same as --size 720x540\n"
    "  --whole         write the whole sheet as one picture instead, 720 x 16 a row (no key\n"
    "                  script is read); with --size or --aspect, scaled as the window scales\n"
    "                  to that width, the height following from it\n"
    "  --sheet FILE    run on the sheet file FILE (a line a row, as the build reads it)\n"
    "                  instead of the built-in sheet\n"
    "  --encoding E    FILE's encoding: auto (the default: UTF-8 if it is valid UTF-8, else\n"
    "                  CP437), utf-8 or cp437\n";

// A picture of up to 8192 pixels a side, as a window could be; at least 4 (a 4:3 picture in it).
constexpr int MIN_SIDE = 4, MAX_SIDE = 8192;

// WxH into *w and *h; false if it is not that.
bool parse_size(const std::string& text, int* w, int* h)
{
    const size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 == text.size() || x > 4 ||
        text.size() - x - 1 > 4) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (i != x && (text[i] < '0' || text[i] > '9')) return false;
    }
    *w = std::stoi(text.substr(0, x));
    *h = std::stoi(text.substr(x + 1));
    return *w >= MIN_SIDE && *w <= MAX_SIDE && *h >= MIN_SIDE && *h <= MAX_SIDE;
}

int usage_error(const std::string& message)
{
    return rowscan::cli::usage_error(PROGRAM, message, USAGE);
}

int cannot_write(const std::string& path, const std::string& reason)
{
    std::fprintf(stderr, "rowscan-shot: cannot write %s: %s\n", path.c_str(), reason.c_str());
    return EXIT_CANNOT_WRITE;
}

struct Silent final : rowscan::CycleSink {};

std::string directory_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes the PNG next to its destination under a temporary name and renames it into place, so
// a failure never leaves a partial file and never spoils an existing one.
int write_picture(const std::string& path, const uint32_t* pixels, int width, int height)
{
    // The rename replaces whatever the path names: only ever replace a regular file.
    struct stat existing;
    if (stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        return cannot_write(
            path, S_ISDIR(existing.st_mode) ? std::strerror(EISDIR) : "not a regular file");
    }
    std::string temp = directory_of(path) + "/.rowscan-shot-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) return cannot_write(path, std::strerror(errno));
    close(fd);
    temp = name.data();
    // mkstemp makes the file private; give it the permissions any new file would get.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temp.c_str(), 0666 & ~mask);

    std::string error;
    if (!rowscan::write_png(temp.c_str(), pixels, width, height, &error)) {
        unlink(temp.c_str());
        // The writer names the file it was given; the user knows only the destination.
        if (error.compare(0, temp.size() + 2, temp + ": ") == 0) error.erase(0, temp.size() + 2);
        return cannot_write(path, error);
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const int rename_errno = errno;
        unlink(temp.c_str());
        return cannot_write(path, std::strerror(rename_errno));
    }
    return 0;
}

// The whole sheet in one picture, at 1:1 or scaled to width (0: 1:1).
int write_whole_sheet(const std::string& path, const uint8_t* buffer, size_t size, int width)
{
    const size_t rows = rowscan::sheet_rows(buffer, size);
    if (rows == 0) return cannot_write(path, "the sheet has no rows to draw");
    const rowscan::Picture picture = rowscan::sheet_picture(buffer, size, TEXT_ATTRIBUTE, width);
    if (picture.pixels.empty()) {
        return cannot_write(path, "a picture of all " + std::to_string(rows) +
                                      " rows at that width would be too large");
    }
    return write_picture(path, picture.pixels.data(), picture.width, picture.height);
}

}  // namespace

int main(int argc, char** argv)
{
    int size_w = 0, size_h = 0;  // 0: the VGA's own 720x400
    std::string out_path;
    const char* sheet_path = nullptr;
    const char* encoding_name = nullptr;
    bool whole = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (const std::optional<int> answered =
                rowscan::cli::answer_standard_option(arg, PROGRAM, USAGE)) {
            return *answered;
        }
        if (arg == "--aspect") {
            size_w = rowscan::SCREEN_WIDTH;
            size_h = rowscan::STRETCHED_HEIGHT;
        } else if (arg == "--size") {
            if (i + 1 >= argc) return usage_error("--size needs a value");
            if (!parse_size(argv[++i], &size_w, &size_h)) {
                return usage_error(std::string("bad size '") + argv[i] + "': WxH, each from " +
                                   std::to_string(MIN_SIDE) + " to " + std::to_string(MAX_SIDE));
            }
        } else if (arg == "--whole") {
            whole = true;
        } else if (arg == "--sheet" || arg == "--encoding") {
            if (i + 1 >= argc) return usage_error(arg + " needs a value");
            (arg == "--sheet" ? sheet_path : encoding_name) = argv[++i];
        } else if (arg.rfind("--encoding=", 0) == 0) {  // the window's form, taken here too
            encoding_name = argv[i] + std::strlen("--encoding=");
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option '" + arg + "'");
        } else if (out_path.empty()) {
            out_path = arg;
        } else {
            return usage_error("more than one output file ('" + out_path + "', '" + arg + "')");
        }
    }
    if (out_path.empty()) return usage_error("no output file");
    if (encoding_name && !sheet_path) return usage_error("--encoding goes with --sheet");
    // The rename would put the picture in place of the sheet it shows.
    if (sheet_path && authoring::same_file(out_path, sheet_path)) {
        return cannot_write(out_path, "it is the sheet file");
    }
    sheet_reader::ReadOptions read_options;
    if (encoding_name) {
        const auto encoding = sheet_reader::encoding_option(encoding_name);
        if (const std::string* error = std::get_if<std::string>(&encoding))
            return usage_error(*error);
        read_options.encoding = *std::get_if<sheet_reader::Encoding>(&encoding);
    }

    // The sheet is read before the script: a bad sheet is told without waiting for input.
    std::vector<uint8_t> sheet_buffer;
    if (sheet_path) {
        std::optional<std::vector<uint8_t>> read =
            sheet_reader::read_sheet_buffer(sheet_path, read_options, stderr);
        if (!read) return EXIT_BAD_SHEET;
        sheet_buffer = std::move(*read);
    }

    if (whole) {
        return write_whole_sheet(out_path, sheet_path ? sheet_buffer.data() : TEXT,
                                 sheet_path ? sheet_buffer.size() : TEXT_SIZE, size_w);
    }

    std::string error;
    const std::optional<rowscan::KeyScript> script = rowscan::KeyScript::read(stdin, &error);
    if (!script) return usage_error("bad key script: " + error);

    emu::VirtualClock clock;
    emu::Pc pc(clock);
    Silent silent;
    {
        rowscan::ScriptedRun run(
            pc, *script, [] { return VIEW_STATE; }, silent);
        if (sheet_path) {
            emu::run_native_viewer(pc, sheet_buffer.data(), sheet_buffer.size());
        } else {
            emu::run_native_viewer(pc);
        }
    }
    // The run stops at the first poll of the cycle after the last, just after a retrace: the
    // last cycle's preset row scan and copy show from the frame that starts next, and that frame
    // is complete at its retrace.
    clock.wait_until(pc.vga.next_retrace_start_after(clock.now_ns()));
    const rowscan::TextScreen screen = rowscan::text_screen_of(pc.vga);

    if (size_w != 0) {
        const std::vector<uint32_t> picture = rowscan::window_picture(screen, size_w, size_h);
        return write_picture(out_path, picture.data(), size_w, size_h);
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(rowscan::SCREEN_WIDTH) *
                                 rowscan::SCREEN_HEIGHT);
    rowscan::render_text_screen(screen, pixels.data());
    return write_picture(out_path, pixels.data(), rowscan::SCREEN_WIDTH, rowscan::SCREEN_HEIGHT);
}
