// SPDX-License-Identifier: MIT
#include "host/record/apng_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/record/ordered_work.h"

extern "C" {
#include <libavutil/rational.h>
}

namespace rowscan::record {

namespace {

// libdeflate's fastest level: a scroll's frame is new rows almost everywhere, and the next
// levels take half as long again for a few percent fewer bytes.
constexpr int DEFLATE_LEVEL = 3;
constexpr uint8_t COLOUR_RGB = 2, COLOUR_INDEXED = 3;
constexpr uint8_t FILTER_NONE = 0, FILTER_SUB = 1;
constexpr uint8_t DISPOSE_NONE = 0, BLEND_SOURCE = 0;

void put_u32(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

void put_u16(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value >> 8);
    out[1] = static_cast<uint8_t>(value);
}

// A frame on its way: the band of rows it replaces, filtered and packed, then deflated.
struct Job {
    uint32_t first_row = 0, rows = 0;
    std::vector<uint8_t> raw;
    std::vector<uint8_t> deflated;
    size_t deflated_size = 0;
};

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorFree>;

// False if the compressor could not take it (it always can, given its own bound).
bool deflate(libdeflate_compressor* compressor, Job& job)
{
    job.deflated.resize(libdeflate_zlib_compress_bound(compressor, job.raw.size()));
    job.deflated_size = libdeflate_zlib_compress(compressor, job.raw.data(), job.raw.size(),
                                                 job.deflated.data(), job.deflated.size());
    return job.deflated_size != 0;
}

// Colours to palette indices by a perfect hash: the multiplier is chosen so that no two of the
// palette's colours share a slot, so a look-up is one multiply and one load, with no branch
// that a glyph's alternating colours would mispredict.
class ColourIndex {
public:
    explicit ColourIndex(const std::vector<uint32_t>& palette)
    {
        for (int bits = 10; bits <= 20; bits += 2) {
            for (uint32_t attempt = 0; attempt < 64; ++attempt) {
                if (try_hash(palette, bits, 0x9E3779B1u + 2 * attempt * 0x85EBCA6Bu)) return;
            }
        }
        // 256 colours all but always find one in 2^20 slots; the colour itself always does.
        try_hash(palette, 24, 1u << 8);
    }
    // The look-up by value, for a loop that writes bytes: its fields stay in registers.
    struct Lookup {
        const uint32_t* keys;
        const uint8_t* indices;
        uint32_t multiplier;
        int shift;
        // The index of colour (0x00RRGGBB), or -1.
        int operator()(uint32_t colour) const
        {
            const size_t slot = (colour * multiplier) >> shift;
            return keys[slot] == colour ? indices[slot] : -1;
        }
    };
    Lookup lookup() const { return {keys_.data(), indices_.data(), multiplier_, shift_}; }

private:
    bool try_hash(const std::vector<uint32_t>& palette, int bits, uint32_t multiplier)
    {
        const int shift = 32 - bits;
        std::vector<uint32_t> keys(size_t{1} << bits, EMPTY);
        std::vector<uint8_t> indices(keys.size(), 0);
        for (size_t i = 0; i < palette.size(); ++i) {
            const size_t slot = (palette[i] * multiplier) >> shift;
            if (keys[slot] == palette[i]) continue;  // a colour given twice keeps its first index
            if (keys[slot] != EMPTY) return false;
            keys[slot] = palette[i];
            indices[slot] = static_cast<uint8_t>(i);
        }
        keys_ = std::move(keys);
        indices_ = std::move(indices);
        multiplier_ = multiplier;
        shift_ = shift;
        return true;
    }

    static constexpr uint32_t EMPTY = 0xFFFFFFFFu;  // no 0x00RRGGBB colour
    std::vector<uint32_t> keys_ = std::vector<uint32_t>(1, EMPTY);
    std::vector<uint8_t> indices_ = std::vector<uint8_t>(1, 0);
    uint32_t multiplier_ = 0;
    int shift_ = 31;
};

}  // namespace

struct ApngWriter::State {
    Options options;
    int bits = 8;
    uint8_t colour_type = COLOUR_RGB;
    size_t row_bytes = 0;  // a packed row, without its filter byte
    ColourIndex colours{{}};
    uint32_t delay_num = 1, delay_den = 1;

    std::FILE* file = nullptr;
    long control_at = 0;  // where acTL is, to write the frame count in at the end
    bool write_failed = false;
    int write_errno = 0;
    uint32_t sequence = 0;
    uint32_t frames = 0;
    std::vector<uint32_t> previous;
    bool finished = false;

    // A compressor for each thread, the frames deflated on them and written in order.
    std::vector<Compressor> compressors;
    std::unique_ptr<OrderedWork<Job>> work;

    ~State()
    {
        work.reset();
        if (file) std::fclose(file);
    }

