// SPDX-License-Identifier: MIT
#include "png_writer.h"

#include <png.h>

#include <vector>

namespace rowscan {

namespace {

// Unpacks to bytes by value, so the file does not depend on the host's byte order.
std::vector<png_byte> rgb_bytes(const uint32_t* pixels, int width, int height)
{
    // Widened before multiplying, so the byte count is not computed in int, where a large picture
    // could overflow.
    std::vector<png_byte> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
        // The narrowing cast keeps the low 8 bits, so 0x00123456 becomes 12, 34, 56 and the top
        // byte is dropped.
        rgb[3 * i + 0] = static_cast<png_byte>(pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<png_byte>(pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<png_byte>(pixels[i]);
    }
    return rgb;
}

// Value-initialised because libpng's simplified API wants the struct zeroed, its opaque pointer
// null, before version is set.
png_image rgb_image(int width, int height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    return image;
}

}  // namespace

bool write_png(const char* path, const uint32_t* pixels, int width, int height, std::string* error)
{
    // Checked before the sizes are cast to unsigned, where -1 would turn into a huge dimension.
    if (width <= 0 || height <= 0) {
        if (error) *error = "empty picture";
        return false;
    }
    const std::vector<png_byte> rgb = rgb_bytes(pixels, width, height);
    png_image image = rgb_image(width, height);
    // The zero stride tells libpng the rows are tightly packed, as rgb_bytes lays them out; there
    // is no colour map, hence the null.
    if (!png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr)) {
        if (error) *error = std::string(path) + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

std::optional<std::string> encode_png(const uint32_t* pixels, int width, int height,
                                      std::string* error)
{
    if (width <= 0 || height <= 0) {
        if (error) *error = "empty picture";
        return std::nullopt;
    }
    const std::vector<png_byte> rgb = rgb_bytes(pixels, width, height);
    png_image image = rgb_image(width, height);
    // Asked first with no memory, libpng says how much the file takes.
    png_alloc_size_t size = 0;
    if (png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
        std::string png(size, '\0');
        // size goes in as the room available and comes back as the bytes written, which the resize
        // then matches.
        if (png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr)) {
            png.resize(size);
            return png;
        }
    }
    // Reached when either the sizing call or the real write fails; image.message holds libpng's
    // reason.
    if (error) *error = image.message;
    png_image_free(&image);
    return std::nullopt;
}

}  // namespace rowscan
