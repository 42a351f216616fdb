// SPDX-License-Identifier: MIT
// rowscan-record as a user runs it: every frame it writes is rowscan-shot's picture after that
// much of the script (exactly for APNG, WebP and GIF, within a stated PSNR for WebM and MP4),
// each format's frame count, rate and duration, and the failures that leave no file behind, a
// terminating signal's among them.
// rowscan-shot --whole against the shots of the sheet scrolled to each row.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/record/decoded.h"
#include "tests/support/scratch.h"

namespace {

using rowscan::test_support::RecordingReader;
using rowscan::test_support::run_shell;
using rowscan::test_support::ScratchDir;

// A word for the shell.
std::string word(const std::string& text) { return rowscan::test_support::quoted(text); }

// The VGA's frame rate, 28,322,000 / (900 x 449), in lowest terms.
constexpr int64_t RATE_NUM = 283220, RATE_DEN = 4041;
constexpr double RATE = static_cast<double>(RATE_NUM) / RATE_DEN;

// 100 cycles with every kind of motion: a still start, Down held and let go (coasting), PgDn
// held (accelerating) and let go, then Up.
const char SCRIPT[] = "00*5 50*30 D0*10 51*20 D1*20 48*15";
constexpr int SCRIPT_CYCLES = 100;

// Each cycle's byte, as the script plays them.
std::vector<std::string> cycle_bytes(const std::string& script)
{
    std::vector<std::string> bytes;
    size_t at = 0;
    while (at < script.size()) {
        const size_t end = std::min(script.find(' ', at), script.size());
        const std::string token = script.substr(at, end - at);
        const size_t star = token.find('*');
        const int count = star == std::string::npos ? 1 : std::stoi(token.substr(star + 1));
        for (int i = 0; i < count; ++i) bytes.push_back(token.substr(0, 2));
        at = end + 1;
    }
    return bytes;
}

struct Picture {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
};

Picture read_picture(const std::string& path)
{
    std::string error;
    auto reader = RecordingReader::open(path, &error);
    EXPECT_TRUE(reader) << error;
    Picture picture;
    if (!reader) return picture;
    double start = 0, end = 0;
    EXPECT_TRUE(reader->next(&picture.pixels, &start, &end)) << path << ": " << reader->error();
    picture.width = reader->info().width;
    picture.height = reader->info().height;
    return picture;
}

class RecordTest : public ScratchDir {
protected:
    // rowscan-record with ARGS and the script on standard input; its exit status and stderr.
    rowscan::test_support::Outcome record(const std::string& args, const std::string& script)
    {
        return run_shell("echo " + word(script) + " | " + word(ROWSCAN_RECORD) + " " + args,
                         in_dir("out.txt"), in_dir("err.txt"));
    }

    // rowscan-shot's picture after each prefix of SCRIPT, 1 to SCRIPT_CYCLES cycles, at a size
    // ("" for 1:1), drawn once for each size.
    const std::vector<Picture>& shots(const std::string& size_args)
    {
        std::vector<Picture>& pictures = shots_[size_args];
        if (!pictures.empty()) return pictures;
        const std::vector<std::string> bytes = cycle_bytes(SCRIPT);
        std::string prefix;
        for (int k = 1; k <= SCRIPT_CYCLES; ++k) {
            prefix += bytes[static_cast<size_t>(k - 1)] + " ";
            const std::string png = in_dir("shot.png");
            const auto shot = run_shell("echo " + word(prefix) + " | " + word(ROWSCAN_SHOT) + " " +
                                            size_args + " " + word(png),
                                        in_dir("out.txt"), in_dir("err.txt"));
            EXPECT_EQ(shot.exit_code, 0) << shot.err;
            pictures.push_back(read_picture(png));
        }
        return pictures;
    }

