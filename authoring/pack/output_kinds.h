// SPDX-License-Identifier: MIT
// What rowscan-pack can make of a sheet, as a table: each kind's option, the file it writes, the
// prebuilt image it starts from and how it puts the sheet in. The tool's options, its usage and
// its messages all read this table, so a new kind is a new row (and its man page).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "authoring/pack/web_page.h"
#include "authoring/sheet_reader.h"

namespace authoring::pack {

struct PackRequest {
    std::string sheet_path;  // sheet_reader::STANDARD_INPUT: the sheet on standard input
    std::string output_path;
    sheet_reader::ReadOptions read;
    // A plain sheet's attribute instead of the image's (the build's); a colour sheet keeps its own.
    std::optional<std::uint8_t> attribute = std::nullopt;
    // A sheet with warnings is packed as rowscan shows it, not refused.
    bool lenient = false;
    // For a kind that takes them: what the page does besides showing the sheet, and the script it
    // plays made from the sheet as read (the tour, which follows the sheet's length and rows).
    PageOptions page = {};
    std::function<std::string(const sheet_reader::Sheet& sheet)> play_for_sheet = {};
};

// A file at fault: "PATH: error: MESSAGE".
struct PackFault {
    std::string path;
    std::string message;
};

// What a kind makes of a sheet: the output's bytes, or why not.
struct Packed {
    std::string bytes;
    std::optional<PackFault> fault;  // the image at fault
    std::string sheet_errors;        // the sheet at fault: its located messages, a line each
    std::string sheet_warnings;      // made, as rowscan shows it: what it shows otherwise
    std::string warning;             // made, but with this to say about it
    bool ok() const { return !fault && sheet_errors.empty(); }
};

struct OutputKind {
    const char* option;      // the option that picks this kind; nullptr: the kind made by default
    const char* help;        // that option's help
    const char* what;        // "the DOS program"
    const char* output;      // what the usage calls the file written, "NAME.COM"
    const char* image_name;  // its prebuilt image, beside the tools (data_file_path)
    const char* image_what;  // "the program image", in messages
    // Puts the sheet into the image at `image_path`.
    Packed (*pack)(const PackRequest& request, const std::string& image_path);
    // Whether it takes the page's options (--play, --tour, --loop, --embed).
    bool takes_page_options;
};

// Every kind, the default first.
const std::vector<OutputKind>& output_kinds();

// DOS runs a program by a name of 1-8 characters, a dot and COM.
bool is_dos_program_name(const std::string& name);

}  // namespace authoring::pack
