// SPDX-License-Identifier: MIT
// rowscan-record: runs the viewer on the emulated PC with a key script from standard input (the
// format rowscan-trace reads), or with the tour, and records every frame of the run as a video or
// an animated picture: frame k is the picture rowscan-shot draws after the script's first k
// cycles, and the frames follow at the VGA's own rate.
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "authoring/sheet_look.h"
#include "authoring/sheet_reader.h"
#include "authoring/staged_output.h"
#include "base/printable_name.h"
#include "emu/native/native_viewer.h"
#include "emu/pc.h"
#include "emu/vga.h"
#include "host/cli/command_line.h"
#include "host/cli/memory.h"
#include "host/cli/output_check.h"
#include "host/cli/output_name.h"
#include "host/cli/picture_size_options.h"
#include "host/cli/sheet_options.h"
#include "host/cli/standard_options.h"
#include "host/harness/key_script.h"
#include "host/harness/scripted_run.h"
#include "host/harness/tour.h"
#include "host/record/recorder.h"
#include "host/render/frame_scaler.h"
#include "host/render/glyph_credit.h"
#include "host/render/render.h"
#include "host/render/vga_screen.h"
#include "host/run/viewer_sheet.h"
#include "viewer/view_state.h"

namespace {

namespace cli = rowscan::cli;
namespace record = rowscan::record;
using rowscan::files::printable_name;

constexpr char PROGRAM[] = "rowscan-record";
constexpr int EXIT_CANNOT_WRITE = 1;
constexpr int EXIT_BAD_SHEET = 1;

// 28,322,000 dots a second, 900 x 449 dots a frame.
constexpr record::Rate VGA_RATE{emu::vga_timing::DOT_CLOCK_HZ / 100,
                                emu::vga_timing::DOTS_PER_FRAME / 100};
static_assert(emu::vga_timing::DOT_CLOCK_HZ % 100 == 0 &&
                  emu::vga_timing::DOTS_PER_FRAME % 100 == 0,
              "the rate in lowest terms");

std::string duration_text(uint64_t frames, record::Rate rate)
{
    const uint64_t tenths =
        (frames * 10 * static_cast<uint64_t>(rate.den) + static_cast<uint64_t>(rate.num) / 2) /
        static_cast<uint64_t>(rate.num);
    char text[64];
    std::snprintf(text, sizeof text, "%llu:%02llu.%llu",
                  static_cast<unsigned long long>(tenths / 600),
                  static_cast<unsigned long long>(tenths / 10 % 60),
                  static_cast<unsigned long long>(tenths % 10));
    return text;
}

// What every run of the recording is given: the sheet file (the built-in sheet when it is null)
// and --attribute, a plain sheet's (the build's if not given).
struct SheetRun {
    const sheet_reader::Sheet* sheet = nullptr;
    std::optional<uint8_t> attribute;
};

// The viewer on a sheet file, its colours too for ANSI art.
void run_sheet(emu::Pc& pc, const SheetRun& run)
{
    const sheet_reader::Sheet* sheet = run.sheet;
    const std::optional<uint8_t>& plain_attribute = run.attribute;
    if (!sheet) {
        emu::run_native_viewer(pc, nullptr, 0, std::nullopt, nullptr, nullptr, plain_attribute);
        return;
    }
    const rowscan::ViewerSheet shown(*sheet, plain_attribute);
    shown.run(pc, std::nullopt, nullptr, plain_attribute);
}

// The viewer's state at start-up on a sheet.
ViewState start_state(const SheetRun& sheet)
{
    emu::VirtualClock clock;
    emu::Pc pc(clock);
    return rowscan::state_at_start(
        pc, [] { return VIEW_STATE; }, [&] { run_sheet(pc, sheet); });
}

// ---- a terminating signal: one line, and no temporary left ------------------------------------

// How far the recording got, for the line a signal ends the program with; the handler reads them.
std::atomic<uint64_t> frames_done{0};
std::atomic<uint64_t> frames_total{0};  // 0: no frame recorded yet
std::atomic<bool> progress_drawn{false};
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "read in a signal handler");