    std::map<std::string, std::vector<Picture>> shots_;
};

// The source frame (0-based) a decoded frame starting at `start` seconds shows. A GIF's frames
// start at their fiftieths of a second, showing the source frame on screen then; WebP rounds a
// frame's start down to the millisecond, WebM to the nearest; MP4 and APNG keep it.
int64_t source_frame(const std::string& codec, double start)
{
    const double at = start * RATE;
    return static_cast<int64_t>(codec == "gif" ? std::floor(at + 1e-6) : std::floor(at + 0.5));
}

struct FormatCase {
    const char* name;
    const char* extension;
    const char* size_args;         // as rowscan-shot takes them too
    double lowest_psnr;            // 0: exact
    const char* record_args = "";  // rowscan-record's alone
};

// clang-format off
const FormatCase FORMAT_CASES[] = {
    {"apng", ".apng", "", 0},
    {"png_extension", ".png", "", 0},
    {"apng_aspect", ".apng", "--aspect", 0},       // the sharp scaler's blended rows
    {"webp", ".webp", "", 0},
    {"webp_window", ".webp", "--size 640x360", 0},  // bars at the sides
    {"gif", ".gif", "", 0},                          // 16 colours: exact too
    {"gif_aspect", ".gif", "--aspect", 0},           // the run's own few colours: exact
    {"gif_window", ".gif", "--size 640x360", 0},     // blended across too
    {"webm", ".webm", "", 30},
    {"webm_aspect", ".webm", "--aspect", 30},
    {"mp4", ".mp4", "", 30},
    {"apng_one_thread", ".apng", "", 0, "--threads 1"},  // deflated inline
    {"apng_aspect_two_threads", ".apng", "--aspect", 0, "--threads 2"},
    {"mp4_one_thread", ".mp4", "", 30, "--threads 1"},
    {"webp_one_thread", ".webp", "", 0, "--threads 1"},
    {"webm_fast", ".webm", "", 30, "--fast"},
    {"webm_fast_one_thread", ".webm", "--aspect", 30, "--fast --threads 1"},
        {"apng_ansi_art", ".apng", "--sheet " ROWSCAN_ANSI_SHEET, 0},  // a colour sheet, in colour
    {"webp_ansi_art", ".webp", "--sheet " ROWSCAN_ANSI_SHEET, 0},
    {"apng_attribute", ".apng", "--attribute white-on-blue", 0},  // in every run: the tour's too
    // A sheet's own font and palette: no colour of the VGA's 16, so no palette made of those.
    // Its glyphs are patterns of dots in every cell, which the lossy codecs keep less of than
    // of text (in the VGA's colours they come out below 17 dB).
    {"apng_own_look", ".apng", "--sheet " OWN_LOOK, 0},
    {"gif_own_look", ".gif", "--sheet " OWN_LOOK, 0},
    // Scaled, its blends are more than a GIF's 256 colours: the rarest become the nearest.
    {"gif_own_look_aspect", ".gif", "--aspect --sheet " OWN_LOOK, 35},
    {"webp_own_look", ".webp", "--sheet " OWN_LOOK, 0},
    {"webm_own_look", ".webm", "--sheet " OWN_LOOK, 20},
    {"mp4_own_look", ".mp4", "--sheet " OWN_LOOK, 20},
    // Rows of 8 lines, 50 on screen.
    {"apng_eight_lines", ".apng", "--sheet " EIGHT_LINES, 0},
    {"apng_eight_lines_aspect", ".apng", "--aspect --sheet " EIGHT_LINES, 0},
    {"gif_eight_lines", ".gif", "--sheet " EIGHT_LINES, 0},
    {"webp_eight_lines", ".webp", "--sheet " EIGHT_LINES, 0},
    {"webm_fast_eight_lines", ".webm", "--sheet " EIGHT_LINES, 20, "--fast"},
};
// clang-format on

class RecordFormat : public RecordTest, public ::testing::WithParamInterface<FormatCase> {};

// Every decoded frame is the shot of its prefix; every source frame is covered, in order.
TEST_P(RecordFormat, FramesAreTheShotsOfEachPrefix)
{
    const FormatCase& c = GetParam();
    const std::string out = in_dir(std::string("rec") + c.extension);
    const auto recorded =
        record(std::string(c.size_args) + " " + c.record_args + " -o " + word(out), SCRIPT);
    ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
    const std::vector<Picture>& expected = shots(c.size_args);

    std::string error;
    auto reader = RecordingReader::open(out, &error);
    ASSERT_TRUE(reader) << error;
    std::vector<uint32_t> pixels;
    double start = 0, end = 0, lowest = rowscan::test_support::EQUAL_PSNR;
    int64_t previous = -1;
    int frames = 0;
    const bool gif = reader->info().codec == "gif";
    while (reader->next(&pixels, &start, &end)) {
        const int64_t source = source_frame(reader->info().codec, start);
        SCOPED_TRACE("frame " + std::to_string(frames) + ", source frame " +
                     std::to_string(source));
        ASSERT_GT(source, previous);
        ASSERT_LT(source, SCRIPT_CYCLES);
        // A frame that WebP merged with the ones after it, being equal, stands for them all; a
        // GIF drops the frames between its fiftieths.
        const int64_t covered_to =
            gif ? source : std::min<int64_t>(SCRIPT_CYCLES, source_frame("", end)) - 1;
        if (!gif && previous >= 0) {
            EXPECT_EQ(source, previous + 1) << "a frame is missing";
        }
        for (int64_t s = source; s <= std::max(source, covered_to); ++s) {
            const Picture& shot = expected[static_cast<size_t>(s)];
            ASSERT_EQ(pixels.size(), shot.pixels.size());
            const double p =
                rowscan::test_support::psnr(shot.pixels.data(), pixels.data(), pixels.size());
            if (c.lowest_psnr == 0) {
                ASSERT_EQ(p, rowscan::test_support::EQUAL_PSNR)
                    << "differs from the shot of " << s + 1 << " cycles";
            }
            lowest = std::min(lowest, p);
        }
        previous = std::max(source, covered_to);
        ++frames;
    }
    ASSERT_TRUE(reader->error().empty()) << reader->error();
    EXPECT_EQ(previous, SCRIPT_CYCLES - 1) << "the last frames are missing";
    if (c.lowest_psnr > 0) {
        EXPECT_GE(lowest, c.lowest_psnr) << "the worst frame";
        std::printf("%s: lowest PSNR %.2f dB\n", c.name, lowest);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RecordFormat, ::testing::ValuesIn(FORMAT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

struct StreamCase {
    const char* extension;
    const char* codec;
    const char* profile;       // "" for any
    const char* pixel_format;  // "" for any
    int64_t rate_num, rate_den;
    double rate_tolerance;  // how near the container's rate must be, frames a second
    int64_t frames;         // -1: WebP merges equal frames, so fewer
    double end_tolerance;   // seconds
};

// clang-format off
const StreamCase STREAM_CASES[] = {
    // Matroska keeps times in milliseconds: its rate is the nearest it can say.
    {".webm", "vp9", "Profile 1", "yuv444p", RATE_NUM, RATE_DEN, 0.01, SCRIPT_CYCLES, 0.001},
    {".mp4", "h264", "High 4:4:4 Predictive", "yuv444p", RATE_NUM, RATE_DEN, 0, SCRIPT_CYCLES, 1e-9},
    // FFmpeg reads APNG's times in 1/100000 s (the delays themselves: AnimatedPngDelays).
    {".apng", "apng", "", "", 0, 0, 0, SCRIPT_CYCLES, 0.001},
    {".webp", "webp", "", "", 0, 0, 0, -1, 0.001},
    // 50 a second: the fiftieths that begin before the 100th frame ends, ceil(100 x 50 / rate).
    {".gif", "gif", "", "", 50, 1, 0, 72, 0.02},
};
// clang-format on

class RecordStream : public RecordTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(RecordStream, CountRateAndDuration)
{
    const StreamCase& c = GetParam();
    const std::string out = in_dir(std::string("rec") + c.extension);
    const auto recorded = record("-o " + word(out), SCRIPT);
    ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
    std::string error;
    auto reader = RecordingReader::open(out, &error);
    ASSERT_TRUE(reader) << error;
    const auto& info = reader->info();
    EXPECT_EQ(info.codec, c.codec);
    EXPECT_EQ(info.width, 720);
    EXPECT_EQ(info.height, 400);
    if (*c.profile) {
        EXPECT_EQ(info.profile, c.profile);
    }
    if (*c.pixel_format) {
        EXPECT_EQ(info.pixel_format, c.pixel_format);
    }
    if (c.rate_num && c.rate_tolerance == 0) {
        EXPECT_EQ(info.rate_num * c.rate_den, c.rate_num * info.rate_den)
            << info.rate_num << "/" << info.rate_den;
    } else if (c.rate_num) {
        ASSERT_GT(info.rate_den, 0);
        EXPECT_NEAR(static_cast<double>(info.rate_num) / static_cast<double>(info.rate_den),
                    static_cast<double>(c.rate_num) / static_cast<double>(c.rate_den),
                    c.rate_tolerance);
    }
    std::vector<uint32_t> pixels;
    double start = 0, end = 0, last_end = 0;
    int64_t frames = 0;
    while (reader->next(&pixels, &start, &end)) {
        ++frames;
        last_end = end;
        if (c.frames > 0 && std::string(c.codec) != "gif") {
            // One source frame each, at its own moment.
            EXPECT_NEAR(start, static_cast<double>(frames - 1) / RATE, c.end_tolerance)
                << "frame " << frames - 1;
        }
    }
    ASSERT_TRUE(reader->error().empty()) << reader->error();
    if (c.frames > 0) {
        EXPECT_EQ(frames, c.frames);
    } else {
        EXPECT_GT(frames, 0);
        EXPECT_LT(frames, SCRIPT_CYCLES);  // the still frames at the start are one
    }
    const double duration = std::string(c.codec) == "gif"
                                ? static_cast<double>(c.frames) / 50.0
                                : static_cast<double>(SCRIPT_CYCLES) / RATE;
    EXPECT_NEAR(last_end, duration, c.end_tolerance);
    if (std::string(c.codec) == "webp") {
        EXPECT_EQ(info.loop_count, 0) << "it loops for ever";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RecordStream, ::testing::ValuesIn(STREAM_CASES),
                         [](const auto& info) { return std::string(info.param.extension + 1); });

uint32_t big_endian(const std::string& bytes, size_t at, int size)
{
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    }
    return value;
}

// An APNG's own account: the frame count and plays of its animation control chunk, and each
// frame's delay, a fraction of 16-bit numbers, as near 4041/283220 s as such a fraction gets.
TEST_F(RecordTest, AnimatedPngDelays)
{
    const std::string out = in_dir("rec.apng");
    const auto recorded = record("-o " + word(out), SCRIPT);
    ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
    const std::string bytes = rowscan::test_support::slurp(out);
    ASSERT_GT(bytes.size(), 8u);
    int frames = 0;
    bool control = false;
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const uint32_t length = big_endian(bytes, at, 4);
        const std::string type = bytes.substr(at + 4, 4);
        const size_t data = at + 8;
        if (type == "acTL") {
            control = true;
            EXPECT_EQ(big_endian(bytes, data, 4), static_cast<uint32_t>(SCRIPT_CYCLES));
            EXPECT_EQ(big_endian(bytes, data + 4, 4), 0u) << "it loops for ever";
        } else if (type == "fcTL") {
            const double delay = static_cast<double>(big_endian(bytes, data + 20, 2)) /
                                 static_cast<double>(big_endian(bytes, data + 22, 2));
            EXPECT_NEAR(delay, 1.0 / RATE, 1e-9) << "frame " << frames;
            ++frames;
        }
        at = data + length + 4;
    }
    EXPECT_TRUE(control);
    EXPECT_EQ(frames, SCRIPT_CYCLES);
}

// What cannot be recorded is told before anything is run, or the file that was begun goes; an
// earlier file of the name is left as it was.
struct FailureCase {
    const char* name;
    const char* out;  // in the scratch folder
    const char* args;
    const char* script;
    int exit_code;
    const char* message;
};

// clang-format off
const FailureCase FAILURE_CASES[] = {
    {"unknown_extension", "rec.avi", "", "00*10", 2, "cannot tell the format of"},
    {"no_extension", "rec", "", "00*10", 2, "cannot tell the format of"},
    {"no_folder", "missing/rec.webm", "", "00*10", 1, "cannot write"},
    {"folder_is_a_file", "old.webm/rec.webm", "", "00*10", 1, "cannot write"},
    {"a_folder", "folder.gif", "", "00*10", 1, "cannot write"},
    // libwebp times frames in milliseconds in an int: about 24.8 days.
    {"too_long_for_webp", "old.webp", "", "00*200000000", 2, "WebP holds at most"},
    {"too_long_for_any", "rec.mp4", "", "00*4294967295", 2, "MP4 holds at most"},
    {"no_cycles", "rec.gif", "", "# nothing", 2, "no frame to record"},
    {"bad_script", "rec.gif", "", "5", 2, "bad key script"},
    {"output_twice", "rec.gif", "-o other.gif", "00", 2, "more than one output file"},
    {"no_threads", "rec.apng", "--threads 0", "00", 2, "--threads takes a number"},
    {"fast_not_webm", "rec.mp4", "--fast", "00", 2, "--fast is for WebM alone"},
    {"too_many_threads", "rec.apng", "--threads 65", "00", 2, "--threads takes a number"},
    {"threads_not_a_number", "rec.apng", "--threads 2x", "00", 2, "--threads takes a number"},
};
// clang-format on

class RecordFailure : public RecordTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RecordFailure, LeavesNoFile)
{
    const FailureCase& c = GetParam();
    rowscan::test_support::spit(in_dir("old.webm"), "an earlier recording");
    rowscan::test_support::spit(in_dir("old.webp"), "an earlier recording");
    std::filesystem::create_directory(in_dir("folder.gif"));
    const auto before = listing();
    const auto failed =
        run_shell("cd " + word(dir.string()) + " && echo " + word(c.script) + " | " +
                      word(ROWSCAN_RECORD) + " " + c.args + " -o " + word(c.out),
                  in_dir("out.txt"), in_dir("err.txt"));
    EXPECT_EQ(failed.exit_code, c.exit_code) << failed.err;
    EXPECT_NE(failed.err.find(c.message), std::string::npos) << failed.err;
    EXPECT_EQ(listing(), before) << "something was left";
    EXPECT_EQ(rowscan::test_support::slurp(in_dir("old.webm")), "an earlier recording");
    EXPECT_EQ(rowscan::test_support::slurp(in_dir("old.webp")), "an earlier recording");
    EXPECT_TRUE(std::filesystem::is_empty(in_dir("folder.gif")));
}

INSTANTIATE_TEST_SUITE_P(Table, RecordFailure, ::testing::ValuesIn(FAILURE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// rowscan-record with its stderr on a terminal (a pseudo-terminal the test reads), so that it
// draws its progress line; its stdin is `script_fd`.
class SignalledRecording {
public:
    SignalledRecording(const std::string& out, int script_fd)
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        const char* terminal = ptsname(master_);
        if (!terminal) return;
        const std::string terminal_name = terminal;
        child_ = fork();
        if (child_ != 0) return;
        const int slave = open(terminal_name.c_str(), O_RDWR | O_NOCTTY);
        const int null = open("/dev/null", O_WRONLY);
        if (slave < 0 || null < 0) _exit(125);
        dup2(script_fd, 0);
        dup2(null, 1);
        dup2(slave, 2);
        const rlimit no_core{0, 0};  // SIGQUIT and SIGXCPU would dump one
        setrlimit(RLIMIT_CORE, &no_core);
        // As a shell starts a command in the foreground: every signal as its default.
        for (int signal_number = 1; signal_number < NSIG; ++signal_number)
            signal(signal_number, SIG_DFL);
        execl(ROWSCAN_RECORD, ROWSCAN_RECORD, "-o", out.c_str(), static_cast<char*>(nullptr));
        _exit(126);
    }
    ~SignalledRecording()
    {
        if (child_ > 0 && !reaped_) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    bool started() const { return master_ >= 0 && child_ > 0; }

    // Reads what the terminal shows until it holds `text` or `seconds` pass.
    bool wait_for(const std::string& text, int seconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (shown_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > until || !read_some(100)) {
                if (std::chrono::steady_clock::now() > until) return false;
            }
        }
        return true;
    }
    // The signal, and the wait status of the end it brought.
    int end_by(int signal_number)
    {
        kill(child_, signal_number);
        int status = 0;
        waitpid(child_, &status, 0);
        reaped_ = true;
        while (read_some(200)) {
        }
        return status;
    }
    const std::string& shown() const { return shown_; }

private:
    bool read_some(int ms)
    {
        pollfd ready{master_, POLLIN, 0};
        if (poll(&ready, 1, ms) <= 0) return false;
        char buffer[4096];
        const ssize_t got = read(master_, buffer, sizeof buffer);
        if (got <= 0) return false;
        shown_.append(buffer, static_cast<size_t>(got));
        return true;
    }

    int master_ = -1;
    pid_t child_ = -1;
    bool reaped_ = false;
    std::string shown_;
};

// Every terminating signal ends a recording by itself, with the temporary gone and one line that
// ends the progress line: SIGUSR1, SIGUSR2 and SIGALRM used to leave the temporary, and none said
// a word.
TEST_F(RecordTest, ATerminatingSignalLeavesNothingAndSaysOneLine)
{
    // Days of frames: the run is well under way when the signal comes.
    rowscan::test_support::spit(in_dir("script"), "00*100000000\n");
    const struct {
        int signal_number;
        const char* name;
    } cases[] = {
        {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"},       {SIGHUP, "SIGHUP"},   {SIGQUIT, "SIGQUIT"},
        {SIGPIPE, "SIGPIPE"}, {SIGUSR1, "SIGUSR1"},     {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"},
        {SIGXCPU, "SIGXCPU"}, {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"},
    };
    const std::regex last_line(
        "\r\x1b\\[Krowscan-record: interrupted by ([A-Z0-9]+) after frame "
        "[0-9]+ of 100000000, nothing written\r?\n$");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int script = open(in_dir("script").c_str(), O_RDONLY);
        ASSERT_GE(script, 0);
        SignalledRecording recording(in_dir("rec.webm"), script);
        close(script);
        ASSERT_TRUE(recording.started());
        ASSERT_TRUE(recording.wait_for(" frames, ", 20)) << recording.shown();
        EXPECT_EQ(listing().size(), 2u) << "the script and the temporary";
        const int status = recording.end_by(c.signal_number);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << status;
        std::smatch said;
        EXPECT_TRUE(std::regex_search(recording.shown(), said, last_line))
            << recording.shown().substr(
                   recording.shown().size() > 300 ? recording.shown().size() - 300 : 0);
        if (!said.empty()) {
            EXPECT_EQ(said[1], c.name);
        }
        EXPECT_EQ(listing(), (std::set<std::string>{"script"}));
    }
}

// Before the first frame, while the script is still coming: the line says no more than that.
TEST_F(RecordTest, ASignalBeforeTheFirstFrameSaysSo)
{
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    SignalledRecording recording(in_dir("rec.gif"), pipe_ends[0]);
    close(pipe_ends[0]);
    ASSERT_TRUE(recording.started());
    const ssize_t sent = write(pipe_ends[1], "00*10 ", 6);  // and no end yet
    EXPECT_EQ(sent, 6);
    recording.wait_for("never shown", 1);
    const int status = recording.end_by(SIGTERM);
    close(pipe_ends[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(recording.shown(), "rowscan-record: interrupted by SIGTERM, nothing written\r\n");
    EXPECT_TRUE(listing().empty());
}

// A recording replaces an earlier file of its name, whole.
TEST_F(RecordTest, ReplacesAnEarlierFile)
{
    rowscan::test_support::spit(in_dir("rec.gif"), "an earlier recording");
    const auto recorded = record("-o " + word(in_dir("rec.gif")), "50*10");
    ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
    EXPECT_EQ(rowscan::test_support::slurp(in_dir("rec.gif")).substr(0, 6), "GIF89a");
    EXPECT_EQ(listing(), (std::set<std::string>{"rec.gif"}));
    EXPECT_EQ(recorded.err, "") << "no progress bar off a terminal";
}

// A fast WebM is chunks of two seconds, each from its own encoder: over several of them every
// frame is there, at its moment, near the exact frame (an APNG of the same run). The chunks are
// drawn after the run has gone on, the last after it has ended: a sheet's own look, which the
// exit's mode set takes from the VGA, is drawn from what the frames held.
struct FastWebmCase {
    const char* name;
    const char* sheet_args;
    double lowest_psnr;  // the fixtures' patterned glyphs keep less than text does
};

class FastWebm : public RecordTest, public ::testing::WithParamInterface<FastWebmCase> {};

TEST_P(FastWebm, ChunksJoinUp)
{
    const std::string script = "00*20 50*300 D0*30";  // 350 frames: three chunks, one short
    constexpr int FRAMES = 350;
    const std::string exact = in_dir("rec.apng"), fast = in_dir("rec.webm");
    for (const std::string& out : {exact, fast}) {
        const auto recorded = record(
            std::string(GetParam().sheet_args) + (out == fast ? " --fast -o " : " -o ") + word(out),
            script);
        ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
    }
    std::string error;
    auto expected = RecordingReader::open(exact, &error);
    ASSERT_TRUE(expected) << error;
    auto reader = RecordingReader::open(fast, &error);
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ(reader->info().codec, "vp9");
    std::vector<uint32_t> want, got;
    double start = 0, end = 0, unused = 0;
    int frames = 0;
    while (reader->next(&got, &start, &end)) {
        SCOPED_TRACE("frame " + std::to_string(frames));
        ASSERT_TRUE(expected->next(&want, &unused, &unused));
        EXPECT_NEAR(start, frames / RATE, 0.001);
        ASSERT_EQ(got.size(), want.size());
        EXPECT_GE(rowscan::test_support::psnr(want.data(), got.data(), got.size()),
                  GetParam().lowest_psnr);
        ++frames;
    }
    ASSERT_TRUE(reader->error().empty()) << reader->error();
    EXPECT_EQ(frames, FRAMES);
}

const FastWebmCase FAST_WEBM_CASES[] = {
    {"built_in", "", 30},
    {"own_look", "--sheet " OWN_LOOK, 20},
    {"eight_lines", "--sheet " EIGHT_LINES, 20},
};

INSTANTIATE_TEST_SUITE_P(Sheets, FastWebm, ::testing::ValuesIn(FAST_WEBM_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The tour's frames are the tour script's: its length is what --help says.
TEST_F(RecordTest, TourLengthIsTheOneHelpGives)
{
    const auto help =
        run_shell(word(ROWSCAN_RECORD) + " --help", in_dir("out.txt"), in_dir("err.txt"));
    ASSERT_EQ(help.exit_code, 0);
    std::string text;  // the usage's words, whichever way it wraps them
    for (const char c : help.out) {
        const bool space = c == ' ' || c == '\n';
        if (!space || (!text.empty() && text.back() != ' ')) text += space ? ' ' : c;
    }
    const size_t at = text.find("for the built-in sheet ");
    ASSERT_NE(at, std::string::npos) << help.out;
    const int64_t frames = std::stoll(text.substr(at + std::strlen("for the built-in sheet ")));
    const std::string gif = in_dir("tour.gif");
    const auto recorded =
        run_shell(word(ROWSCAN_RECORD) + " --tour -o " + word(gif) + " </dev/null",
                  in_dir("out.txt"), in_dir("err.txt"));
    ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
    std::string error;
    auto reader = RecordingReader::open(gif, &error);
    ASSERT_TRUE(reader) << error;
    std::vector<uint32_t> first, pixels;
    double start = 0, end = 0, last_end = 0;
    int64_t gif_frames = 0;
    while (reader->next(gif_frames == 0 ? &first : &pixels, &start, &end)) {
        ++gif_frames;
        last_end = end;
    }
    EXPECT_EQ(gif_frames, (frames * 50 * RATE_DEN + RATE_NUM - 1) / RATE_NUM);
    EXPECT_NEAR(last_end, static_cast<double>(frames) / RATE, 0.02);
    // It ends back at the top: the backward stop shows the row above the sheet's last two
    // scanlines, so the first frame's rows 0-397 are the last frame's rows 2-399.
    ASSERT_EQ(first.size(), pixels.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end() - 2 * 720, pixels.begin() + 2 * 720));
}

// The whole sheet as one picture: rows k to k + 24 of it are the shot of the sheet scrolled k
// rows down (Down held 16 k + 1 cycles: the first only sets the speed), for every k up to the
// forward stop of the sheet the build holds, whatever its length; a sheet shorter than a screen
// is the top of the first one.
TEST_F(RecordTest, WholeSheetHoldsEveryScreen)
{
    const std::string whole_png = in_dir("whole.png");
    const auto whole_run = run_shell(word(ROWSCAN_SHOT) + " --whole " + word(whole_png),
                                     in_dir("out.txt"), in_dir("err.txt"));
    ASSERT_EQ(whole_run.exit_code, 0) << whole_run.err;
    const Picture whole = read_picture(whole_png);
    ASSERT_EQ(whole.width, 720);
    ASSERT_EQ(whole.height % 16, 0);
    const int rows = whole.height / 16;
    ASSERT_GE(rows, 1);
    const int last = std::max(rows - 25, 0);
    for (const int k : std::set<int>{0, 1, 7, last / 2, last}) {
        if (k > last) continue;
        SCOPED_TRACE("scrolled " + std::to_string(k) + " of " + std::to_string(last) + " rows");
        const std::string png = in_dir("shot.png");
        const auto shot = run_shell(
            "echo 50*" + std::to_string(16 * k + 1) + " | " + word(ROWSCAN_SHOT) + " " + word(png),
            in_dir("out.txt"), in_dir("err.txt"));
        ASSERT_EQ(shot.exit_code, 0) << shot.err;
        const Picture screen = read_picture(png);
        ASSERT_EQ(screen.pixels.size(), size_t{720 * 400});
        const size_t offset = static_cast<size_t>(k) * 16 * 720;
        const auto shown =
            static_cast<ptrdiff_t>(std::min(screen.pixels.size(), whole.pixels.size() - offset));
        EXPECT_TRUE(std::equal(screen.pixels.begin(), screen.pixels.begin() + shown,
                               whole.pixels.begin() + static_cast<ptrdiff_t>(offset)));
    }

    // Scaled to a width as the window scales: 16 rows x 1.35 at 720 wide, in proportion.
    const auto scaled_run =
        run_shell(word(ROWSCAN_SHOT) + " --whole --size 1440x1080 " + word(whole_png),
                  in_dir("out.txt"), in_dir("err.txt"));
    ASSERT_EQ(scaled_run.exit_code, 0) << scaled_run.err;
    const Picture scaled = read_picture(whole_png);
    EXPECT_EQ(scaled.width, 1440);
    EXPECT_EQ(scaled.height, (rows * 16 * 1440 * 3 + 800) / 1600);
}

// A sheet in a look of its own is drawn whole as the viewer shows it: its font, its palette, its
// rows as high as its cells. Rows k to k + screen of it are the shot of the sheet scrolled k rows
// down (Down held h k + 1 cycles for rows of h lines), the first screen above all.
TEST_F(RecordTest, WholeSheetInItsOwnLook)
{
    const struct {
        const char* sheet;
        int rows, cell_height;
    } cases[] = {
        {OWN_LOOK, 40, 16},
        {EIGHT_LINES, 70, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet);
        const std::string whole_png = in_dir("whole.png");
        const auto whole_run = run_shell(
            word(ROWSCAN_SHOT) + " --whole --sheet " + word(c.sheet) + " " + word(whole_png),
            in_dir("out.txt"), in_dir("err.txt"));
        ASSERT_EQ(whole_run.exit_code, 0) << whole_run.err;
        const Picture whole = read_picture(whole_png);
        ASSERT_EQ(whole.width, 720);
        ASSERT_EQ(whole.height, c.rows * c.cell_height);
        for (const int k : {0, 3, c.rows - 400 / c.cell_height}) {
            SCOPED_TRACE("scrolled " + std::to_string(k) + " rows");
            const std::string png = in_dir("shot.png");
            const auto shot =
                run_shell("echo 50*" + std::to_string(c.cell_height * k + 1) + " | " +
                              word(ROWSCAN_SHOT) + " --sheet " + word(c.sheet) + " " + word(png),
                          in_dir("out.txt"), in_dir("err.txt"));
            ASSERT_EQ(shot.exit_code, 0) << shot.err;
            const Picture screen = read_picture(png);
            ASSERT_EQ(screen.pixels.size(), size_t{720 * 400});
            const size_t offset = static_cast<size_t>(k) * static_cast<size_t>(c.cell_height) * 720;
            ASSERT_LE(offset + screen.pixels.size(), whole.pixels.size());
            EXPECT_TRUE(std::equal(screen.pixels.begin(), screen.pixels.end(),
                                   whole.pixels.begin() + static_cast<ptrdiff_t>(offset)));
        }
    }
}

// A sheet of its own: three rows, so the picture is 48 lines.
TEST_F(RecordTest, WholeSheetOfAFile)
{
    rowscan::test_support::spit(in_dir("sheet.txt"), "one\ntwo\nthree\n");
    const std::string png = in_dir("whole.png");
    const auto run = run_shell(
        word(ROWSCAN_SHOT) + " --whole --sheet " + word(in_dir("sheet.txt")) + " " + word(png),
        in_dir("out.txt"), in_dir("err.txt"));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const Picture whole = read_picture(png);
    EXPECT_EQ(whole.width, 720);
    EXPECT_EQ(whole.height, 48);
    // Each row's text is in the sheet's green on black: the rows' top-left cells have some.
    for (int row = 0; row < 3; ++row) {
        bool lit = false;
        for (int y = row * 16; y < row * 16 + 16; ++y) {
            for (int x = 0; x < 9; ++x)
                lit |= whole.pixels[static_cast<size_t>(y) * 720 + static_cast<size_t>(x)] != 0;
        }
        EXPECT_TRUE(lit) << "row " << row;
    }
}

}  // namespace
