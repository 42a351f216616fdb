// SPDX-License-Identifier: MIT
// The table of sheet formats. A new format is a reader file, a row here, a fuzz target, a test
// and a section of rowscan-sheet(5).
#include "authoring/ansi_reader.h"
#include "authoring/art_reader.h"
#include "authoring/sheet_reader.h"

namespace sheet_reader {

namespace {

bool is_ansi_art(std::string_view text, const sauce::Found&, std::string_view)
{
    return ansi_reader::looks_like_ansi(text);
}

bool is_any_text(std::string_view, const sauce::Found&, std::string_view) { return true; }

Sheet read_plain(std::string_view text, const sauce::Found&, const ReadOptions& options)
{
    return read_plain_text(text, options);
}

}  // namespace

const std::vector<Format>& formats()
{
    // Told by magic first (XBin, Tundra, IDF), then by SAUCE type or, without one, by name
    // (BIN, PCBoard, Avatar, ADF), before ANSI art by its escapes: a BIN's cells may hold
    // ESC [ as a character and an attribute.
    static const std::vector<Format> table = {
        {"XBin", true, art_reader::is_xbin, art_reader::read_xbin},
        {"Tundra", true, art_reader::is_tundra, art_reader::read_tundra},
        {"IDF", true, art_reader::is_idf, art_reader::read_idf},
        {"BIN", true, art_reader::is_bin, art_reader::read_bin},
        {"PCBoard", true, art_reader::is_pcboard, art_reader::read_pcboard},
        {"Avatar", true, art_reader::is_avatar, art_reader::read_avatar},
        {"ADF", true, art_reader::is_adf, art_reader::read_adf},
        {"ANSI art", true, is_ansi_art, ansi_reader::read_ansi_art},
        {"plain text", false, is_any_text, read_plain},
    };
    return table;
}

const Format& format_of(std::string_view text, const sauce::Found& found, std::string_view name)
{
    for (const Format& format : formats()) {
        if (format.detect(text, found, name)) return format;
    }
    return formats().back();
}

}  // namespace sheet_reader