const char* signal_name(int signal_number)
{
    switch (signal_number) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    case SIGPIPE: return "SIGPIPE";
    case SIGXFSZ: return "SIGXFSZ";
    case SIGXCPU: return "SIGXCPU";
    case SIGALRM: return "SIGALRM";
    case SIGUSR1: return "SIGUSR1";
    case SIGUSR2: return "SIGUSR2";
    case SIGVTALRM: return "SIGVTALRM";
    case SIGPROF: return "SIGPROF";
    case SIGIO: return "SIGIO";
    default: return "a signal";
    }
}

// Only what a signal handler may do: fixed buffers, write(2).
class SignalLine {
public:
    void add(const char* text)
    {
        while (*text && size_ < sizeof text_) text_[size_++] = *text++;
    }
    void add(uint64_t number)
    {
        char digits[20];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number != 0);
        while (count > 0 && size_ < sizeof text_) text_[size_++] = digits[--count];
    }
    void write() const
    {
        const ssize_t written = ::write(STDERR_FILENO, text_, size_);
        (void)written;  // nothing more to do about a lost message on the way out
    }

private:
    char text_[160];
    size_t size_ = 0;
};

// The staged outputs' handler says this first, then removes the temporary and ends the program by
// the signal, so the shell sees it.
void say_interrupted(int signal_number)
{
    SignalLine line;
    if (progress_drawn.load()) line.add("\r\033[K");
    line.add(PROGRAM);
    line.add(": interrupted by ");
    line.add(signal_name(signal_number));
    if (const uint64_t total = frames_total.load()) {
        line.add(" after frame ");
        line.add(frames_done.load());
        line.add(" of ");
        line.add(total);
    }
    line.add(", nothing written\n");
    line.write();
}

int cannot_write(const std::string& path, const std::string& reason)
{
    std::fprintf(stderr, "%s: cannot write %s: %s\n", PROGRAM, printable_name(path).c_str(),
                 reason.c_str());
    return EXIT_CANNOT_WRITE;
}

// Draws each frame as rowscan-shot would: the VGA's 720x400, or the window's picture at a size.
class FrameDrawer {
public:
    FrameDrawer(int w, int h)
        : w_(w ? w : rowscan::SCREEN_WIDTH),
          h_(h ? h : rowscan::SCREEN_HEIGHT),
          scaled_(w != 0),
          pixels_(static_cast<size_t>(w_) * static_cast<size_t>(h_), 0)
    {
        if (scaled_) {
            rect_ = rowscan::picture_rect(w_, h_);
            scaler_.set_target_size(rect_.w, rect_.h);
        }
    }
    int width() const { return w_; }
    int height() const { return h_; }
    const uint32_t* pixels() const { return pixels_.data(); }

    void draw(const rowscan::TextScreen& screen)
    {
        ++draws_;
        if (!scaled_) {
            rowscan::render_text_screen(screen, pixels_.data());
            return;
        }
        // The bars stay black; the scaler rewrites only the rows that change.
        written_ =
            &scaler_.draw(screen, pixels_.data() + static_cast<size_t>(rect_.y) * w_ + rect_.x, w_);
    }

    // Calls f(row, x, count) for the pixels the last draw may have changed: every pixel at
    // first or when drawn 1:1, else the picture's part of the rows the scaler wrote.
    template <typename F>
    void for_each_changed(F&& f) const
    {
        if (!scaled_ || draws_ <= 1) {
            for (int y = 0; y < h_; ++y) f(y, 0, w_);
            return;
        }
        for (const rowscan::FrameScaler::RowSpan& span : *written_) {
            for (int y = span.first; y < span.first + span.count; ++y)
                f(rect_.y + y, rect_.x, rect_.w);
        }
    }

private:
    int w_, h_;
    bool scaled_;
    std::vector<uint32_t> pixels_;
    rowscan::PictureRect rect_{};
    rowscan::FrameScaler scaler_;
    const std::vector<rowscan::FrameScaler::RowSpan>* written_ = nullptr;
    uint64_t draws_ = 0;
};

