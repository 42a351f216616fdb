// SPDX-License-Identifier: MIT
// The door every program that runs on a sheet file goes through: --sheet FILE (or the file as an
// operand), --encoding E for how the file is read, --ice, --attribute and, where a program or a
// page is made, --lenient; their checks; and the one reading of the file. Defined once here, so
// that each program's table holds the same rows with the same help and the same answers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "authoring/sheet_reader.h"
#include "host/cli/command_line.h"

namespace rowscan::cli {

// The rows of a program's door to a sheet file, beside --encoding and --ice, which every door has.
struct DoorRows {
    bool sheet_option = true;  // --sheet FILE; false: the file is the program's operand
    bool attribute = true;     // --attribute A
    // --lenient, for a door that makes a program or a page: its help, or empty for none.
    std::string lenient_help = {};
};

// A program's door to a sheet file: the options every program that reads one shares, their
// checks, and the one reading, so that each program keeps only its own policy (the row limit,
// --lenient).
struct SheetDoor {
    std::optional<std::string> path;  // the sheet file, by --sheet or the program's operand
    sheet_reader::Encoding encoding = sheet_reader::Encoding::automatic;
    bool encoding_given = false;
    bool ice = false;
    std::optional<std::uint8_t> attribute;  // --attribute
    bool lenient = false;

    // The shared rows of the program's option table, in the order the usage lists them.
    std::vector<Option> options(const DoorRows& rows);
    // "--encoding goes with --sheet" when an encoding (or --ice) came without a sheet file.
    Problem check() const;
    // Why `output` cannot be written: it is the sheet file it is made of; nothing when it can.
    Problem output_problem(const std::string& output) const;
    // How the chosen file is read.
    sheet_reader::ReadOptions read_options() const;
    // The sheet file, read once, its warnings (or its errors) written to `messages`, with a note
    // for an option the sheet has no use for (--ice for a plain sheet, --attribute for a colour
    // one); nothing when it cannot be shown.
    std::optional<sheet_reader::Sheet> read(std::FILE* messages) const;
    std::optional<sheet_reader::Sheet> read(std::FILE* messages,
                                            const sheet_reader::ReadOptions& options) const;
    // The notes of read(), for a door that tells them elsewhere.
    std::string notes(const sheet_reader::Sheet& sheet) const;
};

// A plain sheet's attribute as the programs and the build take it: two hex digits ("1F"), a
// colour name ("light-grey", on black) or a colour on a background ("white-on-blue"), the
// background one of the first eight (bit 7 of a hex attribute is blink). The attribute, or why
// not.
std::variant<std::uint8_t, std::string> parse_attribute(const std::string& text);
// "black, blue, ... or white": the 16 names, in the VGA's order.
std::string colour_names();
// "02h, green on black", "9Eh, yellow on blue, blinking": an attribute as --info tells it.
std::string attribute_name(std::uint8_t attribute);
// Why an attribute shows nothing, its foreground the colour of its background ("attribute 00h,
// black on black: ..."), or nothing. Such an attribute is taken, with this warning.
std::optional<std::string> unseen_attribute_warning(std::uint8_t attribute);

}  // namespace rowscan::cli
