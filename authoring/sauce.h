// SPDX-License-Identifier: MIT
// SAUCE: the metadata record that ANSI and ASCII art tools append to a file. The record is the
// file's last 128 bytes ("SAUCE00"), optionally preceded by a comment block ("COMNT" and 64 bytes
// a line) and, before both, the DOS end-of-file mark 1Ah that keeps TYPE from printing them.
//
// Real files carry broken records: a FileSize that is wrong (editors often count the record
// itself, or the old size), a comment count with no block, a record cut short by a download.
// Nothing here trusts FileSize: the text ends where the record's bytes begin. A record that is
// damaged is read as far as it goes and warned about, never refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sauce {

constexpr std::size_t RECORD_BYTES = 128;
constexpr std::size_t COMMENT_LINE_BYTES = 64;
constexpr std::size_t COMMENT_ID_BYTES = 5;  // "COMNT"
constexpr std::size_t MAX_COMMENT_LINES = 255;
// The most a file's end can hold of SAUCE: the mark, a full comment block and the record.
constexpr std::size_t MAX_TAIL_BYTES =
    1 + COMMENT_ID_BYTES + MAX_COMMENT_LINES * COMMENT_LINE_BYTES + RECORD_BYTES;

enum class DataType : std::uint8_t {
    none = 0,
    character = 1,
    bitmap = 2,
    vector = 3,
    audio = 4,
    binary_text = 5,
    xbin = 6,
    archive = 7,
    executable = 8,
};

// TFlags bits 1-2 and 3-4.
enum class LetterSpacing : std::uint8_t {
    unset = 0,
    eight_pixels = 1,
    nine_pixels = 2,
    invalid = 3
};
enum class AspectRatio : std::uint8_t { unset = 0, legacy = 1, square = 2, invalid = 3 };

struct Record {
    std::string version;  // "00"
    // Text fields as CP437 bytes, their space or NUL padding cut.
    std::string title, author, group;
    std::string date;             // CCYYMMDD as written, padding cut
    std::uint32_t file_size = 0;  // as written; never used to find the text's end
    std::uint8_t data_type = 0, file_type = 0;
    std::uint16_t tinfo[4] = {};
    std::uint8_t comment_lines = 0;  // as written
    std::uint8_t flags = 0;
    std::string font_name;              // TInfoS, up to its NUL
    std::vector<std::string> comments;  // CP437 bytes, padding cut

    // The character-file flags (ASCII, ANSI, ANSiMation, BinaryText): bit 0, non-blink mode.
    bool ice_colour() const { return (flags & 0x01) != 0; }
    LetterSpacing letter_spacing() const { return LetterSpacing((flags >> 1) & 3); }
    AspectRatio aspect_ratio() const { return AspectRatio((flags >> 3) & 3); }
    // Whether this data and file type use TFlags and TInfoS at all.
    bool has_text_flags() const;
    // Columns and rows, for the character types that give them in TInfo1 and TInfo2 (and
    // BinaryText, whose width is twice its file type); zero where none is given.
    std::uint16_t width() const;
    std::uint16_t height() const;
};

struct Warning {
    std::size_t offset = 0;  // in the file, where the fault is
    std::string message;
};

struct Found {
    std::optional<Record> record;
    // Where the file's own data ends: before the mark, the comments and the record; the whole
    // file without a record.
    std::size_t data_bytes = 0;
    bool eof_mark = false;                   // a 1Ah right before the comments or the record
    std::optional<std::size_t> at;           // the record's offset
    std::optional<std::size_t> comments_at;  // the COMNT block's offset
    std::vector<Warning> warnings;
};

// Looks for a record at the end of file, which may be the whole file or only its last
// bytes (file_size then says how long the whole is, for offsets and FileSize).
Found find(std::string_view file, std::optional<std::size_t> file_size = std::nullopt);

// The last MAX_TAIL_BYTES of a regular file and how long the whole is; nothing, with *error
// saying why ("cannot read: ..."), if it cannot be read.
struct Tail {
    std::string bytes;
    std::size_t file_size = 0;
};
std::optional<Tail> read_tail(const std::string& path, std::string* error);

// What a record's font name (TInfoS) asks the VGA for. The IBM PC's are "IBM VGA" (16 lines),
// "IBM VGA50" (8), "IBM VGA25G" (19, the 640x480 graphics mode's), "IBM EGA" (14) and "IBM
// EGA43" (8), each in code page 437 or with its number after a space ("IBM VGA50 866"); the
// others (Amiga, C64, Atari) are no PC's, and no font of theirs comes with Debian.
struct FontRequest {
    std::string name;          // as written (CP437 bytes); empty: the record names none
    bool ibm = false;          // one of the IBM PC's names
    unsigned code_page = 437;  // the code page the name gives
    std::size_t height = 16;   // its cell height
    // A font of that code page and height is here (code_pages.h); else the sheet is shown in
    // what comes nearest, and `note` says so.
    bool available = false;
    std::string note;
};
// The request of a record whose type uses TInfoS as a font name (has_text_flags); empty for
// another.
FontRequest font_request(const Record& record);

// "TITLE by AUTHOR / GROUP" in UTF-8, the empty fields left out; empty without a title.
std::string title_line(const Record& record);

// Names for --info.
const char* data_type_name(std::uint8_t data_type);
const char* file_type_name(std::uint8_t data_type, std::uint8_t file_type);

// What rowscan --info prints of a file: every field, the comments, and what rowscan does with
// each field. path is named in the first line.
std::string describe(std::string_view path, const Found& found);
// "path: warning: byte N: message", a line each.
std::string format_warnings(std::string_view path, const Found& found);

}  // namespace sauce