// The colours of a run's frames, up to a palette's 256: a bit for each 24-bit colour, and the
// colours in the order they came.
class ColourSet {
public:
    static constexpr size_t MOST = 256;
    void add(const uint32_t* pixels, int count)
    {
        uint32_t last = ~0u;
        for (int i = 0; i < count && !overflowed(); ++i) {
            const uint32_t colour = pixels[i] & 0xFFFFFFu;
            if (colour == last) continue;
            last = colour;
            uint64_t& word = seen_[colour >> 6];
            const uint64_t bit = uint64_t{1} << (colour & 63);
            if (word & bit) continue;
            word |= bit;
            colours_.push_back(colour);
        }
    }
    bool overflowed() const { return colours_.size() > MOST; }
    const std::vector<uint32_t>& colours() const { return colours_; }

private:
    std::vector<uint64_t> seen_ = std::vector<uint64_t>(size_t{1} << 18, 0);  // 2^24 bits
    std::vector<uint32_t> colours_;
};

// Frames done out of all, and the time left, on one line of a terminal, redrawn a few times a
// second.
class Progress {
public:
    Progress(uint64_t total, bool shown)
        : total_(total), shown_(shown), start_(std::chrono::steady_clock::now())
    {
        frames_total = total;
    }
    void step()
    {
        frames_done = ++done_;
        if (!shown_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(100) && done_ != total_) return;
        last_ = now;
        constexpr int BAR = 30;
        const int filled = static_cast<int>(done_ * BAR / (total_ ? total_ : 1));
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        const double left =
            done_ ? elapsed * static_cast<double>(total_ - done_) / static_cast<double>(done_)
                  : 0.0;
        const auto seconds = static_cast<unsigned long long>(std::llround(left));
        // Told before the line is drawn: a signal in the middle of it clears it too.
        drawn_ = true;
        progress_drawn = true;
        std::fprintf(stderr, "\r%s: [%s%s] %llu/%llu frames, %llu:%02llu left", PROGRAM,
                     std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(BAR - filled), '.').c_str(),
                     static_cast<unsigned long long>(done_),
                     static_cast<unsigned long long>(total_), seconds / 60, seconds % 60);
        std::fflush(stderr);
    }
    // Clears the line, so what follows starts at its beginning.
    void end()
    {
        if (drawn_) std::fputs("\r\033[K", stderr);
        drawn_ = false;
        progress_drawn = false;
    }

private:
    uint64_t total_;
    bool shown_;
    uint64_t done_ = 0;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_, last_{};
};

// Takes each cycle's frame as the cycle ends and hands the one before it on: the last is taken
// again once the run is over, as rowscan-shot takes it (after an Esc the viewer's exit clears the
// screen after its cycle has ended). The taker returns false to stop the run, with an error if
// it failed.
using TakeFrame = std::function<bool(std::string* error)>;

// What becomes of each frame's screen: drawn at once, or kept to be drawn with its chunk. A
// frame's screen may be given again before it is taken, and then stands in its place.
using DrawScreen = std::function<void(const rowscan::TextScreen&)>;

class FrameSink final : public rowscan::CycleSink {
public:
    FrameSink(emu::Pc& pc, DrawScreen draw, TakeFrame take)
        : pc_(pc), draw_(std::move(draw)), take_(std::move(take))
    {
    }

    void on_cycle(const rowscan::CycleReport&) override
    {
        if (!hand_over()) return;
        // At the first poll of the next cycle, just after a retrace: the frame that starts
        // next shows the registers and text memory as they stand.
        draw_(rowscan::text_screen_of_next_frame(pc_.vga));
        pending_ = true;
    }
    bool failed() const override { return stopped_; }

    // The last frame, with the machine stopped after the run; false with error() on a failure.
    bool finish(emu::VirtualClock& clock)
    {
        if (!pending_ || stopped_) return error_.empty();
        clock.wait_until(pc_.vga.next_retrace_start_after(clock.now_ns()));
        draw_(rowscan::text_screen_of(pc_.vga));
        return hand_over() || error_.empty();
    }
    const std::string& error() const { return error_; }

private:
    bool hand_over()
    {
        if (stopped_) return false;
        if (!pending_) return true;
        pending_ = false;
        if (!take_(&error_)) stopped_ = true;
        return !stopped_;
    }

