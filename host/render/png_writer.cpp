// SPDX-License-Identifier: MIT
#include "png_writer.h"

#include <libdeflate.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace rowscan {

namespace {

// libdeflate's level 7 for most pictures, a screen or a page of art, whose time is mostly the
// program's start; 6 from a megabyte of rows, where 7 would take 20% longer for 4% fewer bytes
// (the whole built-in sheet, 720x3056: 33.5 KB at 6, 32.3 KB at 7; 8 and 9 take 1.4x and 1.8x
// as long again). bench/shot.sh measures it beside ansilove.
constexpr int DEFLATE_LEVEL = 7, LARGE_DEFLATE_LEVEL = 6;
constexpr size_t LARGE_ROWS = size_t{1} << 20;
constexpr size_t MOST_COLOURS = 256;

// Bytes left uninitialised until written: a whole sheet's rows are megabytes, and zeroing them
// first is a pass of their own.
struct Bytes {
    explicit Bytes(size_t n = 0) : data(n ? new uint8_t[n] : nullptr), size(n) {}
    std::unique_ptr<uint8_t[]> data;
    size_t size;
};

void put_u32(std::string& out, uint32_t value)
{
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    out.append(bytes, 4);
}

void put_chunk(std::string& out, const char* type, const void* data, size_t size)
{
    put_u32(out, static_cast<uint32_t>(size));
    const size_t at = out.size();
    out.append(type, 4);
    out.append(static_cast<const char*>(data), size);
    put_u32(out, libdeflate_crc32(0, out.data() + at, size + 4));
}

// The picture's colours in the order they first come, up to MOST_COLOURS, and their indices.
class Palette {
public:
    // False once there are more colours than a palette holds.
    bool add(const uint32_t* pixels, size_t count)
    {
        uint32_t last = ~0u;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t colour = pixels[i] & 0xFFFFFFu;
            if (colour == last) continue;
            last = colour;
            if (find_or_add(colour) < 0) return false;
        }
        return true;
    }
    const std::vector<uint32_t>& colours() const { return colours_; }

    // The rows as PNG takes them before deflating: a filter byte (0, none: an indexed screen
    // gains nothing from the others) and the row's indices, two to a byte at 4 bits.
    Bytes rows(const uint32_t* pixels, int width, int height, int bits)
    {
        const size_t w = static_cast<size_t>(width);
        const size_t row_bytes = bits == 4 ? (w + 1) / 2 : w;
        Bytes rows((row_bytes + 1) * static_cast<size_t>(height));
        uint8_t* out = rows.data.get();
        uint32_t last = ~0u;
        uint8_t index = 0;
        const auto index_of = [&](uint32_t pixel) {
            const uint32_t colour = pixel & 0xFFFFFFu;
            if (colour != last) {
                last = colour;
                index = static_cast<uint8_t>(find_or_add(colour));
            }
            return index;
        };
        for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
            const uint32_t* in = pixels + y * w;
            *out++ = 0;
            if (bits == 8) {
                for (size_t x = 0; x < w; ++x) out[x] = index_of(in[x]);
            } else {
                for (size_t x = 0; x + 1 < w; x += 2) {
                    const uint8_t high = index_of(in[x]);
                    out[x / 2] = static_cast<uint8_t>(high << 4 | index_of(in[x + 1]));
                }
                if (w % 2) out[w / 2] = static_cast<uint8_t>(index_of(in[w - 1]) << 4);
            }
            out += row_bytes;
        }
        return rows;
    }

private:
    // An open-addressed table of 1,024 slots for at most 256 colours: a probe or two.
    int find_or_add(uint32_t colour)
    {
        size_t slot = (colour * 0x9E3779B1u) >> 22;
        for (;; slot = (slot + 1) & (SLOTS - 1)) {
            if (keys_[slot] == colour) return indices_[slot];
            if (keys_[slot] == EMPTY) break;
        }
        if (colours_.size() == MOST_COLOURS) return -1;
        keys_[slot] = colour;
        indices_[slot] = static_cast<uint8_t>(colours_.size());
        colours_.push_back(colour);
        return indices_[slot];
    }

    static constexpr size_t SLOTS = 1024;
    static constexpr uint32_t EMPTY = 0xFFFFFFFFu;  // no 0x00RRGGBB colour
    std::vector<uint32_t> keys_ = std::vector<uint32_t>(SLOTS, EMPTY);
    std::vector<uint8_t> indices_ = std::vector<uint8_t>(SLOTS, 0);
    std::vector<uint32_t> colours_;
};

