// SPDX-License-Identifier: MIT
#include "host/record/recorder.h"

#include <sched.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <vector>

#include "host/record/apng_writer.h"
#include "host/record/ordered_work.h"
#include "host/record/webp_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace rowscan::record {

namespace {

// Where a format's frames go, and how they are coded. The lossy ones are tuned for text: 4:4:4,
// so a one-pixel coloured stroke keeps its colour, and a quality that keeps its edges. Scaled, a
// scroll by a scanline moves the picture by a fraction of a pixel, and some scanlines on it is
// whole pixels again (20 at 540 rows, 10 at 1080): H.264 keeps 16 frames to refer to. VP9 codes
// each frame as it comes, with no frames held back for an alternative reference: the same file,
// with less memory.
// The one list of the formats: their extensions and --help's account of each come from here.
struct FormatEntry {
    Format format;
    const char* name;
    const char* extensions[2];
    const char* help;  // what it is and what it is for, after "EXTENSIONS: " in --help
    const char* muxer;
    const char* encoder;
    AVPixelFormat pixels;
    const char* encoder_options;  // "key=value:key=value", the encoder's private options
    const char* muxer_options;
};

// clang-format off
const FormatEntry FORMATS[] = {
    {Format::WEBM, "WebM", {".webm", nullptr},
     "VP9, 4:4:4 at a fixed quality (CRF 44 up to 540 rows, 50 from 1080): the smallest file, "
     "for sending; plays in browsers and players; the slowest to write (but see --fast)",
     "webm", "libvpx-vp9", AV_PIX_FMT_YUV444P,
     "deadline=good:cpu-used=5:b=0:row-mt=1:lag-in-frames=0", ""},
    {Format::MP4, "MP4", {".mp4", nullptr},
     "H.264 High 4:4:4 at a fixed quality (x264 superfast, CRF 20, 16 reference frames): small "
     "and quick; plays in VLC, mpv and FFmpeg's players, not in most browsers or QuickTime",
     "mp4", "libx264", AV_PIX_FMT_YUV444P, "preset=superfast:crf=20:x264-params=ref=16",
     "movflags=+faststart"},
    // Written by ApngWriter, not FFmpeg.
    {Format::APNG, "APNG", {".apng", ".png"},
     "animated PNG, exact: the quickest to write; large; plays in browsers",
     nullptr, nullptr, AV_PIX_FMT_NONE, "", ""},
    // Written by WebpWriter, with libwebp's encoder and muxer.
    {Format::WEBP, "WebP", {".webp", nullptr},
     "animated WebP, lossless, exact; large; plays in browsers and most image viewers",
     nullptr, nullptr, AV_PIX_FMT_NONE, "", ""},
    {Format::GIF, "GIF", {".gif", nullptr},
     "at 50 frames a second, as GIF's delays are in hundredths of a second and browsers "
     "stretch any under 2/100 s: the frame on screen at each fiftieth of a second is kept and "
     "the rest are dropped, evenly; exact colours where the run has 256 or fewer; plays "
     "everywhere",
     "gif", "gif", AV_PIX_FMT_PAL8, "", "loop=0"},
};
// clang-format on

// VP9's constant quality for a picture so many rows high. A taller picture draws each glyph
// stroke over more pixels, so it keeps its edges at a coarser quantizer: 44 up to 540 rows
// (the tour's worst frame 30.3 dB at 720x540), 50 from 1080 (31.9 dB at 1440x1080, and under
// 5 MB for the tour), between them in steps.
int webm_quality(int height)
{
    constexpr int LOW = 44, HIGH = 50, FROM = 540, TO = 1080;
    if (height <= FROM) return LOW;
    if (height >= TO) return HIGH;
    return LOW + (HIGH - LOW) * (height - FROM) / (TO - FROM);
}

// WebM --fast: libvpx's realtime mode at its quickest, which codes a frame several times faster
// than good quality, each chunk of FAST_CHUNK_SECONDS on a thread of its own; a coarser
// quantizer keeps the file from growing as much as realtime alone would make it.
constexpr char FAST_WEBM_OPTIONS[] = "deadline=realtime:cpu-used=8:b=0:lag-in-frames=0";
constexpr int FAST_WEBM_QUALITY = 42;
constexpr int FAST_CHUNK_SECONDS = 2;

const FormatEntry& entry_of(Format format)
{
    for (const FormatEntry& entry : FORMATS) {
        if (entry.format == format) return entry;
    }
    return FORMATS[0];
}

// libavcodec counts frames in an int.
constexpr uint64_t MAX_CODEC_FRAMES = INT_MAX;

// The libraries' last error line, for a message that says more than an error code. Only errors
// are kept; their warnings and notes are not for the user of a recorder.
std::mutex log_mutex;
std::string last_library_error;

void keep_errors(void*, int level, const char* format, va_list arguments)
{
    if (level > AV_LOG_ERROR) return;
    char line[512];
    std::vsnprintf(line, sizeof line, format, arguments);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const std::lock_guard<std::mutex> lock(log_mutex);
    last_library_error = text;
}

std::string take_library_error()
{
    const std::lock_guard<std::mutex> lock(log_mutex);
    std::string text;
    text.swap(last_library_error);
    return text;
}

// x264 says a failed allocation as it says any failure, and FFmpeg passes that on as a generic
// error in an external library; with this recorder's own settings, tested, it is memory. Out of
// memory goes up as std::bad_alloc, which the program says as it says its own.
void throw_if_out_of_memory(int code, Format format)
{
    if (code == AVERROR(ENOMEM) || (code == AVERROR_EXTERNAL && format == Format::MP4)) {
        take_library_error();
        throw std::bad_alloc();
    }
}

std::string describe(int code, const char* doing)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    std::string message = std::string(doing) + ": " + text;
    const std::string detail = take_library_error();
    if (!detail.empty()) message += " (" + detail + ")";
    return message;
}

