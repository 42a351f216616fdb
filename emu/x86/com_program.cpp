// SPDX-License-Identifier: MIT
#include "emu/x86/com_program.h"

#include <filesystem>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include "base/printable_name.h"
#include "base/read_file.h"
#include "emu/x86/link_map.h"
#include "viewer/view_state.h"

namespace emu::x86 {

namespace {

constexpr uint32_t VIEW_STATE_BYTES = 12;
constexpr uint32_t POINTER_BYTES = 4;

uint32_t read_le32(const std::vector<uint8_t>& bytes, uint32_t at)
{
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

}  // namespace

std::string ComProgram::map_path_for(const std::string& com_path)
{
    return std::filesystem::path(com_path).replace_extension(".map").string();
}

std::optional<ComProgram> ComProgram::from(std::vector<uint8_t> bytes, const LinkMap& map,
                                           std::string* error)
{
    if (bytes.empty()) {
        *error = "the program is empty";
        return std::nullopt;
    }
    if (bytes.size() > MAX_FILE_BYTES) {
        *error = "the program is " + std::to_string(bytes.size()) +
                 " bytes; a .COM holds at most " + std::to_string(MAX_FILE_BYTES);
        return std::nullopt;
    }
    ComProgram program;
    // The image ends below FFFEh (MAX_FILE_BYTES sees to that), so every offset inside it is also
    // inside the segment. Sums are taken in 64 bits: a map's address is any 32-bit number, and
    // address + length must not wrap round to a small one.
    const uint64_t image_end = uint64_t{LOAD_OFFSET} + bytes.size();
    // Each symbol must lie wholly inside the file: a map that belongs to another build, or a
    // truncated file, is caught here rather than read as garbage.
    auto locate = [&](const char* symbol, uint32_t length, uint16_t* offset) {
        const std::optional<uint32_t> address = map.address_of(symbol);
        if (!address) {
            *error = std::string("the link map has no symbol ") + symbol;
            return false;
        }
        if (*address < LOAD_OFFSET || uint64_t{*address} + length > image_end) {
            *error = std::string("the link map puts ") + symbol + " outside the program's " +
                     std::to_string(bytes.size()) + " bytes (is the map from another build?)";
            return false;
        }
        *offset = static_cast<uint16_t>(*address);
        return true;
    };
    if (!locate("VIEW_STATE", VIEW_STATE_BYTES, &program.view_state_offset) ||
        !locate("TEXT", POINTER_BYTES, &program.text_offset) ||
        !locate("TEXT_SIZE", POINTER_BYTES, &program.text_size_offset)) {
        return std::nullopt;
    }
    // A colour program has both or neither.
    if (map.address_of("ATTRIBUTES") || map.address_of("ICE_COLOURS")) {
        if (!locate("ATTRIBUTES", POINTER_BYTES, &program.attributes_offset) ||
            !locate("ICE_COLOURS", 1, &program.ice_offset)) {
            return std::nullopt;
        }
    }
    if (map.address_of("TEXT_ATTRIBUTE") &&
        !locate("TEXT_ATTRIBUTE", 1, &program.text_attribute_offset)) {
        return std::nullopt;
    }
    // A program that pans has both, and the longer VIEW_STATE.
    if (map.address_of("ROW_OFFSET") || map.address_of("SHEET_COLUMNS")) {
        if (!locate("ROW_OFFSET", 1, &program.row_offset_offset) ||
            !locate("SHEET_COLUMNS", 2, &program.sheet_columns_offset) ||
            !locate("VIEW_STATE", sizeof(ViewState), &program.view_state_offset)) {
            return std::nullopt;
        }
    }
    if (map.address_of("CELL_LINES")) {
        if (!locate("CELL_LINES", 1, &program.cell_lines_offset)) return std::nullopt;
        // A frame crosses two rows at most only from 8 lines on; the VGA has no cell over 32.
        const uint8_t lines = bytes[program.cell_lines_offset - LOAD_OFFSET];
        if (lines < MIN_CELL_LINES || lines > MAX_CELL_LINES) {
            *error = "the program's rows are " + std::to_string(lines) +
                     " scanlines (CELL_LINES); the viewer's are 8 to 32";
            return std::nullopt;
        }
    }
    // Everything up to the end of the sheet buffer, which the link puts last, is in the file. A
    // file cut short would run on whatever memory follows it, so it is refused before it runs.
    // Where the program's TEXT is the map's sheet start and its TEXT_SIZE ends the buffer sooner,
    // the program is one rowscan-pack made for a shorter sheet, and runs with the map of the
    // ROWSCAN.COM it came from.
    const std::optional<uint32_t> sheet_start = map.address_of("__sheet_start");
    const uint32_t text = read_le32(bytes, program.text_offset - LOAD_OFFSET);
    std::optional<uint64_t> end = map.address_of("__image_end");
    if (end && sheet_start && text == *sheet_start) {
        // A colour program's attribute plane follows its sheet buffer, as long.
        const uint64_t planes = program.colour() ? 2 : 1;
        end = std::min<uint64_t>(
            *end,
            uint64_t{text} + planes * read_le32(bytes, program.text_size_offset - LOAD_OFFSET));
    }
    if (sheet_start && text == *sheet_start) {
        const uint64_t planes = program.colour() ? 2 : 1;
        const uint64_t size = read_le32(bytes, program.text_size_offset - LOAD_OFFSET);
        program.sheet_last =
            uint64_t{text} + planes * size == image_end &&
            (!program.colour() ||
             read_le32(bytes, program.attributes_offset - LOAD_OFFSET) == uint64_t{text} + size);
    }
    if (end && *end > image_end) {
        *error = "the program is " + std::to_string(bytes.size()) +
                 " bytes, but its link map needs " + std::to_string(*end - LOAD_OFFSET) +
                 ": the file is cut short, or the map is from another build";
        return std::nullopt;
    }
    program.bytes = std::move(bytes);
    return program;
}

std::optional<ComProgram> ComProgram::load(const std::string& com_path, const std::string& map_path,
                                           std::string* error)
{
    // A link map of ROWSCAN.COM is a few KiB; a megabyte is no map of a .COM.
    constexpr size_t MAX_MAP_BYTES = 1 << 20;
    const rowscan::files::FileContents com = rowscan::files::read_file(com_path, MAX_FILE_BYTES);
    if (!com.ok()) {
        if (com.error->fault == rowscan::files::ReadError::Fault::too_large) {
            *error = rowscan::files::printable_name(com_path) + ": the program is larger than " +
                     std::to_string(MAX_FILE_BYTES) + " bytes; a .COM holds at most " +
                     std::to_string(MAX_FILE_BYTES);
        } else {
            *error = com.error->message();
        }
        return std::nullopt;
    }
    const rowscan::files::FileContents map_text =
        rowscan::files::read_file(map_path, MAX_MAP_BYTES);
    if (!map_text.ok()) {
        *error =
            map_text.error->message() + " (the link map, needed to find VIEW_STATE in the program)";
        return std::nullopt;
    }
    std::string problem;
    auto program = from(std::vector<uint8_t>(com.bytes.begin(), com.bytes.end()),
                        LinkMap::parse(map_text.bytes), &problem);
    if (!program) *error = rowscan::files::printable_name(com_path) + ": " + problem;
    return program;
}

std::optional<std::vector<uint8_t>> ComProgram::sheet(std::string* error) const
{
    const uint64_t image_end = uint64_t{LOAD_OFFSET} + bytes.size();
    for (const uint16_t at : {text_offset, text_size_offset}) {
        if (at < LOAD_OFFSET || uint64_t{at} + POINTER_BYTES > image_end) {
            *error = "the program's sheet pointer lies outside it";
            return std::nullopt;
        }
    }
    // Both words are the program's own, read from the file: as hostile as the map.
    const uint32_t text = read_le32(bytes, text_offset - LOAD_OFFSET);
    const uint32_t size = read_le32(bytes, text_size_offset - LOAD_OFFSET);
    if (text < LOAD_OFFSET || text > image_end || size > image_end - text) {
        *error = "the sheet buffer (" + std::to_string(size) + " bytes at " + std::to_string(text) +
                 ") lies outside the program";
        return std::nullopt;
    }
    const uint8_t* begin = bytes.data() + (text - LOAD_OFFSET);
    const void* nul = std::memchr(begin, 0, size);
    const uint8_t* end = nul ? static_cast<const uint8_t*>(nul) : begin + size;
    return std::vector<uint8_t>(begin, end);
}

}  // namespace emu::x86

namespace emu::x86 {

std::optional<std::vector<uint8_t>> ComProgram::attributes(std::string* error) const
{
    if (!colour()) {
        *error = "the program has no attribute plane";
        return std::nullopt;
    }
    const auto chars = sheet(error);
    if (!chars) return std::nullopt;
    const uint64_t image_end = uint64_t{LOAD_OFFSET} + bytes.size();
    const uint32_t plane = read_le32(bytes, attributes_offset - LOAD_OFFSET);
    if (plane < LOAD_OFFSET || plane > image_end || chars->size() > image_end - plane) {
        *error = "the attribute plane (at " + std::to_string(plane) + ") lies outside the program";
        return std::nullopt;
    }
    const uint8_t* begin = bytes.data() + (plane - LOAD_OFFSET);
    return std::vector<uint8_t>(begin, begin + chars->size());
}

bool ComProgram::ice() const { return colour() && bytes[ice_offset - LOAD_OFFSET] != 0; }

uint8_t ComProgram::cell_lines() const
{
    return cell_lines_offset == 0 ? SCANLINES_PER_ROW : bytes[cell_lines_offset - LOAD_OFFSET];
}

uint16_t ComProgram::row_cells() const
{
    return row_offset_offset == 0
               ? ROW_BYTES
               : static_cast<uint16_t>(2 * bytes[row_offset_offset - LOAD_OFFSET]);
}

std::optional<uint8_t> ComProgram::text_attribute() const
{
    if (text_attribute_offset == 0) return std::nullopt;
    return bytes[text_attribute_offset - LOAD_OFFSET];
}

}  // namespace emu::x86
