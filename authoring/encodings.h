// SPDX-License-Identifier: MIT
// The encodings a sheet file may be written in, as one table: each one's names, how messages call
// it, and its decoder. The reader, every program's --encoding, the build's ROWSCAN_SHEET_ENCODING
// check (CMakeLists.txt reads the names from encodings.cpp), the fuzzer and the docs' test all
// take them from here, so a new encoding is a row and its decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sheet_reader {

// `automatic` reads a file that is valid UTF-8 (or begins with UTF-8's byte order mark) as UTF-8,
// and any other file as CP437 bytes.
enum class Encoding { automatic, utf8, cp437, latin1 };

// What a decoder finds at one place in a line.
struct Decoded {
    char32_t code_point = 0;  // a Unicode code point, or with `cp437` the sheet's own byte
    std::size_t length = 0;   // bytes taken; 0: the bytes here are not of the encoding
    bool cp437 = false;       // the file is in the sheet's own encoding: code_point is its byte
};

// Decodes the character at `at` (< text.size()).
using Decoder = Decoded (*)(std::string_view text, std::size_t at);

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF, nothing cut short.
Decoded decode_utf8(std::string_view text, std::size_t at);

struct EncodingInfo {
    Encoding encoding;
    // Every name the option takes, in lower case, space-separated; the first is the one shown.
    const char* names;
    // How messages call the file's encoding: "UTF-8", "CP437", "Latin-1".
    const char* title;
    // What the docs say of it after its name.
    const char* description;
    Decoder decode;  // nullptr for automatic, which picks another
};

// Every encoding, automatic first.
const std::vector<EncodingInfo>& encodings();
const EncodingInfo& encoding_info(Encoding encoding);

}  // namespace sheet_reader
