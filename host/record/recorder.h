// SPDX-License-Identifier: MIT
// Encodes a run of frames into a video or an animated picture, a frame at a time as they come,
// so memory stays the same however long the run: APNG by this program's own writer
// (apng_writer.h), the rest through FFmpeg's libraries. The format is chosen by the output's
// extension; the formats, their extensions and their account in --help are one table
// (recorder.cpp's FORMATS).
// The frame rate is the source's exact rational wherever the container holds one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rowscan::record {

enum class Format { WEBM, MP4, APNG, WEBP, GIF };

// The format an output path asks for by its extension (any case), or nothing.
std::optional<Format> format_of_path(std::string_view path);
// Every format's extensions, in the table's order: ".webm", ".mp4", ...
std::vector<std::string> extensions();
// The same as ".webm, .mp4, ... or .gif", for messages.
std::string known_extensions();
// A line for each format, ".apng, .png: animated PNG, ...", for --help.
std::string formats_help();
const char* format_name(Format format);  // "WebM", "MP4", ...

// Frames a second, exactly.
struct Rate {
    int64_t num, den;
};

// GIF keeps its delays in hundredths of a second and browsers stretch any delay under 2/100 s,
// so a GIF runs at 50 frames a second: the frame shown at each fiftieth of a second.
constexpr int GIF_FRAMES_PER_SECOND = 50;

// The most source frames a recording in the format can hold.
uint64_t max_frames(Format format, Rate rate);
// The frames a recording of `source_frames` holds (fewer for a GIF).
uint64_t output_frames(Format format, Rate rate, uint64_t source_frames);

// The cores this process may run on (its affinity, as taskset sets it).
int available_cores();

struct Settings {
    Format format = Format::WEBM;
    int width = 0, height = 0;
    Rate rate{1, 1};
    int threads = 0;  // the encoders' threads; 0: one for each core this process may run on
    // If not empty, every pixel of every frame is one of these colours (0x00RRGGBB, at most
    // 256): the PNG and GIF frames are then indexed by it, the same palette in each, with no
    // search for their colours (APNG at 4 bits a pixel up to 16).
    std::vector<uint32_t> palette;
    // WebM only: realtime VP9 at CRF 42 instead of good quality, in chunks of a few seconds
    // (each its own keyframe on) encoded side by side on the threads: several times quicker,
    // about four times the bytes. The frames then come by add_chunk.
    bool fast = false;
};

// The frames of a chunk, drawn on the thread that encodes them: frame(k) for k = 0, 1, ... in
// turn, each picture good until the next call.
using DrawFrame = std::function<const uint32_t*(uint64_t k)>;

// An encoder that runs out of memory throws std::bad_alloc, as the program's own allocations do.
class Recorder {
public:
    // Opens a recording into the file at path (created or truncated), in settings.format
    // whatever the path's extension. Nothing, and *error set, if it cannot be begun.
    static std::unique_ptr<Recorder> open(const std::string& path, const Settings& settings,
                                          std::string* error);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // The next source frame: width x height pixels, 0x00RRGGBB, rows top first.
    bool add_frame(const uint32_t* pixels, std::string* error);
    // How many frames a chunk holds when the recording takes its frames by add_chunk (a fast
    // WebM), else 0.
    uint64_t chunk_frames() const;
    // The next count frames (chunk_frames(), or fewer for the last chunk), drawn by frame.
    bool add_chunk(uint64_t count, DrawFrame frame, std::string* error);
    // Drains the encoder, writes the file's trailer and closes it.
    bool finish(std::string* error);

    uint64_t frames_added() const;

    struct State;

private:
    explicit Recorder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace rowscan::record
