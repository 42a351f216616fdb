// SPDX-License-Identifier: MIT
#include "authoring/pack/dos_image.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <sstream>

#include "authoring/sheet_reader.h"
#include "base/read_file.h"
#include "text/text.h"

namespace authoring::pack {
namespace {

constexpr std::size_t SEGMENT_BYTES = 65536;
constexpr std::size_t LOAD_OFFSET = 256;  // the PSP, before the program in its segment
constexpr std::size_t WORD_BYTES = 4;     // TEXT and TEXT_SIZE are 32-bit in the program
constexpr char MAGIC[] = "rowscan-dos-image 1";
// A .COM is at most 64 KiB and the header a few lines: anything much larger is no image.
constexpr std::size_t MAX_IMAGE_BYTES = SEGMENT_BYTES + 4096;

std::uint32_t word_at(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < WORD_BYTES; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
    }
    return value;
}

void put_word(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < WORD_BYTES; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::optional<DosImage> DosImage::load(const std::string& path, std::string* error)
{
    const rowscan::files::FileContents file = rowscan::files::read_file(path, MAX_IMAGE_BYTES);
    if (!file.ok()) {
        *error = file.error->fault == rowscan::files::ReadError::Fault::too_large
                     ? "larger than any rowscan program image"
                     : "cannot read: " + file.error->reason();
        return std::nullopt;
    }
    return parse(file.bytes, error);
}

std::optional<DosImage> DosImage::parse(const std::string& bytes, std::string* error)
{
    auto bad = [error](const std::string& why) -> std::optional<DosImage> {
        *error = "not a rowscan program image: " + why;
        return std::nullopt;
    };
    const std::size_t header_end = bytes.find("\n\n");
    if (bytes.compare(0, sizeof MAGIC - 1, MAGIC) != 0 || bytes[sizeof MAGIC - 1] != '\n' ||
        header_end == std::string::npos) {
        return bad("no header");
    }
    // A line is a name and a number.
    std::map<std::string, std::size_t> fields;
    std::istringstream header(bytes.substr(sizeof MAGIC, header_end - sizeof MAGIC + 1));
    for (std::string line; std::getline(header, line);) {
        std::istringstream words(line);
        std::string key;
        unsigned long value = 0;
        if (!(words >> key >> value)) continue;
        fields[key] = value;
    }
    for (const char* needed :
         {"program-bytes", "sheet-at", "text-at", "text-size-at", "stack-bytes"}) {
        if (!fields.count(needed)) return bad(std::string("no ") + needed);
    }

    DosImage image;
    image.program_ = bytes.substr(header_end + 2);
    image.sheet_at_ = fields["sheet-at"];
    image.text_at_ = fields["text-at"];
    image.text_size_at_ = fields["text-size-at"];
    image.stack_bytes_ = fields["stack-bytes"];
    if (fields.count("attributes-at") != fields.count("ice-at"))
        return bad("it names one of attributes-at and ice-at without the other");
    image.attributes_at_ = fields.count("attributes-at") ? fields["attributes-at"] : 0;
    image.ice_at_ = fields.count("ice-at") ? fields["ice-at"] : 0;
    if (image.colour() &&
        (!fields.count("font-at") || !fields.count("look-at") || !fields.count("cell-lines-at")))
        return bad(
            "a colour program's image without font-at, look-at and cell-lines-at (an "
            "image from before sheets had looks of their own)");
    if (image.colour() && (!fields.count("row-offset-at") || !fields.count("sheet-columns-at")))
        return bad(
            "a colour program's image without row-offset-at and sheet-columns-at (an image from "
            "before wide sheets were panned)");
    image.row_offset_at_ = fields.count("row-offset-at") ? fields["row-offset-at"] : 0;
    image.sheet_columns_at_ = fields.count("sheet-columns-at") ? fields["sheet-columns-at"] : 0;
    image.font_at_ = fields.count("font-at") ? fields["font-at"] : 0;
    image.cell_lines_at_ = fields.count("cell-lines-at") ? fields["cell-lines-at"] : 0;
    image.look_at_ = fields.count("look-at") ? fields["look-at"] : 0;
    if (fields.count("text-attribute-at")) image.text_attribute_at_ = fields["text-attribute-at"];
    const std::size_t program_bytes = image.program_.size();
    if (fields["program-bytes"] != program_bytes) {
        return bad("it names a " + std::to_string(fields["program-bytes"]) + "-byte program, but " +
                   std::to_string(program_bytes) + " bytes follow");
    }
    if (image.sheet_at_ > program_bytes || image.text_at_ > program_bytes ||
        image.text_size_at_ > program_bytes || image.text_at_ + WORD_BYTES > image.sheet_at_ ||
        image.text_size_at_ + WORD_BYTES > image.sheet_at_ || image.stack_bytes_ >= SEGMENT_BYTES ||
        (image.colour() &&
         (image.attributes_at_ + WORD_BYTES > image.sheet_at_ ||
          image.ice_at_ + 1 > image.sheet_at_ || image.font_at_ + WORD_BYTES > image.sheet_at_ ||
          image.look_at_ + LOOK_BYTES > image.sheet_at_ ||
          image.cell_lines_at_ + 1 > image.sheet_at_ ||
          image.row_offset_at_ + 1 > image.sheet_at_ ||
          image.sheet_columns_at_ + 2 > image.sheet_at_)) ||
        (image.text_attribute_at_ && *image.text_attribute_at_ + 1 > image.sheet_at_)) {
        return bad("its places lie outside the program");
    }
    // The program must agree: TEXT points at the buffer, TEXT_SIZE is the rest of the file (half
    // of it in a colour program, ATTRIBUTES the other half), and the buffer's sheet ends in its
    // NUL and spaces.
    const std::size_t planes = image.colour() ? 2 : 1;
    const std::size_t buffer_bytes = (program_bytes - image.sheet_at_) / planes;
    const std::size_t buffer_end = image.sheet_at_ + buffer_bytes;
    if (word_at(image.program_, image.text_at_) != LOAD_OFFSET + image.sheet_at_ ||
        word_at(image.program_, image.text_size_at_) != buffer_bytes ||
        image.sheet_at_ + planes * buffer_bytes != program_bytes ||
        buffer_bytes < sheet_reader::TRAILER_BYTES ||
        image.program_[buffer_end - sheet_reader::TRAILER_BYTES] != '\0' ||
        (image.colour() &&
         (word_at(image.program_, image.attributes_at_) != LOAD_OFFSET + buffer_end ||
          word_at(image.program_, image.font_at_) != LOAD_OFFSET + program_bytes))) {
        return bad("its program does not hold its sheet buffer where the header says");
    }
    return image;
}

std::uint8_t DosImage::attribute() const
{
    return text_attribute_at_ ? static_cast<std::uint8_t>(program_[*text_attribute_at_]) : 0;
}

std::size_t DosImage::largest_sheet_bytes() const
{
    const std::size_t fixed = LOAD_OFFSET + sheet_at_ + sheet_reader::TRAILER_BYTES + stack_bytes_;
    return fixed >= SEGMENT_BYTES ? 0 : SEGMENT_BYTES - fixed;
}

std::size_t DosImage::largest_colour_rows(std::size_t font_bytes) const
{
    const std::size_t fixed = LOAD_OFFSET + sheet_at_ + stack_bytes_ + font_bytes;
    if (fixed >= SEGMENT_BYTES) return 0;
    const std::size_t plane = (SEGMENT_BYTES - fixed) / 2;
    return plane < sheet_reader::TRAILER_BYTES
               ? 0
               : (plane - sheet_reader::TRAILER_BYTES) / sheet_reader::ROW_COLUMNS;
}

std::string DosImage::no_room_for_more(const std::string& program_name)
{
    return program_name + " has room for no more beside its code in its 64 KiB segment";
}

std::string DosImage::program_with(const std::vector<std::uint8_t>& sheet,
                                   std::optional<std::uint8_t> attribute) const
{
    const std::vector<std::uint8_t> buffer = sheet_reader::sheet_buffer(sheet);
    std::string program = program_.substr(0, sheet_at_);
    if (attribute && text_attribute_at_)
        program[*text_attribute_at_] = static_cast<char>(*attribute);
    put_word(program, text_size_at_, static_cast<std::uint32_t>(buffer.size()));
    program.append(buffer.begin(), buffer.end());
    return program;
}

std::string DosImage::program_with_planes(const std::vector<std::uint8_t>& buffer,
                                          const std::vector<std::uint8_t>& attributes, bool ice,
                                          const sheet_reader::SheetLook& look) const
{
    std::string program = program_.substr(0, sheet_at_);
    put_word(program, text_size_at_, static_cast<std::uint32_t>(buffer.size()));
    put_word(program, attributes_at_,
             static_cast<std::uint32_t>(LOAD_OFFSET + sheet_at_ + buffer.size()));
    put_word(program, font_at_,
             static_cast<std::uint32_t>(LOAD_OFFSET + sheet_at_ + 2 * buffer.size()));
    program[ice_at_] = ice ? 1 : 0;
    program[cell_lines_at_] = static_cast<char>(look.font_lines);
    // A wide sheet's stride as the offset register takes it, and its width, 16 bits.
    program[row_offset_at_] = static_cast<char>(look.row_cells / 2);
    program[sheet_columns_at_] = static_cast<char>(look.columns & 0xFF);
    program[sheet_columns_at_ + 1] = static_cast<char>(look.columns >> 8);
    std::fill(program.begin() + static_cast<std::ptrdiff_t>(look_at_),
              program.begin() + static_cast<std::ptrdiff_t>(look_at_ + LOOK_BYTES), '\0');
    program[look_at_ + LOOK_FONT_TABLES] = static_cast<char>(look.font_tables);
    program[look_at_ + LOOK_EIGHT_DOTS] = look.eight_dots ? 1 : 0;
    if (look.palette) {
        program[look_at_ + LOOK_PALETTE_SET] = 1;
        for (std::size_t i = 0; i < look.palette->size(); ++i)
            program[look_at_ + LOOK_PALETTE + i] = static_cast<char>((*look.palette)[i]);
    }
    program.append(buffer.begin(), buffer.end());
    program.append(attributes.begin(), attributes.end());
    program.append(look.font.begin(), look.font.end());
    return program;
}

}  // namespace authoring::pack