// Too many colours for a palette: RGB, each row filtered by its left neighbour (Sub), which
// turns a run of one colour into zeros.
Bytes rgb_rows(const uint32_t* pixels, int width, int height)
{
    const size_t w = static_cast<size_t>(width);
    Bytes rows((3 * w + 1) * static_cast<size_t>(height));
    uint8_t* out = rows.data.get();
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        const uint32_t* in = pixels + y * w;
        *out++ = 1;
        uint32_t left = 0;
        for (size_t x = 0; x < w; ++x) {
            const uint32_t p = in[x];
            *out++ = static_cast<uint8_t>((p >> 16) - (left >> 16));
            *out++ = static_cast<uint8_t>((p >> 8) - (left >> 8));
            *out++ = static_cast<uint8_t>(p - left);
            left = p;
        }
    }
    return rows;
}

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

}  // namespace

std::optional<std::string> encode_png(const uint32_t* pixels, int width, int height,
                                      std::string* error)
{
    if (width <= 0 || height <= 0) {
        if (error) *error = "empty picture";
        return std::nullopt;
    }
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    Palette palette;
    Bytes rows;
    int bits = 8, colour_type = 3;  // indexed
    if (palette.add(pixels, count)) {
        bits = palette.colours().size() <= 16 ? 4 : 8;
        rows = palette.rows(pixels, width, height, bits);
    } else {
        colour_type = 2;  // truecolour
        rows = rgb_rows(pixels, width, height);
    }

    const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
        libdeflate_alloc_compressor(rows.size >= LARGE_ROWS ? LARGE_DEFLATE_LEVEL : DEFLATE_LEVEL));
    if (!compressor) {
        if (error) *error = "out of memory";
        return std::nullopt;
    }
    const Bytes deflated(libdeflate_zlib_compress_bound(compressor.get(), rows.size));
    const size_t deflated_size = libdeflate_zlib_compress(
        compressor.get(), rows.data.get(), rows.size, deflated.data.get(), deflated.size);
    if (deflated_size == 0) {
        if (error) *error = "cannot compress the picture";
        return std::nullopt;
    }
    rows = Bytes();

    std::string png("\x89PNG\r\n\x1a\n", 8);
    png.reserve(png.size() + 64 + 3 * MOST_COLOURS + deflated_size);
    std::string header;
    put_u32(header, static_cast<uint32_t>(width));
    put_u32(header, static_cast<uint32_t>(height));
    header += static_cast<char>(bits);
    header += static_cast<char>(colour_type);
    header.append(3, '\0');  // deflate, the standard filters, not interlaced
    put_chunk(png, "IHDR", header.data(), header.size());
    if (colour_type == 3) {
        std::string entries;
        for (const uint32_t colour : palette.colours()) {
            entries += static_cast<char>(colour >> 16);
            entries += static_cast<char>(colour >> 8);
            entries += static_cast<char>(colour);
        }
        put_chunk(png, "PLTE", entries.data(), entries.size());
    }
    put_chunk(png, "IDAT", deflated.data.get(), deflated_size);
    put_chunk(png, "IEND", "", 0);
    return png;
}

bool write_png(const char* path, const uint32_t* pixels, int width, int height, std::string* error)
{
    const std::optional<std::string> png = encode_png(pixels, width, height, error);
    if (!png) return false;
    std::FILE* file = std::fopen(path, "wb");
    bool written = file && std::fwrite(png->data(), 1, png->size(), file) == png->size();
    if (file) written = std::fclose(file) == 0 && written;
    if (!written && error) *error = std::string(path) + ": " + std::strerror(errno);
    return written;
}

}  // namespace rowscan