// Sets up an encoder context for the settings and opens it: the recording's, or a chunk's of a
// fast WebM (realtime VP9 at CRF 42, on one thread of its own).
bool open_encoder(AVCodecContext* c, const AVCodec* encoder, const FormatEntry& entry,
                  const Settings& settings, bool global_header, int threads, std::string* error)
{
    c->width = settings.width;
    c->height = settings.height;
    c->pix_fmt = entry.pixels;
    c->sample_aspect_ratio = AVRational{1, 1};
    c->framerate =
        AVRational{static_cast<int>(settings.rate.num), static_cast<int>(settings.rate.den)};
    c->time_base = settings.format == Format::GIF ? AVRational{1, GIF_FRAMES_PER_SECOND}
                                                  : av_inv_q(c->framerate);
    const int cores = threads > 0 ? threads : available_cores();
    // x264's frame threads wait on each other's rows: it runs half as many again as it has
    // cores, as it would choose for itself (the tour at 720x540 on 4 cores: 3.8 s on 6
    // threads, 4.2-4.4 s on 4).
    c->thread_count = settings.format == Format::MP4 ? (3 * cores + 1) / 2 : cores;
    if (entry.pixels == AV_PIX_FMT_YUV444P) {
        // Studio range BT.709, said in the stream, so that players turn it back into these
        // colours.
        c->color_range = AVCOL_RANGE_MPEG;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        c->gop_size = 10 * static_cast<int>(settings.rate.num / settings.rate.den);  // 10 s
    }
    if (global_header) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* encoder_options = nullptr;
    const bool fast = settings.fast && settings.format == Format::WEBM;
    av_dict_parse_string(&encoder_options, fast ? FAST_WEBM_OPTIONS : entry.encoder_options, "=",
                         ":", 0);
    if (settings.format == Format::WEBM) {
        av_dict_set_int(&encoder_options, "crf",
                        fast ? FAST_WEBM_QUALITY : webm_quality(settings.height), 0);
    }
    const int code = avcodec_open2(c, encoder, &encoder_options);
    // An option the encoder did not take is a mistake here, not the user's.
    const AVDictionaryEntry* unused =
        av_dict_get(encoder_options, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    const std::string unused_name = unused ? unused->key : "";
    av_dict_free(&encoder_options);
    if (code >= 0 && !unused_name.empty()) {
        *error = std::string("the ") + entry.encoder + " encoder has no option " + unused_name;
        return false;
    }
    if (code < 0) {
        throw_if_out_of_memory(code, settings.format);
        *error = describe(
            code,
            std::string("cannot start the ").append(entry.encoder).append(" encoder").c_str());
        return false;
    }
    return true;
}

// An open-addressed table from a colour to its palette index, for the per-pixel look-up: a
// frame has few colours, mostly in runs, so this is a probe or two per run.
class ColourSlots {
public:
    void clear() { std::fill(keys_.begin(), keys_.end(), EMPTY); }
    // The index of colour, or -1.
    int find(uint32_t colour) const
    {
        for (size_t slot = start(colour);; slot = (slot + 1) & (SLOTS - 1)) {
            if (keys_[slot] == colour) return indices_[slot];
            if (keys_[slot] == EMPTY) return -1;
        }
    }
    // False if the table is too full to take it (it then stays unknown, and is looked for again).
    bool insert(uint32_t colour, uint8_t index)
    {
        if (used_ >= SLOTS / 2) return false;
        size_t slot = start(colour);
        while (keys_[slot] != EMPTY && keys_[slot] != colour) slot = (slot + 1) & (SLOTS - 1);
        if (keys_[slot] == EMPTY) ++used_;
        keys_[slot] = colour;
        indices_[slot] = index;
        return true;
    }
    void reset()
    {
        clear();
        used_ = 0;
    }

private:
    static constexpr size_t SLOTS = 2048;           // a power of two, room for 4 x 256 colours
    static constexpr uint32_t EMPTY = 0xFFFFFFFFu;  // no 0x00RRGGBB colour
    static size_t start(uint32_t colour) { return (colour * 0x9E3779B1u) >> 21; }

    std::vector<uint32_t> keys_ = std::vector<uint32_t>(SLOTS, EMPTY);
    std::vector<uint8_t> indices_ = std::vector<uint8_t>(SLOTS, 0);
    size_t used_ = 0;
};

// An indexed frame's colours. With a fixed palette (the colours every frame is known to keep to)
// each pixel is looked up in it, and the palette, the same in every frame, lets an encoder code
// only what changed. Otherwise a frame with no more than 256 colours keeps them exactly; one with
// more keeps its 256 commonest, and each rarer colour becomes the nearest of those (a scaled
// picture's rarest blends, at the edges of the rows).
class Indexer {
public:
    void set_fixed(const std::vector<uint32_t>& palette)
    {
        fixed_ = !palette.empty();
        colours_ = palette;
        index_colours();
    }
    bool fixed() const { return fixed_; }

    // Fills the palette (AVPALETTE_COUNT entries, 0xAARRGGBB) for a frame of count pixels; with
    // no fixed palette, chooses it from the frame's pixels. The unused entries are `unused`.
    void choose(const uint32_t* pixels, size_t count, uint32_t* palette, uint32_t unused)
    {
        if (!fixed_) choose_colours(pixels, count);
        std::fill(palette, palette + AVPALETTE_COUNT, unused);
        for (size_t i = 0; i < colours_.size(); ++i) palette[i] = 0xFF000000u | colours_[i];
    }

    // The indices of count pixels, by the palette last chosen.
    void map(const uint32_t* pixels, size_t count, uint8_t* indices)
    {
        uint32_t last = ~0u;
        uint8_t last_index = 0;
        for (size_t i = 0; i < count; ++i) {
            if (pixels[i] != last) {
                last = pixels[i];
                const int found = slots_.find(last);
                last_index = found >= 0 ? static_cast<uint8_t>(found) : nearest(last);
            }
            indices[i] = last_index;
        }
    }

private:
    void index_colours()
    {
        slots_.reset();
        for (size_t i = 0; i < colours_.size(); ++i) {
            slots_.insert(colours_[i], static_cast<uint8_t>(i));
        }
    }

    void choose_colours(const uint32_t* pixels, size_t count)
    {
        counts_.clear();
        uint32_t last = ~0u;
        uint64_t* counted = nullptr;
        for (size_t i = 0; i < count; ++i) {
            if (pixels[i] != last || !counted) {
                last = pixels[i];
                counted = &counts_[last];
            }
            ++*counted;
        }
        std::vector<std::pair<uint64_t, uint32_t>> by_count;
        by_count.reserve(counts_.size());
        for (const auto& [colour, n] : counts_) by_count.emplace_back(n, colour);
        if (by_count.size() > AVPALETTE_COUNT) {
            std::partial_sort(by_count.begin(), by_count.begin() + AVPALETTE_COUNT, by_count.end(),
                              [](const auto& x, const auto& y) {
                                  return x.first != y.first ? x.first > y.first
                                                            : x.second < y.second;
                              });
            by_count.resize(AVPALETTE_COUNT);
        }
        colours_.clear();
        for (const auto& entry : by_count) colours_.push_back(entry.second);
        index_colours();
    }

    // The nearest colour of the palette, which then stands for it too.
    uint8_t nearest(uint32_t colour)
    {
        size_t best = 0;
        int64_t best_distance = INT64_MAX;
        for (size_t i = 0; i < colours_.size(); ++i) {
            int64_t distance = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const int64_t d = static_cast<int64_t>((colour >> shift) & 0xFF) -
                                  static_cast<int64_t>((colours_[i] >> shift) & 0xFF);
                distance += d * d;
            }
            if (distance < best_distance) {
                best_distance = distance;
                best = i;
            }
        }
        slots_.insert(colour, static_cast<uint8_t>(best));
        return static_cast<uint8_t>(best);
    }

    bool fixed_ = false;
    std::vector<uint32_t> colours_;
    ColourSlots slots_;
    std::unordered_map<uint32_t, uint64_t> counts_;
};

