// SPDX-License-Identifier: MIT
#include "host/record/webp_writer.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "host/record/ordered_work.h"

namespace rowscan::record {

namespace {

// A band on its way: its pixels, then its lossless bitstream.
struct Band {
    int first_row = 0, rows = 0;
    std::vector<uint32_t> pixels;
    WebPMemoryWriter encoded{};
    bool has_encoded = false;

    Band() { WebPMemoryWriterInit(&encoded); }
    ~Band() { WebPMemoryWriterClear(&encoded); }
    Band(const Band&) = delete;
    Band& operator=(const Band&) = delete;
};

}  // namespace

struct WebpWriter::State {
    Options options;
    std::string path;
    WebPConfig config{};
    WebPMux* mux = nullptr;
    std::vector<uint32_t> previous;
    uint64_t frames = 0;         // source frames added
    std::deque<int64_t> starts;  // the start in milliseconds of each band in flight
    std::string work_error;      // from a worker, said by the main thread
    std::unique_ptr<OrderedWork<Band>> work;
    bool finished = false;

    ~State()
    {
        work.reset();
        WebPMuxDelete(mux);
    }

    // Source frame k's start, rounded down to the millisecond as WebP keeps it.
    int64_t start_ms(uint64_t k) const
    {
        return static_cast<int64_t>(static_cast<unsigned __int128>(k) * 1000 *
                                    static_cast<uint64_t>(options.rate_den) /
                                    static_cast<uint64_t>(options.rate_num));
    }

    bool encode(Band& band) const
    {
        WebPPicture picture;
        if (!WebPPictureInit(&picture)) return false;
        picture.use_argb = 1;
        picture.width = options.width;
        picture.height = band.rows;
        if (!WebPPictureAlloc(&picture)) return false;
        const auto w = static_cast<size_t>(options.width);
        for (size_t y = 0; y < static_cast<size_t>(band.rows); ++y) {
            const uint32_t* in = band.pixels.data() + y * w;
            uint32_t* out = picture.argb + y * static_cast<size_t>(picture.argb_stride);
            for (size_t x = 0; x < w; ++x) out[x] = 0xFF000000u | in[x];
        }
        WebPMemoryWriterClear(&band.encoded);
        WebPMemoryWriterInit(&band.encoded);
        picture.writer = WebPMemoryWrite;
        picture.custom_ptr = &band.encoded;
        const bool encoded = WebPEncode(&config, &picture) != 0;
        WebPPictureFree(&picture);
        return encoded;
    }

