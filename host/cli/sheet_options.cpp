// SPDX-License-Identifier: MIT
#include "host/cli/sheet_options.h"

#include <variant>

namespace rowscan::cli {

Problem SheetChoice::check() const
{
    if (encoding_given && !path) return "--encoding goes with --sheet";
    return std::nullopt;
}

Option sheet_file_option(SheetChoice& choice)
{
    return {"--sheet", "FILE",
            "run on the sheet file FILE (a line a row, as the build reads it; - for standard "
            "input) instead of the built-in sheet",
            [&choice](const std::string& value) -> Problem {
                choice.path = value;
                return std::nullopt;
            }};
}

Option sheet_encoding_option(SheetChoice& choice)
{
    return {"--encoding", "E",
            "how the sheet file is read: " + sheet_reader::encoding_names() +
                "; auto, the default, reads it as UTF-8 if it is valid UTF-8, else as CP437",
            [&choice](const std::string& value) -> Problem {
                const auto encoding = sheet_reader::encoding_option(value);
                if (const std::string* error = std::get_if<std::string>(&encoding)) return *error;
                choice.encoding = *std::get_if<sheet_reader::Encoding>(&encoding);
                choice.encoding_given = true;
                return std::nullopt;
            }};
}

}  // namespace rowscan::cli