// 0x00RRGGBB to studio-range BT.709 Y'CbCr, in 16.16 fixed point: Y' = 16 + 219 E'y,
// Cb = 128 + 224 (E'b - E'y) / 1.8556, Cr = 128 + 224 (E'r - E'y) / 1.5748, with
// E'y = 0.2126 R + 0.7152 G + 0.0722 B (each of R, G, B over 255).
struct YuvCoefficients {
    int32_t yr, yg, yb, ur, ug, ub, vr, vg, vb;
};
constexpr int32_t fixed_16(double x)
{
    return static_cast<int32_t>(x * 65536.0 + (x < 0 ? -0.5 : 0.5));
}
constexpr YuvCoefficients bt709_studio()
{
    const double kr = 0.2126, kb = 0.0722, kg = 1.0 - kr - kb;
    const double y = 219.0 / 255.0, u = 224.0 / 255.0 / (2.0 * (1.0 - kb)),
                 v = 224.0 / 255.0 / (2.0 * (1.0 - kr));
    return {fixed_16(y * kr),         fixed_16(y * kg),  fixed_16(y * kb),
            fixed_16(-u * kr),        fixed_16(-u * kg), fixed_16(u * (1.0 - kb)),
            fixed_16(v * (1.0 - kr)), fixed_16(-v * kg), fixed_16(-v * kb)};
}
constexpr YuvCoefficients YUV = bt709_studio();
constexpr int32_t HALF = 1 << 15;