    // Muxes the oldest band in flight, lasting until the next one starts (or end_ms).
    bool mux_oldest(int64_t end_ms, std::string* error)
    {
        const int64_t start = starts.front();
        starts.pop_front();
        const int64_t end = starts.empty() ? end_ms : starts.front();
        const bool ok = work->take_oldest([&](const Band& band) {
            WebPMuxFrameInfo frame{};
            frame.bitstream.bytes = band.encoded.mem;
            frame.bitstream.size = band.encoded.size;
            frame.x_offset = 0;
            frame.y_offset = band.first_row;
            frame.duration = static_cast<int>(end - start);
            frame.id = WEBP_CHUNK_ANMF;
            frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
            frame.blend_method = WEBP_MUX_NO_BLEND;
            if (WebPMuxPushFrame(mux, &frame, 1) == WEBP_MUX_OK) return true;
            *error = "cannot add a frame to the animation";
            return false;
        });
        if (!ok && error->empty()) *error = "cannot encode a frame";
        return ok;
    }
};

WebpWriter::WebpWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
WebpWriter::~WebpWriter() = default;

std::unique_ptr<WebpWriter> WebpWriter::open(const std::string& path, const Options& options,
                                             std::string* error)
{
    if (options.width <= 0 || options.height <= 0) {
        *error = "empty picture";
        return nullptr;
    }
    auto state = std::make_unique<State>();
    State& s = *state;
    s.options = options;
    s.path = path;
    // Lossless at its least effort, as the animation encoder was asked before.
    if (!WebPConfigInit(&s.config)) {
        *error = "this libwebp does not match its headers";
        return nullptr;
    }
    s.config.lossless = 1;
    s.config.method = 0;
    s.config.quality = 0;
    s.config.exact = 1;
    if (!WebPValidateConfig(&s.config)) {
        *error = "libwebp refuses its settings";
        return nullptr;
    }
    s.mux = WebPMuxNew();
    if (!s.mux || WebPMuxSetCanvasSize(s.mux, options.width, options.height) != WEBP_MUX_OK) {
        *error = "cannot begin the animation";
        return nullptr;
    }
    WebPMuxAnimParams animation{};
    animation.bgcolor = 0xFFFFFFFFu;
    animation.loop_count = 0;  // for ever
    if (WebPMuxSetAnimationParams(s.mux, &animation) != WEBP_MUX_OK) {
        *error = "cannot begin the animation";
        return nullptr;
    }
    s.previous.assign(static_cast<size_t>(options.width) * static_cast<size_t>(options.height), 0);
    State* raw = &s;
    s.work = std::make_unique<OrderedWork<Band>>(
        std::max(1, options.threads), [raw](Band& band, int) { return raw->encode(band); });
    // Whether the file can be made is known now, not after the whole run.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        *error = std::string("cannot open it: ") + std::strerror(errno);
        return nullptr;
    }
    std::fclose(file);
    return std::unique_ptr<WebpWriter>(new WebpWriter(std::move(state)));
}

bool WebpWriter::add_frame(const uint32_t* pixels, std::string* error)
{
    State& s = *state_;
    const auto w = static_cast<size_t>(s.options.width);
    const int h = s.options.height;
    const uint64_t k = s.frames++;
    int first = 0, last = h - 1;
    if (k > 0) {
        const auto same = [&](int y) {
            const size_t at = static_cast<size_t>(y) * w;
            return std::memcmp(pixels + at, s.previous.data() + at, w * 4) == 0;
        };
        while (first < h && same(first)) ++first;
        if (first == h) return true;  // the frame before lasts on
        while (last > first && same(last)) --last;
        first -= first % 2;  // frames stand at even offsets
    }
    const size_t from = static_cast<size_t>(first) * w;
    const size_t count = static_cast<size_t>(last - first + 1) * w;
    std::memcpy(s.previous.data() + from, pixels + from, count * 4);

    std::unique_ptr<Band> band = s.work->fresh();
    band->first_row = first;
    band->rows = last - first + 1;
    band->pixels.assign(pixels + from, pixels + from + count);
    s.starts.push_back(s.start_ms(k));
    if (!s.work->give(std::move(band))) {
        *error = "cannot encode a frame";
        return false;
    }
    // The oldest is muxed once the band after it is known, and so its length.
    while (s.work->in_flight() > s.work->enough()) {
        if (!s.mux_oldest(0, error)) return false;
    }
    return true;
}

bool WebpWriter::finish(std::string* error)
{
    State& s = *state_;
    if (s.finished) return true;
    s.finished = true;
    const int64_t end = s.start_ms(s.frames);
    while (s.work->in_flight() > 0) {
        if (!s.mux_oldest(end, error)) return false;
    }
    WebPData assembled;
    WebPDataInit(&assembled);
    if (WebPMuxAssemble(s.mux, &assembled) != WEBP_MUX_OK) {
        *error = "cannot assemble the animation";
        return false;
    }
    std::FILE* file = std::fopen(s.path.c_str(), "wb");
    bool written = file && std::fwrite(assembled.bytes, 1, assembled.size, file) == assembled.size;
    const int code = errno;
    if (file) written = std::fclose(file) == 0 && written;
    WebPDataClear(&assembled);
    if (!written) *error = std::string("cannot write: ") + std::strerror(code);
    return written;
}

}  // namespace rowscan::record
