// SPDX-License-Identifier: MIT
#include "host/cli/command_line.h"

#include <algorithm>
#include <cstdio>

#include "base/printable_name.h"
#include "host/cli/output_check.h"

namespace rowscan::cli {

namespace {

// An option's name, its alias and its argument, at most this wide, has its help beside it in one
// column; a longer one has its help two spaces after it.
constexpr size_t LABEL_COLUMN_LIMIT = 20;
constexpr size_t OPTION_INDENT = 2;
constexpr size_t LABEL_GAP = 2;

// The program whose command line parse() is reading, for warn().
const char* parsing_program = "rowscan";

const Option HELP_OPTION{"--help", "", "print this usage and exit", {}, "-h"};
const Option VERSION_OPTION{"--version", "", "print the version and exit", {}};

std::string label_of(const Option& option)
{
    std::string label = option.alias.empty() ? option.name : option.alias + ", " + option.name;
    if (!option.argument.empty()) label += " " + option.argument;
    return label;
}

const Option* find_option(const CommandLine& line, std::string_view name)
{
    for (const Option& option : line.options) {
        if (option.name == name || (!option.alias.empty() && option.alias == name)) return &option;
    }
    return nullptr;
}

}  // namespace

std::string wrap(std::string_view text, size_t first_indent, size_t indent, size_t width)
{
    std::string out;
    size_t column = first_indent;
    bool line_has_words = false;
    auto new_line = [&] {
        out += '\n';
        out.append(indent, ' ');
        column = indent;
        line_has_words = false;
    };
    size_t at = 0;
    while (at <= text.size()) {
        const size_t paragraph_end = std::min(text.find('\n', at), text.size());
        const std::string_view paragraph = text.substr(at, paragraph_end - at);
        if (at > 0) new_line();
        size_t word_at = 0;
        while (word_at < paragraph.size()) {
            if (paragraph[word_at] == ' ') {
                ++word_at;
                continue;
            }
            const size_t word_end = std::min(paragraph.find(' ', word_at), paragraph.size());
            const std::string_view word = paragraph.substr(word_at, word_end - word_at);
            if (line_has_words && column + 1 + word.size() > width) new_line();
            if (line_has_words) {
                out += ' ';
                ++column;
            }
            out += word;
            column += word.size();
            line_has_words = true;
            word_at = word_end;
        }
        at = paragraph_end + 1;
    }
    return out + '\n';
}

std::string usage(const CommandLine& line)
{
    std::string text;
    std::vector<std::string> forms = line.forms;
    forms.push_back(line.version ? "--help | --version" : "--help");
    for (size_t i = 0; i < forms.size(); ++i) {
        const std::string start = (i == 0 ? "usage: " : "       ") + line.program + " ";
        text += start + wrap(forms[i], start.size(), start.size(), USAGE_WIDTH);
    }
    if (!line.description.empty()) text += wrap(line.description, 0, 0, USAGE_WIDTH);

    std::vector<const Option*> options;
    for (const Option& option : line.options) options.push_back(&option);
    options.push_back(&HELP_OPTION);
    if (line.version) options.push_back(&VERSION_OPTION);
    size_t column = 0;
    for (const Option* option : options) {
        const size_t width = label_of(*option).size();
        if (width <= LABEL_COLUMN_LIMIT) column = std::max(column, width);
    }
    column += OPTION_INDENT + LABEL_GAP;
    for (const Option* option : options) {
        std::string row = std::string(OPTION_INDENT, ' ') + label_of(*option);
        row.append(row.size() + LABEL_GAP <= column ? column - row.size() : LABEL_GAP, ' ');
        text += row + wrap(option->help, row.size(), column, USAGE_WIDTH);
    }
    if (!line.epilogue.empty()) text += wrap(line.epilogue, 0, 0, USAGE_WIDTH);
    return text;
}

int usage_error(const CommandLine& line, std::string_view message)
{
    const std::string text = usage(line);
    std::fprintf(stderr, "%s: %.*s\n%s", line.program.c_str(), static_cast<int>(message.size()),
                 message.data(), text.c_str());
    return EXIT_USAGE;
}

void warn(std::string_view message)
{
    std::fprintf(stderr, "%s: warning: %.*s\n", parsing_program, static_cast<int>(message.size()),
                 message.data());
}

Take set_flag(bool& flag)
{
    return [&flag](const std::string&) -> Problem {
        flag = true;
        return std::nullopt;
    };
}

Take store_in(std::string& field)
{
    return [&field](const std::string& value) -> Problem {
        field = value;
        return std::nullopt;
    };
}

Take store_in(std::optional<std::string>& field)
{
    return [&field](const std::string& value) -> Problem {
        field = value;
        return std::nullopt;
    };
}

std::optional<int> parse(const CommandLine& line, int argc, const char* const* argv)
{
    parsing_program = line.program.c_str();
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // "-" alone is an operand: standard input or output, by the usual custom.
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            if (!line.operand) {
                return usage_error(line, "unexpected argument " + files::quoted_value(arg));
            }
            if (const Problem problem = line.operand(arg)) return usage_error(line, *problem);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> inline_value;
        if (const size_t equals = arg.find('='); arg[1] == '-' && equals != std::string::npos) {
            name = arg.substr(0, equals);
            inline_value = arg.substr(equals + 1);
        }
        const bool help = name == HELP_OPTION.name || name == HELP_OPTION.alias;
        const bool version = line.version && name == VERSION_OPTION.name;
        const Option* option = help || version ? nullptr : find_option(line, name);
        if (!help && !version && !option)
            return usage_error(line, "unknown option " + files::quoted_value(name));
        const bool takes_value = option && !option->argument.empty();
        if (inline_value && !takes_value) return usage_error(line, name + " takes no value");
        if (help) return write_to_stdout(line.program.c_str(), "the usage", usage(line));
        if (version) return write_to_stdout(line.program.c_str(), "the version", line.version());
        std::string value;
        if (inline_value) {
            value = *inline_value;
        } else if (takes_value) {
            if (i + 1 == argc) return usage_error(line, name + " needs a value");
            value = argv[++i];
        }
        if (const Problem problem = option->take(value)) return usage_error(line, *problem);
    }
    return std::nullopt;
}

}  // namespace rowscan::cli