// One row of count pixels into the three planes.
void row_to_yuv444(const uint32_t* in, int count, uint8_t* y_out, uint8_t* u_out, uint8_t* v_out)
{
    for (int x = 0; x < count; ++x) {
        const auto r = static_cast<int32_t>((in[x] >> 16) & 0xFF);
        const auto g = static_cast<int32_t>((in[x] >> 8) & 0xFF);
        const auto b = static_cast<int32_t>(in[x] & 0xFF);
        y_out[x] =
            static_cast<uint8_t>((YUV.yr * r + YUV.yg * g + YUV.yb * b + (16 << 16) + HALF) >> 16);
        u_out[x] =
            static_cast<uint8_t>((YUV.ur * r + YUV.ug * g + YUV.ub * b + (128 << 16) + HALF) >> 16);
        v_out[x] =
            static_cast<uint8_t>((YUV.vr * r + YUV.vg * g + YUV.vb * b + (128 << 16) + HALF) >> 16);
    }
}

// A fast WebM's chunk: its frames, then the packets its own encoder made of them.
struct Chunk {
    uint64_t first = 0, count = 0;
    DrawFrame frame;
    std::vector<AVPacket*> packets;
    std::string error;
    bool out_of_memory = false;

    Chunk() = default;
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;
    ~Chunk() { clear(); }
    void clear()
    {
        for (AVPacket*& packet : packets) av_packet_free(&packet);
        packets.clear();
        error.clear();
        out_of_memory = false;
    }
};

}  // namespace

struct Recorder::State {
    const FormatEntry* entry = nullptr;
    Settings settings;
    std::unique_ptr<ApngWriter> apng;  // APNG and WebP are written by this program's own
    std::unique_ptr<WebpWriter> webp;  // writers; the rest through FFmpeg
    const AVCodec* encoder = nullptr;
    bool global_header = false;
    std::unique_ptr<OrderedWork<Chunk>> chunks;  // a fast WebM's
    AVFormatContext* output = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    Indexer indexer;
    std::vector<uint32_t> held;  // the pixels the frame holds, once filled
    std::vector<bool> changed;   // per row, this fill
    bool filled = false;
    AVPixelFormat pixels_format = AV_PIX_FMT_NONE;
    uint64_t frames_added = 0;
    int64_t next_pts = 0;  // in the codec's time base
    bool file_open = false;
    bool finished = false;

