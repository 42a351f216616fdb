// SPDX-License-Identifier: MIT
// How `--encoding auto` reads a file, and why: by its byte order mark; as UTF-8 where it is UTF-8
// (with a few stray bytes or not); else by the single-byte encoding its high bytes read best in:
// CP437 where they draw boxes and blocks, Windows-1252, ISO 8859-2, KOI8-R or MacRoman where
// they are the letters of words. Each choice that is not plain ASCII or clean UTF-8 comes with a
// note that names the encoding, the evidence and the option that reads the file otherwise.
//
// A detector made for prose (uchardet) was measured first on small sheets made for the case:
// it called CP437 block art "IBM852", MacRoman French "ISO-8859-1", and a UTF-8 file with a
// Latin-1 line plain "UTF-8". Art files are what this reader mostly meets, so it scores the
// shapes of art and of words itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "authoring/encodings.h"

namespace sheet_reader {

// What the bytes say of one single-byte encoding.
struct ByteEvidence {
    long score = 0;
    std::size_t letters = 0;  // high bytes read as letters inside words
    std::size_t art = 0;      // high bytes read as box drawing or blocks
    std::size_t symbols = 0;  // high bytes read as punctuation and signs beside words
    std::size_t misfits = 0;  // controls, a capital inside a word, box drawing inside a word...
};

// Scores the file's high bytes as read in `encoding` (a single-byte one), each by its neighbours.
// With `skip_utf8`, the bytes that form UTF-8 are left out: only the strays of a UTF-8 file count.
ByteEvidence weigh_bytes(std::string_view text, Encoding encoding, bool skip_utf8);

// How automatic reads a file.
struct EncodingChoice {
    Encoding encoding = Encoding::utf8;
    // UTF-8 with stray bytes: how each run of them is read; else automatic (none).
    Encoding strays = Encoding::automatic;
    bool byte_order_mark =
        false;  // the choice is the mark's (a UTF-8 one is dropped by the reader)
    // "read as Windows-1252: not UTF-8 at 3:14, 214 accented letters, no box drawing; --encoding
    // cp437 reads it as DOS text"; empty for plain ASCII and clean UTF-8.
    std::string note;
};

// `option` is how the door's user picks an encoding ("--encoding ").
EncodingChoice choose_encoding(std::string_view text, std::string_view option);

// How a note calls what a file reads as in an encoding: "DOS text", "Windows text".
const char* kind_of_text(Encoding encoding);

}  // namespace sheet_reader
