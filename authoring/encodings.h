// SPDX-License-Identifier: MIT
// The encodings a sheet file may be written in, as one table: each one's names, how messages call
// it, and its decoder. The reader, every program's --encoding, the build's ROWSCAN_SHEET_ENCODING
// check (CMakeLists.txt reads the names from encodings.cpp), the fuzzer and the docs' test all
// take them from here, so a new encoding is a row and its decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sheet_reader {

// `automatic` honours a byte order mark (UTF-8, UTF-16, UTF-32), reads valid UTF-8 as UTF-8 (and
// UTF-8 with a few stray bytes as UTF-8, the strays by a single-byte encoding), and picks a
// single-byte encoding for any other file by its bytes (encoding_guess.h).
enum class Encoding {
    automatic,
    utf8,
    cp437,
    latin1,
    windows1252,
    iso8859_2,
    koi8r,
    macroman,
    utf16,
    utf32,
    windows1251,
    // The DOS code pages beside 437, each read as that code page's own bytes.
    cp737,
    cp775,
    cp850,
    cp851,
    cp852,
    cp855,
    cp857,
    cp858,
    cp860,
    cp861,
    cp862,
    cp863,
    cp865,
    cp866,
    cp869,
    cp1125,
};

// What a decoder finds at one place in a line.
struct Decoded {
    char32_t code_point = 0;  // a Unicode code point, or with `code_page_byte` the file's byte
    std::size_t length = 0;   // bytes taken; 0: the bytes here are not of the encoding
    // The file is in a DOS code page (EncodingInfo::code_page): code_point is its byte, kept.
    bool code_page_byte = false;
};

// Decodes the character at `at` (< text.size()).
using Decoder = Decoded (*)(std::string_view text, std::size_t at);

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF, nothing cut short.
Decoded decode_utf8(std::string_view text, std::size_t at);

// A file of 16- or 32-bit units, made UTF-8 whole before it is read, so that lines and columns
// are found as in any other file. Its byte order mark says its byte order and goes; without one
// the units are taken in the order where the zero bytes say ASCII is. A unit that is no
// character (a lone surrogate, past U+10FFFF, a unit cut short) becomes U+FFFD.
using Transcoder = std::string (*)(std::string_view bytes);
std::string utf16_to_utf8(std::string_view bytes);
std::string utf32_to_utf8(std::string_view bytes);
// A code point as UTF-8, appended.
void append_utf8(char32_t code_point, std::string& out);

struct EncodingInfo {
    Encoding encoding;
    // Every name the option takes, in lower case, space-separated; the first is the one shown.
    const char* names;
    // How messages call the file's encoding: "UTF-8", "CP437", "Latin-1".
    const char* title;
    // What the docs say of it after its name.
    const char* description;
    Decoder decode;  // nullptr for automatic, which picks another
    // For UTF-16 and UTF-32: the file made UTF-8 first, then read by `decode`.
    Transcoder transcode = nullptr;
    // For a DOS code page (437, 866, ...): its number. Its bytes are the sheet's as they are,
    // and the sheet is shown in its font.
    unsigned code_page = 0;
};

// Every encoding, automatic first.
const std::vector<EncodingInfo>& encodings();
const EncodingInfo& encoding_info(Encoding encoding);

}  // namespace sheet_reader
