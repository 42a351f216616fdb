// SPDX-License-Identifier: MIT
// Arbitrary bytes through each art format's reader (BIN, XBin, ADF, IDF, Tundra, PCBoard,
// Avatar), the first byte picking which, the rest a whole file (its SAUCE record read too), with
// the viewer's row limit and a small one; and the same file through the one reading under each
// format's file name. Whatever the file claims, the sheet is one the viewer can hold, its
// messages located lines, its palette and font ones the VGA can take.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "authoring/sheet_reader.h"

namespace {

namespace sr = sheet_reader;

void check(bool holds)
{
    if (!holds) std::abort();
}

bool is_art(const sr::Format& format)
{
    return format.colour && std::string_view(format.name) != "ANSI art";
}

void check_sheet(const sr::Sheet& sheet, std::size_t max_rows)
{
    for (const sr::SheetMessage& m : sheet.errors)
        check(!m.message.empty() && m.message.size() < 200);
    for (const sr::SheetMessage& m : sheet.warnings) {
        check(!m.message.empty() && m.message.size() < 200);
        for (const char c : m.message) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
        // A text format's by line and column, a binary one's by byte in its message.
        check((m.line >= 1 && m.column >= 1) || (m.line == 0 && m.column == 0));
    }
    // Those true of the sheet as a whole (its wrap, its palette and font, its colours, the rows
    // left out) are never capped, and there are few of them; the rest are counted by kind.
    std::size_t leading = 0;
    for (const sr::SheetMessage& m : sheet.warnings) leading += m.leading ? 1 : 0;
    check(leading <= 5);
    check(sheet.warnings.size() <= sr::MAX_REPORTED_WARNINGS + leading);
    std::size_t counted = 0;
    for (const auto& kind : sheet.unreported_kinds) counted += kind.second;
    check(counted == sheet.unreported_warnings);
    if (!sheet.ok()) {
        check(sheet.text.empty() && sheet.attributes.empty());
        return;
    }
    check(sheet.colour());
    check(sheet.rows_shown <= max_rows && sheet.rows_shown <= sheet.rows);
    check(sheet.text.size() == sheet.rows_shown * sr::ROW_COLUMNS);
    check(sheet.attributes.size() == sheet.text.size());
    check(sheet.rows_shown == sheet.rows || sheet.warning_count() > 0);
    // A NUL in the sheet would end it early for GET_END.
    for (const std::uint8_t c : sheet.text) check(c != 0);
    check(sheet.buffer().size() == sheet.attribute_plane().size());
    check(sheet.buffer().size() <= sr::MAX_BUFFER_BYTES);
    // XBin's 16-bit width, or IDF's 16-bit right column plus one.
    check(sheet.columns >= 1 && sheet.columns <= 65536);
    if (sheet.palette) {
        for (const sr::Rgb6& c : *sheet.palette) check(c.red < 64 && c.green < 64 && c.blue < 64);
    }
    if (sheet.font) {
        check(sheet.font->height >= 1 && sheet.font->height <= 32);
        check(sheet.font->characters == 256 || sheet.font->characters == 512);
        check(sheet.font->glyphs.size() == sheet.font->height * sheet.font->characters);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    std::vector<const sr::Format*> art;
    for (const sr::Format& format : sr::formats()) {
        if (is_art(format)) art.push_back(&format);
    }
    const sr::Format& format = *art[data[0] % art.size()];
    const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
    const sauce::Found found = sauce::find(file);
    constexpr std::size_t VIEWER_ROWS = sr::MAX_SHEET_BYTES / sr::ROW_COLUMNS;
    for (const std::size_t max_rows : {VIEWER_ROWS, std::size_t{3}}) {
        sr::ReadOptions options;
        options.max_sheet_bytes = max_rows * sr::ROW_COLUMNS;
        options.ice = size % 2 == 1;
        check_sheet(format.read(file.substr(0, found.data_bytes), found, options), max_rows);
    }
    // The one reading, as a file of each name the table tells formats by.
    for (const char* name : {"f.bin", "f.adf", "f.pcb", "f.avt"}) {
        const sr::Sheet sheet = sr::read_sheet(file, {}, name);
        if (sheet.colour() || !sheet.ok()) check_sheet(sheet, VIEWER_ROWS);
    }
    return 0;
}
