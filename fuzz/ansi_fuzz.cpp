// SPDX-License-Identifier: MIT
// Arbitrary bytes through the ANSI reader, as a whole file (its SAUCE record read too), in each
// encoding and with a small row limit: the planes it gives must be a colour sheet the viewer can
// hold, whatever the file says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "authoring/ansi_reader.h"

namespace {

void check(bool holds)
{
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    using sheet_reader::Encoding;
    constexpr std::size_t WINDOW_ROWS = sheet_reader::MAX_SHEET_BYTES / sheet_reader::ROW_COLUMNS;
    for (const Encoding encoding : {Encoding::automatic, Encoding::utf8, Encoding::cp437}) {
        for (const std::size_t max_rows : {WINDOW_ROWS, std::size_t{3}}) {
            sheet_reader::ReadOptions options;
            options.encoding = encoding;
            options.max_sheet_bytes = max_rows * sheet_reader::ROW_COLUMNS;
            options.ice = size % 2 == 1;
            // The art as the ANSI reader makes it, whatever the format table would say.
            const sheet_reader::Sheet sheet = ansi_reader::read_ansi_art(
                file.substr(0, sauce::find(file).data_bytes), sauce::find(file), options);
            check(sheet.rows_shown <= max_rows && sheet.rows_shown <= sheet.rows);
            check(sheet.text.size() == sheet.rows_shown * sheet_reader::ROW_COLUMNS);
            check(sheet.attributes.size() == sheet.text.size());
            check(sheet.warnings.size() <= sheet_reader::MAX_REPORTED_WARNINGS + 1);
            check(sheet.encoding != Encoding::automatic);
            // A NUL in the sheet would end it early for GET_END.
            for (const std::uint8_t c : sheet.text) check(c != 0);
            check(sheet.buffer().size() == sheet.attribute_plane().size());
            check(sheet.buffer().size() <= sheet_reader::MAX_BUFFER_BYTES);
            // Located, and a line however long the file's sequences are.
            for (const sheet_reader::SheetMessage& w : sheet.warnings)
                check(w.line >= 1 && w.column >= 1 && w.message.size() <= 200);
        }
    }
    return 0;
}
