// SPDX-License-Identifier: MIT
#include "host/cli/sheet_options.h"

#include <array>
#include <variant>

#include "authoring/staged_output.h"
#include "base/printable_name.h"

namespace rowscan::cli {

namespace {

// The 16 colours of the text attribute, in the VGA's order (a foreground's bit 3 is its
// intensity); CMake's copy is cmake/sheet_attribute.cmake.
constexpr std::array<const char*, 16> COLOUR_NAMES = {
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light-grey",    "dark-grey", "light-blue", "light-green", "light-cyan",
    "light-red", "light-magenta", "yellow",    "white"};
constexpr std::size_t BACKGROUNDS = 8;  // bit 7 of the attribute blinks

std::optional<std::uint8_t> colour_of(const std::string& name)
{
    for (std::size_t c = 0; c < COLOUR_NAMES.size(); ++c) {
        if (name == COLOUR_NAMES[c]) return static_cast<std::uint8_t>(c);
    }
    return std::nullopt;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string colour_names()
{
    std::string out;
    for (std::size_t c = 0; c < COLOUR_NAMES.size(); ++c) {
        out += std::string(c == 0                         ? ""
                           : c + 1 == COLOUR_NAMES.size() ? " or "
                                                          : ", ") +
               COLOUR_NAMES[c];
    }
    return out;
}

std::string attribute_name(std::uint8_t attribute)
{
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string name = {DIGITS[attribute >> 4], DIGITS[attribute & 0xF], 'h'};
    name += std::string(", ") + COLOUR_NAMES[attribute & 0xF] + " on " +
            COLOUR_NAMES[(attribute >> 4) & 0x7];
    if ((attribute & 0x80) != 0) name += ", blinking";
    return name;
}

std::variant<std::uint8_t, std::string> parse_attribute(const std::string& text)
{
    if (text.size() == 2 && hex_digit(text[0]) >= 0 && hex_digit(text[1]) >= 0)
        return static_cast<std::uint8_t>(hex_digit(text[0]) << 4 | hex_digit(text[1]));
    const std::string bad = "bad attribute " + files::quoted_value(text) + ": ";
    const std::size_t on = text.find("-on-");
    const std::string foreground = text.substr(0, on);
    const std::optional<std::uint8_t> fg = colour_of(foreground);
    if (!fg) {
        return bad +
               "two hex digits (1F), a colour or a colour on a background (white-on-blue), "
               "the colours " +
               colour_names();
    }
    if (on == std::string::npos) return *fg;
    const std::optional<std::uint8_t> bg = colour_of(text.substr(on + 4));
    if (!bg || *bg >= BACKGROUNDS) {
        std::string dark;
        for (std::size_t c = 0; c < BACKGROUNDS; ++c)
            dark += std::string(c == 0                 ? ""
                                : c + 1 == BACKGROUNDS ? " or "
                                                       : ", ") +
                    COLOUR_NAMES[c];
        return bad + "a background is " + dark + " (a bright one would blink)";
    }
    return static_cast<std::uint8_t>(*bg << 4 | *fg);
}

std::optional<std::string> unseen_attribute_warning(std::uint8_t attribute)
{
    if ((attribute & 0x0Fu) != ((attribute >> 4) & 0x07u)) return std::nullopt;
    return "attribute " + attribute_name(attribute) + ": a plain sheet's text would not be seen";
}

namespace {

Option attribute_option(std::optional<std::uint8_t>& attribute)
{
    return {"--attribute", "A",
            "show a plain sheet in the text attribute A instead of the build's (02h, green on "
            "black, unless it was built with another): two hex digits (1F, where 8 in the first "
            "blinks), a colour, on black, or a colour on a background (white-on-blue), of " +
                colour_names() +
                "; a background is one of the first eight. A colour sheet keeps its own colours",
            [&attribute](const std::string& value) -> Problem {
                const auto parsed = parse_attribute(value);
                if (const std::string* error = std::get_if<std::string>(&parsed)) return *error;
                attribute = *std::get_if<std::uint8_t>(&parsed);
                if (const auto warning = unseen_attribute_warning(*attribute)) warn(*warning);
                return std::nullopt;
            }};
}

}  // namespace

std::vector<Option> SheetDoor::options(const DoorRows& rows)
{
    std::vector<Option> options;
    if (rows.sheet_option) {
        options.push_back({"--sheet", "FILE",
                           "run on the sheet file FILE (a line a row, as the build reads it, or "
                           "ANSI art; - for standard input) instead of the built-in sheet",
                           store_in(path)});
    }
    options.push_back(
        {"--encoding", "E",
         "how the sheet file is read: " + sheet_reader::encoding_names() +
             "; auto, the default, reads it as its byte order mark or its bytes show, and says "
             "how",
         [this](const std::string& value) -> Problem {
             const auto chosen = sheet_reader::encoding_option(value);
             if (const std::string* error = std::get_if<std::string>(&chosen)) return *error;
             encoding = *std::get_if<sheet_reader::Encoding>(&chosen);
             encoding_given = true;
             return std::nullopt;
         }});
    options.push_back(
        {"--ice", "",
         "show ANSI art in iCE colours: attribute bit 7 a bright background, where it would "
         "blink the foreground, as when the file's SAUCE record has the iCE flag (most art "
         "files have no record to say so). A plain sheet is shown as without it",
         set_flag(ice)});
    if (rows.attribute) options.push_back(attribute_option(attribute));
    if (!rows.lenient_help.empty())
        options.push_back({"--lenient", "", rows.lenient_help, set_flag(lenient)});
    return options;
}

Problem SheetDoor::check() const
{
    if (encoding_given && !path) return "--encoding goes with --sheet";
    if (ice && !path) return "--ice goes with --sheet";
    return std::nullopt;
}

Problem SheetDoor::output_problem(const std::string& output) const
{
    // The rename would put the output in place of the sheet it is made of.
    if (path && *path != sheet_reader::STANDARD_INPUT && authoring::same_file(output, *path))
        return std::string("it is the sheet file");
    return std::nullopt;
}

sheet_reader::ReadOptions SheetDoor::read_options() const
{
    sheet_reader::ReadOptions options;
    options.encoding = encoding;
    options.ice = ice;
    // The viewer pans a wide colour sheet: its rows are kept whole.
    options.keep_width = true;
    return options;
}

std::string SheetDoor::notes(const sheet_reader::Sheet& sheet) const
{
    if (!path) return {};
    return sheet_reader::format_unused_options(*path, sheet, ice, attribute.has_value());
}

std::optional<sheet_reader::Sheet> SheetDoor::read(std::FILE* messages) const
{
    return read(messages, read_options());
}

std::optional<sheet_reader::Sheet> SheetDoor::read(std::FILE* messages,
                                                   const sheet_reader::ReadOptions& options) const
{
    if (!path) return std::nullopt;
    sheet_reader::Sheet sheet = sheet_reader::read_sheet_file(*path, options);
    std::fputs((sheet_reader::format_messages(*path, sheet) + notes(sheet)).c_str(), messages);
    if (!sheet.ok()) return std::nullopt;
    return sheet;
}

}  // namespace rowscan::cli
