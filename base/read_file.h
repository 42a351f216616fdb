// SPDX-License-Identifier: MIT
// Reading a whole file that someone named: a sheet, a program image, a link map, a web page.
// Every program reads its files through this one door, so each refuses the same things in the
// same words: only a regular file, only up to a size the caller can use, and never a wait.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace rowscan::files {

struct ReadError {
    enum class Fault {
        cannot_open,  // stat or open failed: error_number says why (no such file, no permission)
        not_regular,  // a directory, a FIFO, a socket or a device: kind says which
        too_large,    // more than max_bytes: size says how many (at least)
        replaced,     // the name came to stand for another file between the look and the open
        cannot_read,  // read failed: error_number says why
    };
    Fault fault = Fault::cannot_open;
    std::filesystem::path path;
    int error_number = 0;
    const char* kind = "";
    std::uintmax_t size = 0;
    std::uintmax_t max_bytes = 0;

    // What is wrong, without the name: "No such file or directory", "a FIFO, not a regular
    // file" (`wanted` names what it should have been), "too large (N bytes; at most M)".
    std::string reason(std::string_view wanted = "a regular file") const;
    // "cannot read NAME: reason", the name as printable_name writes it.
    std::string message() const;
};

struct FileContents {
    std::string bytes;
    std::optional<ReadError> error;  // set: bytes is empty
    // A head read that left the rest: how large the file is (at least, for a pipe); 0 when
    // `bytes` is all of it.
    std::uintmax_t cut_from = 0;
    bool ok() const { return !error.has_value(); }
};

// The bytes of the regular file at `path` (a symbolic link is followed), at most `max_bytes` of
// them. What the name stands for is looked at before anything opens it, so a FIFO (whose writer,
// blocked in its open, would be let go) and a device are refused without being opened; the file
// is then opened without blocking and must be the very one looked at. A file that grows while it
// is read is refused once it passes the bound.
FileContents read_file(const std::filesystem::path& path, std::uintmax_t max_bytes);

// Standard input up to its end, at most `max_bytes` of it: a pipe, a terminal or a file alike,
// since whoever started the program chose it. Errors name it "standard input".
FileContents read_standard_input(std::uintmax_t max_bytes);

// The same, but a file (or standard input) past `max_bytes` is not refused: its first
// `max_bytes` come back, and `cut_from` says how much there was. No more than that is read.
FileContents read_file_head(const std::filesystem::path& path, std::uintmax_t max_bytes);
FileContents read_standard_input_head(std::uintmax_t max_bytes);

}  // namespace rowscan::files