    emu::Pc& pc_;
    DrawScreen draw_;
    TakeFrame take_;
    bool pending_ = false;
    bool stopped_ = false;
    std::string error_;
};

// Runs the viewer on the sheet (the built-in one when null) under the script, drawing each frame
// and handing it to take; false with *error if that failed.
bool run_frames(const SheetRun& sheet, const rowscan::KeyScript& script, DrawScreen draw,
                TakeFrame take, std::string* error)
{
    emu::VirtualClock clock;
    emu::Pc pc(clock);
    FrameSink sink(pc, std::move(draw), std::move(take));
    {
        rowscan::ScriptedRun run(
            pc, script, [] { return VIEW_STATE; }, sink);
        run_sheet(pc, sheet);
    }
    const bool done = sink.finish(clock);
    *error = sink.error();
    return done;
}

// The colours of every frame of the run at the drawer's size, if there are no more than 256: a
// palette that holds in every frame, so an indexed format codes only what changed between them.
// The run is fast beside encoding it: a scroll redraws few rows, and those are scanned.
std::optional<std::vector<uint32_t>> colours_of_run(const SheetRun& sheet,
                                                    const rowscan::KeyScript& script, int w, int h)
{
    FrameDrawer drawer(w, h);
    ColourSet colours;
    std::string error;
    run_frames(
        sheet, script, [&drawer](const rowscan::TextScreen& screen) { drawer.draw(screen); },
        [&](std::string*) {
            drawer.for_each_changed([&](int y, int x, int count) {
                colours.add(drawer.pixels() + static_cast<size_t>(y) * drawer.width() + x, count);
            });
            // The bars' black, outside the picture.
            colours.add(drawer.pixels(), 1);
            return !colours.overflowed();
        },
        &error);
    if (colours.overflowed()) return std::nullopt;
    return colours.colours();
}

// A look's font RAM and DAC as they stood, shared by every frame drawn in it: a chunk is drawn
// after the run has gone on, and the VGA's own are rewritten by the exit's mode set and gone
// with the machine once the run is over.
struct HeldLook {
    uint64_t id = 0;
    std::vector<uint8_t> font_plane, dac;
};

// A frame's screen as it stood: the CRTC's values, a copy of text memory and its look.
struct HeldScreen {
    rowscan::TextScreen screen{};
    std::vector<uint8_t> memory;
    std::shared_ptr<const HeldLook> look;  // null: the mode set's
};

// The look of a frame, the one held before if it is the same (its id says so).
std::shared_ptr<const HeldLook> hold_look(const rowscan::TextScreen& screen,
                                          std::shared_ptr<const HeldLook> last)
{
    if (screen.look_id == 0) return nullptr;
    if (last && last->id == screen.look_id) return last;
    auto look = std::make_shared<HeldLook>();
    look->id = screen.look_id;
    if (const uint8_t* font = screen.look.font_plane)
        look->font_plane.assign(font, font + rowscan::FONT_PLANE_BYTES);
    if (const uint8_t* dac = screen.look.dac) look->dac.assign(dac, dac + 3 * DAC_ENTRIES);
    return look;
}