    ~State()
    {
        chunks.reset();
        if (output && file_open) avio_closep(&output->pb);
        avformat_free_context(output);
        avcodec_free_context(&codec);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    // Writes the packet in `packet`, a frame long, in the stream's time base.
    bool write_packet(std::string* error)
    {
        packet->duration = 1;
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        const int written = av_interleaved_write_frame(output, packet);
        if (written < 0) {
            *error = describe(written, "cannot write");
            return false;
        }
        return true;
    }

    // Writes every packet the encoder has ready.
    bool drain(std::string* error)
    {
        for (;;) {
            const int code = avcodec_receive_packet(codec, packet);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
            if (code < 0) {
                throw_if_out_of_memory(code, entry->format);
                *error = describe(code, "cannot encode a frame");
                return false;
            }
            if (!write_packet(error)) return false;
        }
    }

    bool encode(std::string* error)
    {
        frame->pts = next_pts++;
        const int code = avcodec_send_frame(codec, frame);
        if (code < 0) {
            throw_if_out_of_memory(code, entry->format);
            *error = describe(code, "cannot encode a frame");
            return false;
        }
        return drain(error);
    }

    // Encodes a chunk with an encoder of its own, on a worker's thread: every frame drawn,
    // converted and coded, the packets kept for write_chunk.
    bool encode_chunk(Chunk& chunk) const
    {
        chunk.clear();
        AVCodecContext* c = avcodec_alloc_context3(encoder);
        AVFrame* f = av_frame_alloc();
        AVPacket* p = av_packet_alloc();
        bool ok = c && f && p;
        try {
            if (ok) ok = open_encoder(c, encoder, *entry, settings, global_header, 1, &chunk.error);
        } catch (const std::bad_alloc&) {
            chunk.out_of_memory = true;
            ok = false;
        }
        if (ok) {
            f->format = c->pix_fmt;
            f->width = c->width;
            f->height = c->height;
            ok = av_frame_get_buffer(f, 0) >= 0;
        }
        const auto collect = [&]() {
            for (;;) {
                const int code = avcodec_receive_packet(c, p);
                if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
                if (code < 0) {
                    chunk.out_of_memory = code == AVERROR(ENOMEM);
                    chunk.error = describe(code, "cannot encode a frame");
                    return false;
                }
                AVPacket* kept = av_packet_alloc();
                if (!kept) return false;
                av_packet_move_ref(kept, p);
                chunk.packets.push_back(kept);
            }
        };
        const auto w = static_cast<size_t>(settings.width);
        for (uint64_t k = 0; ok && k < chunk.count; ++k) {
            const uint32_t* pixels = chunk.frame(k);
            ok = av_frame_make_writable(f) >= 0;
            for (int y = 0; ok && y < settings.height; ++y) {
                const auto row = static_cast<ptrdiff_t>(y);
                row_to_yuv444(pixels + static_cast<size_t>(y) * w, settings.width,
                              f->data[0] + row * f->linesize[0], f->data[1] + row * f->linesize[1],
                              f->data[2] + row * f->linesize[2]);
            }
            f->pts = static_cast<int64_t>(k);
            if (ok) {
                const int code = avcodec_send_frame(c, f);
                if (code < 0) {
                    chunk.out_of_memory = code == AVERROR(ENOMEM);
                    chunk.error = describe(code, "cannot encode a frame");
                    ok = false;
                }
            }
            if (ok) ok = collect();
        }
        if (ok) ok = avcodec_send_frame(c, nullptr) >= 0 && collect();
        if (!ok && chunk.error.empty() && !chunk.out_of_memory)
            chunk.error = "cannot encode a frame";
        chunk.frame = nullptr;  // what drew the frames goes now, not when the chunk is reused
        avcodec_free_context(&c);
        av_frame_free(&f);
        av_packet_free(&p);
        return ok;
    }

    // Writes a chunk's packets at its place in the recording.
    bool write_chunk(const Chunk& chunk, std::string* error)
    {
        if (chunk.out_of_memory) throw std::bad_alloc();
        if (!chunk.error.empty()) {
            *error = chunk.error;
            return false;
        }
        for (AVPacket* kept : chunk.packets) {
            const auto first = static_cast<int64_t>(chunk.first);
            if (av_packet_ref(packet, kept) < 0) throw std::bad_alloc();
            packet->pts += first;
            packet->dts += first;
            if (!write_packet(error)) return false;
        }
        return true;
    }

    bool write_oldest_chunk(std::string* error)
    {
        std::string failure;
        const bool ok =
            chunks->take_oldest([&](const Chunk& chunk) { return write_chunk(chunk, &failure); });
        if (!ok) *error = failure.empty() ? "cannot encode a frame" : failure;
        return ok;
    }

    // Puts the pixels into the frame in the encoder's own layout. Only the rows that differ from
    // what the frame holds are converted: a scroll leaves blank rows blank, a still frame leaves
    // everything.
    bool fill_frame(const uint32_t* pixels, std::string* error)
    {
        const int w = settings.width, h = settings.height;
        const auto row_pixels = static_cast<size_t>(w);
        const size_t row_bytes = row_pixels * sizeof(uint32_t);
        // A palette chosen for this frame may differ from the last: every row again.
        const bool every_row = !filled || (pixels_format == AV_PIX_FMT_PAL8 && !indexer.fixed());
        changed.assign(static_cast<size_t>(h), every_row);
        bool any = every_row;
        if (!every_row) {
            for (int y = 0; y < h; ++y) {
                const size_t at = static_cast<size_t>(y) * row_pixels;
                if (std::memcmp(held.data() + at, pixels + at, row_bytes) != 0) {
                    changed[static_cast<size_t>(y)] = true;
                    any = true;
                }
            }
        }
        if (!any) return true;
        // A frame the encoder still holds is copied first, so the rows left alone stay.
        const int code = av_frame_make_writable(frame);
        if (code < 0) {
            *error = describe(code, "cannot make a frame");
            return false;
        }
        if (pixels_format == AV_PIX_FMT_PAL8) {
            // GIF's encoder takes a transparent entry for the pixels that stay as they were.
            indexer.choose(pixels, static_cast<size_t>(w) * static_cast<size_t>(h),
                           reinterpret_cast<uint32_t*>(frame->data[1]), 0u);
        }
        for (int y = 0; y < h; ++y) {
            if (!changed[static_cast<size_t>(y)]) continue;
            const uint32_t* in = pixels + static_cast<size_t>(y) * row_pixels;
            std::memcpy(held.data() + static_cast<size_t>(y) * row_pixels, in, row_bytes);
            uint8_t* out[3];
            for (size_t plane = 0; plane < 3; ++plane) {
                out[plane] = frame->data[plane] ? frame->data[plane] + static_cast<ptrdiff_t>(y) *
                                                                           frame->linesize[plane]
                                                : nullptr;
            }
            switch (pixels_format) {
            case AV_PIX_FMT_YUV444P: row_to_yuv444(in, w, out[0], out[1], out[2]); break;
            case AV_PIX_FMT_PAL8: indexer.map(in, row_pixels, out[0]); break;
            default: *error = "no such pixel layout"; return false;
            }
        }
        filled = true;
        return true;
    }

    // How many times source frame `index` is shown in the output: once, or for a GIF the
    // fiftieths of a second that begin while it is on screen (none, mostly one).
    int64_t showings(uint64_t index) const
    {
        if (entry->format != Format::GIF) return 1;
        const Rate r = settings.rate;
        // Output frame j shows source frame floor(j * r / 50).
        int64_t count = 0;
        for (int64_t j = next_pts;; ++j) {
            const unsigned __int128 shown =
                static_cast<unsigned __int128>(j) * r.num /
                (static_cast<unsigned __int128>(r.den) * GIF_FRAMES_PER_SECOND);
            if (shown != index) break;
            ++count;
        }
        return count;
    }
};

std::optional<Format> format_of_path(std::string_view path)
{
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    std::string extension(name.substr(dot));
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const FormatEntry& entry : FORMATS) {
        for (const char* known : entry.extensions) {
            if (known && extension == known) return entry.format;
        }
    }
    return std::nullopt;
}