    void write(const void* data, size_t size)
    {
        if (write_failed) return;
        if (std::fwrite(data, 1, size, file) != size) {
            write_failed = true;
            write_errno = errno;
        }
    }

    // A chunk whose data is head (head_size bytes, at most 32) then body.
    void chunk(const char* type, const uint8_t* head, size_t head_size, const uint8_t* body,
               size_t body_size)
    {
        uint8_t start[8 + 32];
        put_u32(start, static_cast<uint32_t>(head_size + body_size));
        std::memcpy(start + 4, type, 4);
        if (head_size) std::memcpy(start + 8, head, head_size);
        uint32_t crc = libdeflate_crc32(0, start + 4, 4 + head_size);
        if (body_size) crc = libdeflate_crc32(crc, body, body_size);
        uint8_t end[4];
        put_u32(end, crc);
        write(start, 8 + head_size);
        if (body_size) write(body, body_size);
        write(end, 4);
    }

    void control_chunk(uint32_t frame_count)
    {
        uint8_t data[8];
        put_u32(data, frame_count);
        put_u32(data + 4, 0);  // plays: for ever
        chunk("acTL", data, sizeof data, nullptr, 0);
    }

    void write_job(const Job& job)
    {
        uint8_t control[26];
        put_u32(control, sequence++);
        put_u32(control + 4, static_cast<uint32_t>(options.width));
        put_u32(control + 8, job.rows);
        put_u32(control + 12, 0);
        put_u32(control + 16, job.first_row);
        put_u16(control + 20, delay_num);
        put_u16(control + 22, delay_den);
        control[24] = DISPOSE_NONE;
        control[25] = BLEND_SOURCE;
        chunk("fcTL", control, sizeof control, nullptr, 0);
        if (frames++ == 0) {
            chunk("IDAT", nullptr, 0, job.deflated.data(), job.deflated_size);
            return;
        }
        uint8_t number[4];
        put_u32(number, sequence++);
        chunk("fdAT", number, sizeof number, job.deflated.data(), job.deflated_size);
    }

    // Filters and packs rows [first, first + count) of pixels into job.raw; false if a pixel is
    // not in the palette.
    bool pack(const uint32_t* pixels, uint32_t first, uint32_t count, Job& job) const
    {
        const auto w = static_cast<size_t>(options.width);
        job.raw.resize((row_bytes + 1) * count);
        uint8_t* out = job.raw.data();
        for (size_t y = first; y < first + static_cast<size_t>(count); ++y) {
            const uint32_t* in = pixels + y * w;
            if (colour_type == COLOUR_RGB) {
                // Sub: a run of one colour becomes zeros.
                *out++ = FILTER_SUB;
                uint32_t left = 0;
                for (size_t x = 0; x < w; ++x) {
                    const uint32_t p = in[x];
                    *out++ = static_cast<uint8_t>((p >> 16) - (left >> 16));
                    *out++ = static_cast<uint8_t>((p >> 8) - (left >> 8));
                    *out++ = static_cast<uint8_t>(p - left);
                    left = p;
                }
                continue;
            }
            *out++ = FILTER_NONE;
            const ColourIndex::Lookup find = colours.lookup();
            const auto index_of = [find](uint32_t p) { return find(p & 0xFFFFFFu); };
            bool known = true;
            if (bits == 8) {
                for (size_t x = 0; x < w; ++x) {
                    const int i = index_of(in[x]);
                    known &= i >= 0;
                    out[x] = static_cast<uint8_t>(i);
                }
            } else {
                for (size_t x = 0; x + 1 < w; x += 2) {
                    const int high = index_of(in[x]), low = index_of(in[x + 1]);
                    known &= (high | low) >= 0;
                    out[x / 2] = static_cast<uint8_t>(high << 4 | low);
                }
                if (w % 2) {
                    const int high = index_of(in[w - 1]);
                    known &= high >= 0;
                    out[w / 2] = static_cast<uint8_t>(high << 4);
                }
            }
            if (!known) return false;
            out += row_bytes;
        }
        return true;
    }

    // Writes the oldest frame in flight once it is deflated.
    bool write_oldest(std::string* error)
    {
        if (!work->take_oldest([&](const Job& job) {
                write_job(job);
                return true;
            })) {
            *error = "cannot compress a frame";
            return false;
        }
        return written(error);
    }

