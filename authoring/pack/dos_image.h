// SPDX-License-Identifier: MIT
// The prebuilt DOS program that rowscan-pack puts a sheet into, as the build writes it
// (machine/dos/make_dos_image.cmake): a short text header that says where the program's sheet
// buffer and its two variables are, then ROWSCAN.COM itself. com.ld puts the sheet buffer last
// and the build compiles the sheet apart from the code, so everything before the buffer is the
// same for every sheet: a program for another sheet is that part, TEXT_SIZE set to the new
// buffer's length, and the new buffer. The plain program's image also names TEXT_ATTRIBUTE, the
// byte the program shows a plain sheet in, so that another can be written there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "authoring/sheet_look.h"

namespace authoring::pack {

class DosImage {
public:
    // Loads and checks an image; on failure says why in *error.
    static std::optional<DosImage> load(const std::string& path, std::string* error);
    // The same from the image file's bytes.
    static std::optional<DosImage> parse(const std::string& bytes, std::string* error);

    // The most sheet bytes a program made from this image holds: its code, its 256-byte PSP, its
    // stack and the sheet buffer share the program's one 64 KiB segment.
    std::size_t largest_sheet_bytes() const;
    // Why the rows past that are not in the program, for the reader's "shows rows 1-N of M: ...".
    static std::string no_room_for_more(const std::string& program_name);
    // The program showing `sheet`: byte for byte what the build links for that sheet. With an
    // attribute, the plain sheet is shown in it: what a build with -DROWSCAN_SHEET_ATTRIBUTE= of
    // it links (only for an image that names the attribute's place: attribute_places()).
    std::string program_with(const std::vector<std::uint8_t>& sheet,
                             std::optional<std::uint8_t> attribute = std::nullopt) const;
    // Whether the image names where its program holds the plain sheet's attribute (an image from
    // before --attribute does not), and the attribute the program holds there.
    bool attribute_places() const { return text_attribute_at_.has_value(); }
    std::uint8_t attribute() const;

    // The colour program's image: its sheet buffer is followed by an attribute plane as long,
    // and the header names ATTRIBUTES and ICE_COLOURS too.
    bool colour() const { return attributes_at_ != 0; }
    // The most whole rows of a colour sheet its program holds: both planes share the segment,
    // with the font of its look (font_bytes) if it has one.
    std::size_t largest_colour_rows(std::size_t font_bytes = 0) const;
    // The colour program showing a colour sheet: its sheet buffer (sheet, NUL, spaces), the
    // attribute plane as long, and the look it loads before its first copy (the font behind the
    // planes). Byte for byte what the build links for that sheet.
    std::string program_with_planes(const std::vector<std::uint8_t>& buffer,
                                    const std::vector<std::uint8_t>& attributes, bool ice,
                                    const sheet_reader::SheetLook& look = {}) const;

private:
    std::string program_;  // the program the image was made from, with its own sheet
    std::size_t sheet_at_ = 0;
    std::size_t text_at_ = 0;
    std::size_t text_size_at_ = 0;
    std::size_t stack_bytes_ = 0;
    std::size_t attributes_at_ = 0;  // 0: ROWSCAN.COM's image, one plane
    std::size_t ice_at_ = 0;
    std::size_t font_at_ = 0;                       // SHEET_FONT, the font's address
    std::size_t cell_lines_at_ = 0;                 // CELL_LINES, the rows' scanlines
    std::size_t look_at_ = 0;                       // SHEET_LOOK
    std::size_t row_offset_at_ = 0;                 // ROW_OFFSET, a row's cells / 2
    std::size_t sheet_columns_at_ = 0;              // SHEET_COLUMNS, 16 bits
    std::optional<std::size_t> text_attribute_at_;  // TEXT_ATTRIBUTE, one byte
};

}  // namespace authoring::pack