std::vector<std::string> extensions()
{
    std::vector<std::string> all;
    for (const FormatEntry& entry : FORMATS) {
        for (const char* extension : entry.extensions) {
            if (extension) all.emplace_back(extension);
        }
    }
    return all;
}

std::string known_extensions()
{
    const std::vector<std::string> all = extensions();
    std::string text;
    for (size_t i = 0; i < all.size(); ++i) {
        if (i > 0) text += i + 1 == all.size() ? " or " : ", ";
        text += all[i];
    }
    return text;
}

std::string formats_help()
{
    std::string text;
    for (const FormatEntry& entry : FORMATS) {
        const char* separator = "";
        for (const char* extension : entry.extensions) {
            if (!extension) continue;
            text += separator;
            text += extension;
            separator = ", ";
        }
        text += std::string(": ") + entry.help + "\n";
    }
    return text;
}

const char* format_name(Format format) { return entry_of(format).name; }

uint64_t max_frames(Format format, Rate rate)
{
    switch (format) {
    case Format::APNG:
        // Every frame takes two of the 31-bit chunk sequence numbers (its control and data).
        return std::min<uint64_t>(MAX_CODEC_FRAMES, (uint64_t{1} << 31) / 2 - 1);
    case Format::WEBP: {
        // libwebp times the frames in whole milliseconds, in an int.
        const unsigned __int128 last = static_cast<unsigned __int128>(INT_MAX) * rate.num /
                                       (static_cast<unsigned __int128>(rate.den) * 1000);
        return std::min<uint64_t>(MAX_CODEC_FRAMES, static_cast<uint64_t>(last) + 1);
    }
    case Format::GIF: {
        const unsigned __int128 most =
            static_cast<unsigned __int128>(MAX_CODEC_FRAMES) * rate.num /
            (static_cast<unsigned __int128>(rate.den) * GIF_FRAMES_PER_SECOND);
        return static_cast<uint64_t>(std::min<unsigned __int128>(most, UINT64_MAX));
    }
    case Format::WEBM:
    case Format::MP4: break;
    }
    return MAX_CODEC_FRAMES;
}