    bool written(std::string* error) const
    {
        if (!write_failed) return true;
        *error = std::string("cannot write: ") + std::strerror(write_errno);
        return false;
    }
};

ApngWriter::ApngWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
ApngWriter::~ApngWriter() = default;

std::unique_ptr<ApngWriter> ApngWriter::open(const std::string& path, const Options& options,
                                             std::string* error)
{
    auto state = std::make_unique<State>();
    State& s = *state;
    s.options = options;
    const auto w = static_cast<size_t>(options.width);
    if (options.width <= 0 || options.height <= 0) {
        *error = "empty picture";
        return nullptr;
    }
    if (!options.palette.empty() && options.palette.size() <= 256) {
        s.colour_type = COLOUR_INDEXED;
        s.bits = options.palette.size() <= 16 ? 4 : 8;
        s.row_bytes = s.bits == 4 ? (w + 1) / 2 : w;
        s.colours = ColourIndex(options.palette);
    } else {
        s.row_bytes = 3 * w;
    }
    // The delay in 16-bit numbers, as near the frame's time as they get.
    int num = 0, den = 0;
    av_reduce(&num, &den, options.rate_den, options.rate_num, UINT16_MAX);
    s.delay_num = static_cast<uint32_t>(num);
    s.delay_den = static_cast<uint32_t>(den);

    const int threads = std::max(1, options.threads);
    for (int i = 0; i < threads; ++i) {
        s.compressors.emplace_back(libdeflate_alloc_compressor(DEFLATE_LEVEL));
        if (!s.compressors.back()) {
            *error = "out of memory";
            return nullptr;
        }
    }
    State* raw = &s;
    s.work = std::make_unique<OrderedWork<Job>>(threads, [raw](Job& job, int worker) {
        return deflate(raw->compressors[static_cast<size_t>(worker)].get(), job);
    });

    s.file = std::fopen(path.c_str(), "wb");
    if (!s.file) {
        *error = std::string("cannot open it: ") + std::strerror(errno);
        return nullptr;
    }
    static constexpr size_t BUFFER = size_t{1} << 20;
    std::setvbuf(s.file, nullptr, _IOFBF, BUFFER);
    s.write("\x89PNG\r\n\x1a\n", 8);
    uint8_t header[13];
    put_u32(header, static_cast<uint32_t>(options.width));
    put_u32(header + 4, static_cast<uint32_t>(options.height));
    header[8] = static_cast<uint8_t>(s.bits);
    header[9] = s.colour_type;
    header[10] = header[11] = header[12] = 0;  // deflate, the standard filters, not interlaced
    s.chunk("IHDR", header, sizeof header, nullptr, 0);
    s.control_at = std::ftell(s.file);
    s.control_chunk(0);  // the frame count, written again at the end
    if (s.colour_type == COLOUR_INDEXED) {
        std::vector<uint8_t> entries;
        for (const uint32_t colour : options.palette) {
            entries.push_back(static_cast<uint8_t>(colour >> 16));
            entries.push_back(static_cast<uint8_t>(colour >> 8));
            entries.push_back(static_cast<uint8_t>(colour));
        }
        s.chunk("PLTE", nullptr, 0, entries.data(), entries.size());
    }
    if (!s.written(error)) return nullptr;
    s.previous.assign(w * static_cast<size_t>(options.height), 0);
    return std::unique_ptr<ApngWriter>(new ApngWriter(std::move(state)));
}

bool ApngWriter::add_frame(const uint32_t* pixels, std::string* error)
{
    State& s = *state_;
    const auto w = static_cast<size_t>(s.options.width);
    const auto h = static_cast<uint32_t>(s.options.height);
    // The band from the first row that changed to the last; the whole of the first frame. A
    // frame like the last still needs one of its own: a row of it.
    uint32_t first = 0, last = h - 1;
    if (s.frames + s.work->in_flight() > 0) {
        const auto same = [&](uint32_t y) {
            return std::memcmp(pixels + y * w, s.previous.data() + y * w, w * 4) == 0;
        };
        while (first < h && same(first)) ++first;
        if (first == h) {
            first = last = 0;
        } else {
            while (last > first && same(last)) --last;
        }
    }
    const uint32_t rows = last - first + 1;
    std::memcpy(s.previous.data() + first * w, pixels + first * w, rows * w * 4);

    std::unique_ptr<Job> job = s.work->fresh();
    job->first_row = first;
    job->rows = rows;
    if (!s.pack(pixels, first, rows, *job)) {
        *error = "a frame has a colour that is not in its palette";
        return false;
    }
    if (!s.work->give(std::move(job))) {
        *error = "cannot compress a frame";
        return false;
    }
    while (s.work->in_flight() >= s.work->enough()) {
        if (!s.write_oldest(error)) return false;
    }
    return true;
}

bool ApngWriter::finish(std::string* error)
{
    State& s = *state_;
    if (s.finished) return true;
    s.finished = true;
    while (s.work->in_flight() > 0) {
        if (!s.write_oldest(error)) return false;
    }
    s.work.reset();
    s.chunk("IEND", nullptr, 0, nullptr, 0);
    if (!s.written(error)) return false;
    if (std::fseek(s.file, s.control_at, SEEK_SET) != 0) {
        *error = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    s.control_chunk(s.frames);
    if (!s.written(error)) return false;
    std::FILE* file = s.file;
    s.file = nullptr;
    if (std::fclose(file) != 0) {
        *error = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace rowscan::record