// Runs the frames, keeping each chunk's screens (32 KiB a frame, not a drawn picture's 1.5 MB
// at 720x540), and hands each chunk to the recorder to draw and encode on a thread of its own.
bool record_in_chunks(const SheetRun& sheet, const rowscan::KeyScript& script, int size_w,
                      int size_h, record::Recorder& recorder, uint64_t chunk_frames,
                      Progress& progress, std::string* error)
{
    auto chunk = std::make_shared<std::vector<HeldScreen>>();
    HeldScreen pending;
    std::shared_ptr<const HeldLook> look;
    const auto hand_over = [&](std::string* failure) {
        if (chunk->empty()) return true;
        const uint64_t count = chunk->size();
        auto drawer = std::make_shared<FrameDrawer>(size_w, size_h);
        record::DrawFrame frame = [screens = std::move(chunk), drawer](uint64_t k) {
            HeldScreen& held = (*screens)[static_cast<size_t>(k)];
            rowscan::TextScreen screen = held.screen;
            screen.text_memory = held.memory.data();
            if (held.look) {
                screen.look.font_plane =
                    held.look->font_plane.empty() ? nullptr : held.look->font_plane.data();
                screen.look.dac = held.look->dac.empty() ? nullptr : held.look->dac.data();
            }
            drawer->draw(screen);
            return drawer->pixels();
        };
        chunk = std::make_shared<std::vector<HeldScreen>>();
        return recorder.add_chunk(count, std::move(frame), failure);
    };
    const bool run = run_frames(
        sheet, script,
        [&pending, &look](const rowscan::TextScreen& screen) {
            pending.screen = screen;
            pending.memory.assign(screen.text_memory,
                                  screen.text_memory + rowscan::TEXT_MEMORY_BYTES);
            look = hold_look(screen, std::move(look));
            pending.look = look;
        },
        [&](std::string* failure) {
            chunk->push_back(std::move(pending));
            pending = HeldScreen();
            progress.step();
            return chunk->size() < chunk_frames || hand_over(failure);
        },
        error);
    return run && hand_over(error);
}

struct Arguments {
    int size_w = 0, size_h = 0;  // 0: the VGA's own 720x400
    std::string out_path;
    bool out_given = false;
    cli::SheetDoor sheet;
    bool tour = false;
    bool fast = false;
    int threads = 0;  // 0: a thread for each core it may run on
};

// The most threads --threads takes: libvpx's own limit.
constexpr int MOST_THREADS = 64;

cli::CommandLine command_line(Arguments& arguments)
{
    cli::CommandLine line;
    line.program = PROGRAM;
    line.forms = {
        "[--size WxH | --aspect]\n[--sheet FILE [--encoding E] [--ice]] [--attribute A]\n"
        "-o OUT < SCRIPT",
        "--tour [--size WxH | --aspect]\n[--sheet FILE [--encoding E] [--ice]] [--attribute A]\n"
        "-o OUT"};
    line.description =
        "Runs the viewer on the emulated PC with the key script SCRIPT (as rowscan-trace reads "
        "it: a hex byte HH per cycle, HH*N for N cycles, '#' to the end of a line is a comment) "
        "and records every frame of the run into OUT: frame k is what rowscan-shot draws after "
        "the script's first k cycles, 720x400, at the VGA's 70.0866 frames a second (28,322,000 "
        "/ (900 x 449), exact where the format can say it). OUT's extension chooses the "
        "format:\n" +
        record::formats_help() +
        "The animated pictures loop. The file appears whole or not at all.";
    const rowscan::KeyScript tour = rowscan::tour_script(start_state(SheetRun{}));
    line.options = {
        {"-o", "OUT", "the file to write",
         [&arguments](const std::string& value) -> cli::Problem {
             if (arguments.out_given) {
                 return "more than one output file ('" + printable_name(arguments.out_path) +
                        "', '" + printable_name(value) + "')";
             }
             arguments.out_path = value;
             arguments.out_given = true;
             return std::nullopt;
         }},
        {"--tour", "",
         "record the tour instead of a script: two seconds at the top, Down held to the end (70 "
         "scanlines a second), two seconds there, then PgUp back to the top; for the built-in "
         "sheet " +
             std::to_string(tour.total_cycles()) + " frames, " +
             duration_text(tour.total_cycles(), VGA_RATE),
         cli::set_flag(arguments.tour)},
        {"--threads", "N",
         "encode on N threads (1 to " + std::to_string(MOST_THREADS) +
             "); by default one for each core it may run on, here " +
             std::to_string(record::available_cores()),
         [&arguments](const std::string& value) -> cli::Problem {
             int n = 0;
             size_t used = 0;
             try {
                 n = std::stoi(value, &used);
             } catch (const std::exception&) {
                 used = 0;
             }
             if (used == 0 || used != value.size() || n < 1 || n > MOST_THREADS) {
                 return "--threads takes a number of threads from 1 to " +
                        std::to_string(MOST_THREADS) + ", not '" + printable_name(value) + "'";
             }
             arguments.threads = n;
             return std::nullopt;
         }},
        {"--fast", "",
         "WebM only: realtime VP9 at CRF 42, in chunks of two seconds encoded side by side on "
         "the threads, for those who would rather wait less than send less: several times "
         "quicker, several times the bytes",
         cli::set_flag(arguments.fast)},
        cli::picture_size_option("record", arguments.size_w, arguments.size_h),
        cli::aspect_option(arguments.size_w, arguments.size_h, rowscan::SCREEN_WIDTH,
                           rowscan::STRETCHED_HEIGHT),
    };
    for (cli::Option& option : arguments.sheet.options({})) line.options.push_back(option);
    line.epilogue =
        "While it records, a progress bar is shown on standard error if that is a terminal.";
    line.operand = [](const std::string& value) -> cli::Problem {
        return "'" + printable_name(value) + "': the output file is given with -o";
    };
    line.version = [] { return cli::version_text(rowscan::GLYPH_CREDIT); };
    return line;
}

