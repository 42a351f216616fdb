// SPDX-License-Identifier: MIT
// A program's command line as a table: each option's name, the name of its argument, its help,
// and what it does with what it is given. One parser reads every program's arguments by its table
// the same way (--x V and --x=V alike, -- ends the options, the same words for a bad command
// line), and the usage that --help prints is written from the same table, so the two cannot
// drift apart.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rowscan::cli {

// Why a command line is bad, or nothing when it is fine.
using Problem = std::optional<std::string>;
// What an option does with its argument ("" for one that takes none), or an operand with itself.
using Take = std::function<Problem(const std::string& value)>;

// The commonest Takes: a flag that sets a bool, and an option whose value is kept as it is.
Take set_flag(bool& flag);
Take store_in(std::string& field);
Take store_in(std::optional<std::string>& field);

struct Option {
    std::string name;      // "--sheet", or a short one, "-o"
    std::string argument;  // what the usage calls its argument, "FILE"; empty: it takes none
    std::string help;      // one paragraph, wrapped by the usage
    Take take;
    std::string alias = {};  // a short spelling of the same option, "-h"
};

struct CommandLine {
    std::string program;
    // The forms of the command, each as it follows the program's name; the usage adds the form
    // that asks for the help (and the version).
    std::vector<std::string> forms;
    std::string description;  // paragraphs between the forms and the options, wrapped
    std::vector<Option> options;
    std::string epilogue = {};  // paragraphs after the options
    // Each argument that is not an option; empty: the program takes none.
    Take operand = {};
    // The --version text; empty: the program answers --help only.
    std::function<std::string()> version = {};
};

// The usage, as --help prints it and a bad command line shows it.
std::string usage(const CommandLine& line);

// Reads argv[1..] by the table, in order, handing each option and operand to its Take. Returns
// the exit status to end with at once (after --help or --version, 0 unless their output was
// lost; after a bad command line, EXIT_USAGE with the reason and the usage on stderr), or nothing
// when the program goes on.
std::optional<int> parse(const CommandLine& line, int argc, const char* const* argv);

// "PROGRAM: MESSAGE" and the usage on stderr; returns EXIT_USAGE.
int usage_error(const CommandLine& line, std::string_view message);

// "PROGRAM: warning: MESSAGE" on stderr, for a Take that takes its value all the same; PROGRAM is
// that of the command line parse() is reading.
void warn(std::string_view message);

// Text wrapped to `width` columns: paragraphs split at '\n', lines after the first of each
// paragraph indented by `indent` spaces, the first by `first_indent` (already written).
std::string wrap(std::string_view text, size_t first_indent, size_t indent, size_t width);

constexpr size_t USAGE_WIDTH = 79;

}  // namespace rowscan::cli
