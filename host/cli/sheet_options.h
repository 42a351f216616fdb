// SPDX-License-Identifier: MIT
// The options every program that runs on a sheet file takes alike: --sheet FILE, and
// --encoding E for how the file is read. Defined once here, so that each program's table holds
// the same row with the same help and the same answer to a bad encoding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "authoring/sheet_reader.h"
#include "host/cli/command_line.h"

namespace rowscan::cli {

// What --sheet and --encoding chose.
struct SheetChoice {
    std::optional<std::string> path;
    sheet_reader::Encoding encoding = sheet_reader::Encoding::automatic;
    bool encoding_given = false;
    bool ice = false;

    // "--encoding goes with --sheet" when an encoding (or --ice) came without a sheet file.
    Problem check() const;
    // How the chosen file is read.
    sheet_reader::ReadOptions read_options() const;
};

// --sheet FILE, for a program that otherwise shows the built-in sheet.
Option sheet_file_option(SheetChoice& choice);
// --encoding E: how the sheet file (the one --sheet names, or the program's operand) is read.
Option sheet_encoding_option(SheetChoice& choice);
// --ice: ANSI art read with iCE colours though its SAUCE record does not say so (or it has none).
Option sheet_ice_option(SheetChoice& choice);

// A plain sheet's attribute as the programs and the build take it: two hex digits ("1F"), a
// colour name ("light-grey", on black) or a colour on a background ("white-on-blue"), the
// background one of the first eight (bit 7 of a hex attribute is blink). The attribute, or why
// not.
std::variant<std::uint8_t, std::string> parse_attribute(const std::string& text);
// "black, blue, ... or white": the 16 names, in the VGA's order.
std::string colour_names();

// --attribute A: a plain sheet shown in attribute A instead of the build's.
Option sheet_attribute_option(std::optional<std::uint8_t>& attribute);

}  // namespace rowscan::cli
