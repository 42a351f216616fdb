// SPDX-License-Identifier: MIT
// ROWSCAN.COM as the host sees it: the file's bytes, loaded at offset 100h of one segment, and
// the offsets of the symbols the host reads from the running program's memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace emu::x86 {

class LinkMap;

struct ComProgram {
    static constexpr uint32_t LOAD_OFFSET = 0x100;  // after the 256-byte PSP
    // The file, its PSP and the stack DOS puts at FFFEh must share one 64 KiB segment.
    static constexpr uint32_t MAX_FILE_BYTES = 0x10000 - LOAD_OFFSET - 2;

    std::vector<uint8_t> bytes;
    uint16_t view_state_offset = 0;  // VIEW_STATE: six bytes, then three little-endian words
    uint16_t text_offset = 0;        // TEXT: the sheet buffer's offset (a 32-bit pointer)
    uint16_t text_size_offset = 0;   // TEXT_SIZE: its length (32 bits)
    // The colour program's: ATTRIBUTES, its attribute plane's offset (a 32-bit pointer), and
    // ICE_COLOURS (a byte). Zero in ROWSCAN.COM, which has neither.
    uint16_t attributes_offset = 0;
    uint16_t ice_offset = 0;
    // ROWSCAN.COM's TEXT_ATTRIBUTE, the byte a plain sheet is shown in; zero where the map names
    // none (the colour program).
    uint16_t text_attribute_offset = 0;
    // The colour program's CELL_LINES, the scanlines of its rows (8 to 32); zero where the map
    // names none (ROWSCAN.COM, whose rows are 16).
    uint16_t cell_lines_offset = 0;

    // The colour program's ROW_OFFSET (its rows' stride, in pairs of cells) and SHEET_COLUMNS;
    // zero where the map names none (ROWSCAN.COM, which never pans). A program that has them has
    // the horizontal state behind VIEW_STATE's first twelve bytes.
    uint16_t row_offset_offset = 0;
    uint16_t sheet_columns_offset = 0;

    bool colour() const { return attributes_offset != 0; }
    bool pans() const { return row_offset_offset != 0; }
    // The sheet buffer (and a colour program's attribute plane) ends the file where the map's
    // sheet section begins, as the build and rowscan-pack lay a program out: the map fits it.
    bool sheet_last = false;

    // Reads the .COM and its link map; on failure returns nothing and sets *error to one line.
    static std::optional<ComProgram> load(const std::string& com_path, const std::string& map_path,
                                          std::string* error);
    // The same from bytes already in memory.
    static std::optional<ComProgram> from(std::vector<uint8_t> bytes, const LinkMap& map,
                                          std::string* error);

    // The link map that the build writes next to a program: ROWSCAN.COM -> ROWSCAN.map.
    static std::string map_path_for(const std::string& com_path);

    // The sheet built into the program, up to the NUL that ends it, as stored in the file.
    std::optional<std::vector<uint8_t>> sheet(std::string* error) const;
    // A colour program's attribute plane for that sheet (as many bytes), and its iCE flag.
    std::optional<std::vector<uint8_t>> attributes(std::string* error) const;
    bool ice() const;
    // The attribute a plain sheet is shown in, if the program holds one.
    std::optional<uint8_t> text_attribute() const;
    // The scanlines of the program's rows: its CELL_LINES, or 16 where it has none.
    uint8_t cell_lines() const;
    // The cells of the program's rows: twice its ROW_OFFSET, or 80 where it has none.
    uint16_t row_cells() const;
};

}  // namespace emu::x86