uint64_t output_frames(Format format, Rate rate, uint64_t source_frames)
{
    if (format != Format::GIF) return source_frames;
    // The fiftieths of a second that begin before the last source frame ends.
    const unsigned __int128 scaled =
        static_cast<unsigned __int128>(source_frames) * rate.den * GIF_FRAMES_PER_SECOND;
    return static_cast<uint64_t>((scaled + static_cast<unsigned __int128>(rate.num) - 1) /
                                 static_cast<unsigned __int128>(rate.num));
}

int available_cores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

Recorder::Recorder(std::unique_ptr<State> state) : state_(std::move(state)) {}
Recorder::~Recorder() = default;

uint64_t Recorder::frames_added() const { return state_->frames_added; }

std::unique_ptr<Recorder> Recorder::open(const std::string& path, const Settings& settings,
                                         std::string* error)
{
    av_log_set_callback(keep_errors);
    auto state = std::make_unique<State>();
    State& s = *state;
    s.entry = &entry_of(settings.format);
    s.settings = settings;
    const FormatEntry& entry = *s.entry;
    if (settings.format == Format::APNG) {
        ApngWriter::Options options;
        options.width = settings.width;
        options.height = settings.height;
        options.rate_num = settings.rate.num;
        options.rate_den = settings.rate.den;
        options.palette = settings.palette;
        options.threads = settings.threads > 0 ? settings.threads : available_cores();
        s.apng = ApngWriter::open(path, options, error);
        if (!s.apng) return nullptr;
        return std::unique_ptr<Recorder>(new Recorder(std::move(state)));
    }
    if (settings.format == Format::WEBP) {
        WebpWriter::Options options;
        options.width = settings.width;
        options.height = settings.height;
        options.rate_num = settings.rate.num;
        options.rate_den = settings.rate.den;
        options.threads = settings.threads > 0 ? settings.threads : available_cores();
        s.webp = WebpWriter::open(path, options, error);
        if (!s.webp) return nullptr;
        return std::unique_ptr<Recorder>(new Recorder(std::move(state)));
    }

    const AVCodec* encoder = avcodec_find_encoder_by_name(entry.encoder);
    if (!encoder) {
        *error = std::string("this FFmpeg has no ") + entry.encoder + " encoder for " + entry.name;
        return nullptr;
    }
    int code = avformat_alloc_output_context2(&s.output, nullptr, entry.muxer, path.c_str());
    if (code < 0 || !s.output) {
        *error = describe(code, "cannot begin the file");
        return nullptr;
    }
    s.stream = avformat_new_stream(s.output, nullptr);
    s.codec = avcodec_alloc_context3(encoder);
    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (!s.stream || !s.codec || !s.frame || !s.packet) {
        *error = "out of memory";
        return nullptr;
    }

    AVCodecContext* c = s.codec;
    s.pixels_format = entry.pixels;
    s.encoder = encoder;
    s.global_header = (s.output->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    // A fast WebM's own encoder only describes the stream: its chunks have encoders of theirs.
    const bool chunked = settings.fast && settings.format == Format::WEBM;
    if (!open_encoder(c, encoder, entry, settings, s.global_header, chunked ? 1 : settings.threads,
                      error)) {
        return nullptr;
    }
    if (chunked) {
        State* raw = &s;
        s.chunks = std::make_unique<OrderedWork<Chunk>>(
            settings.threads > 0 ? settings.threads : available_cores(),
            [raw](Chunk& chunk, int) { return raw->encode_chunk(chunk); });
    }
    code = avcodec_parameters_from_context(s.stream->codecpar, c);
    if (code < 0) {
        *error = describe(code, "cannot describe the stream");
        return nullptr;
    }
    s.stream->time_base = c->time_base;
    s.stream->avg_frame_rate =
        settings.format == Format::GIF ? AVRational{GIF_FRAMES_PER_SECOND, 1} : c->framerate;
    s.stream->r_frame_rate = s.stream->avg_frame_rate;

    s.frame->format = c->pix_fmt;
    s.frame->width = c->width;
    s.frame->height = c->height;
    code = av_frame_get_buffer(s.frame, 0);
    if (code < 0) {
        *error = describe(code, "cannot make a frame");
        return nullptr;
    }
    s.held.resize(static_cast<size_t>(c->width) * static_cast<size_t>(c->height));
    if (s.pixels_format == AV_PIX_FMT_PAL8) s.indexer.set_fixed(settings.palette);

    code = avio_open(&s.output->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (code < 0) {
        *error = describe(code, "cannot open it");
        return nullptr;
    }
    s.file_open = true;
    AVDictionary* muxer_options = nullptr;
    if (*entry.muxer_options) {
        av_dict_parse_string(&muxer_options, entry.muxer_options, "=", ":", 0);
    }
    code = avformat_write_header(s.output, &muxer_options);
    av_dict_free(&muxer_options);
    if (code < 0) {
        *error = describe(code, "cannot write the file's header");
        return nullptr;
    }
    return std::unique_ptr<Recorder>(new Recorder(std::move(state)));
}

bool Recorder::add_frame(const uint32_t* pixels, std::string* error)
{
    State& s = *state_;
    if (s.apng) {
        ++s.frames_added;
        return s.apng->add_frame(pixels, error);
    }
    if (s.webp) {
        ++s.frames_added;
        return s.webp->add_frame(pixels, error);
    }
    const int64_t showings = s.showings(s.frames_added);
    ++s.frames_added;
    if (showings == 0) return true;
    if (!s.fill_frame(pixels, error)) return false;
    for (int64_t i = 0; i < showings; ++i) {
        if (i > 0 && av_frame_make_writable(s.frame) < 0) {
            *error = "cannot make a frame";
            return false;
        }
        if (!s.encode(error)) return false;
    }
    return true;
}

uint64_t Recorder::chunk_frames() const
{
    const State& s = *state_;
    if (!s.chunks) return 0;
    return static_cast<uint64_t>(FAST_CHUNK_SECONDS * s.settings.rate.num / s.settings.rate.den);
}

bool Recorder::add_chunk(uint64_t count, DrawFrame frame, std::string* error)
{
    State& s = *state_;
    if (!s.chunks) {
        *error = "this recording takes its frames one at a time";
        return false;
    }
    std::unique_ptr<Chunk> chunk = s.chunks->fresh();
    chunk->first = s.frames_added;
    chunk->count = count;
    chunk->frame = std::move(frame);
    s.frames_added += count;
    s.next_pts = static_cast<int64_t>(s.frames_added);
    if (!s.chunks->give(std::move(chunk))) return s.write_oldest_chunk(error);
    while (s.chunks->in_flight() >= s.chunks->enough()) {
        if (!s.write_oldest_chunk(error)) return false;
    }
    return true;
}

bool Recorder::finish(std::string* error)
{
    State& s = *state_;
    if (s.finished) return true;
    s.finished = true;
    while (s.chunks && s.chunks->in_flight() > 0) {
        if (!s.write_oldest_chunk(error)) return false;
    }
    if (s.apng) return s.apng->finish(error);
    if (s.webp) return s.webp->finish(error);
    int code = avcodec_send_frame(s.codec, nullptr);
    if (code < 0) {
        throw_if_out_of_memory(code, s.entry->format);
        *error = describe(code, "cannot finish encoding");
        return false;
    }
    if (!s.drain(error)) return false;
    code = av_write_trailer(s.output);
    if (code < 0) {
        *error = describe(code, "cannot write the file's end");
        return false;
    }
    code = avio_closep(&s.output->pb);
    s.file_open = false;
    if (code < 0) {
        *error = describe(code, "cannot write");
        return false;
    }
    return true;
}

}  // namespace rowscan::record