int run(int argc, char** argv)
{
    // Made first, so that a signal at any point from here says one line and leaves nothing.
    authoring::StagedOutputs outputs;
    authoring::StagedOutputs::set_signal_note(say_interrupted);
    Arguments arguments;
    const cli::CommandLine line = command_line(arguments);
    if (const std::optional<int> done = cli::parse(line, argc, argv)) return *done;
    const std::string& out_path = arguments.out_path;
    if (out_path.empty()) return cli::usage_error(line, "no output file (-o OUT)");
    // A name that says another kind of file (a picture, a page) is told which; the rest of the
    // names outside the recorder's formats, as before.
    const cli::OutputForm recording{
        std::string(PROGRAM) + " writes " + record::known_extensions(), ".webm", "",
        [](std::string_view extension) {
            return record::format_of_path("x" + std::string(extension)).has_value();
        }};
    if (const std::optional<int> refused =
            cli::refuse_misnamed_output(PROGRAM, out_path, {recording}))
        return *refused;
    const std::optional<record::Format> format = record::format_of_path(out_path);
    if (!format) {
        return cli::usage_error(line, "cannot tell the format of '" + printable_name(out_path) +
                                          "' by its extension: " + record::known_extensions());
    }
    if (const cli::Problem problem = arguments.sheet.check())
        return cli::usage_error(line, *problem);
    if (arguments.fast && *format != record::Format::WEBM) {
        return cli::usage_error(
            line, "--fast is for WebM alone, not " + std::string(record::format_name(*format)));
    }
    if (const cli::Problem problem = arguments.sheet.output_problem(out_path))
        return cannot_write(out_path, *problem);

    // The sheet is read before the script: a bad sheet is told without waiting for input.
    std::optional<sheet_reader::Sheet> sheet_file;
    if (arguments.sheet.path) {
        sheet_file = arguments.sheet.read(stderr);
        if (!sheet_file) return EXIT_BAD_SHEET;
    }
    const SheetRun sheet{sheet_file ? &*sheet_file : nullptr, arguments.sheet.attribute};

    std::optional<rowscan::KeyScript> script;
    if (arguments.tour) {
        // The tour counts in the sheet's rows, as high as its font's cells.
        const uint8_t cell_lines =
            static_cast<uint8_t>(sheet.sheet ? sheet_reader::sheet_look(*sheet.sheet).font_lines
                                             : sheet_reader::VGA_FONT_LINES);
        script = rowscan::tour_script(start_state(sheet), cell_lines);
    } else {
        // A terminal would wait for a script nobody is about to type: say what it takes instead.
        if (isatty(STDIN_FILENO) == 1) {
            std::fprintf(stderr,
                         "%s: no key script: give one on standard input (%s ... < SCRIPT), or "
                         "--tour\n",
                         PROGRAM, PROGRAM);
            return cli::EXIT_USAGE;
        }
        std::string error;
        script = rowscan::KeyScript::read(stdin, &error);
        if (!script) return cli::usage_error(line, "bad key script: " + error);
    }
    const uint64_t frames = script->total_cycles();
    if (frames == 0)
        return cli::usage_error(line, "the key script has no cycles: no frame to record");
    const uint64_t most = record::max_frames(*format, VGA_RATE);
    if (frames > most) {
        return cli::usage_error(line, "the key script runs " + std::to_string(frames) +
                                          " frames (" + duration_text(frames, VGA_RATE) + "); " +
                                          record::format_name(*format) + " holds at most " +
                                          std::to_string(most) + " (" +
                                          duration_text(most, VGA_RATE) + ")");
    }

    // Written under a temporary name beside OUT and renamed into place when it is complete.
    std::string temporary;
    if (const auto staged = outputs.stage_empty(out_path, &temporary)) {
        return cannot_write(out_path, staged->reason.substr(staged->reason.find(": ") + 2));
    }
    const cli::MemoryUse use(
        "the frames of " +
        std::to_string(arguments.size_w ? arguments.size_w : rowscan::SCREEN_WIDTH) + "x" +
        std::to_string(arguments.size_w ? arguments.size_h : rowscan::SCREEN_HEIGHT));
    FrameDrawer drawer(arguments.size_w, arguments.size_h);
    record::Settings settings;
    settings.format = *format;
    settings.width = drawer.width();
    settings.height = drawer.height();
    settings.rate = VGA_RATE;
    settings.threads = arguments.threads > 0 ? arguments.threads : record::available_cores();
    settings.fast = arguments.fast;
    // Drawn 1:1 in the VGA's own look, every frame is in its 16 colours. A sheet's own look
    // (its palette, the black right of 8-dot cells) and a scaled frame's blended rows bring
    // colours of their own: a first run finds them.
    const bool own_look = sheet.sheet && sheet_reader::sheet_look(*sheet.sheet).any();
    if (arguments.size_w == 0 && !own_look) {
        for (int colour = 0; colour < 16; ++colour) {
            settings.palette.push_back(rowscan::vga_palette_rgb(colour));
        }
    } else if (*format == record::Format::GIF || *format == record::Format::APNG) {
        if (auto colours = colours_of_run(sheet, *script, arguments.size_w, arguments.size_h)) {
            settings.palette = std::move(*colours);
        }
    }
    // The encoders allocate and free frame-sized buffers all the time. Above glibc's threshold
    // each is an mmap and munmap of its own, its pages faulted in afresh: WebP spent 1.8 s of
    // system time in the tour's 9 so. Kept in the heap, they are reused.
    constexpr int MMAP_THRESHOLD = 32 << 20, TRIM_THRESHOLD = 256 << 20;
    mallopt(M_MMAP_THRESHOLD, MMAP_THRESHOLD);
    mallopt(M_TRIM_THRESHOLD, TRIM_THRESHOLD);
    std::string error;
    std::unique_ptr<record::Recorder> recorder =
        record::Recorder::open(temporary, settings, &error);
    if (!recorder) return cannot_write(out_path, error);

    Progress progress(frames, isatty(STDERR_FILENO) == 1);
    bool recorded = false;
    if (const uint64_t chunk_frames = recorder->chunk_frames()) {
        recorded = record_in_chunks(sheet, *script, arguments.size_w, arguments.size_h, *recorder,
                                    chunk_frames, progress, &error);
    } else {
        recorded = run_frames(
            sheet, *script, [&drawer](const rowscan::TextScreen& screen) { drawer.draw(screen); },
            [&](std::string* failure) {
                if (!recorder->add_frame(drawer.pixels(), failure)) return false;
                progress.step();
                return true;
            },
            &error);
    }
    progress.end();
    if (!recorded) return cannot_write(out_path, error);
    if (!recorder->finish(&error)) return cannot_write(out_path, error);
    if (const auto committed = outputs.commit()) {
        return cannot_write(out_path, committed->reason.substr(committed->reason.find(": ") + 2));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return cli::run_main(PROGRAM, [&] { return run(argc, argv); });
}
