// SPDX-License-Identifier: MIT
// Arbitrary bytes through the ANSI reader, as a whole file (its SAUCE record read too), in each
// encoding and with a small row limit: the planes it gives must be a colour sheet the viewer can
// hold, whatever the file says, and warnings of a bounded length.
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
    for (const Encoding encoding : {Encoding::automatic, Encoding::utf8, Encoding::cp437}) {
        for (const std::size_t max_rows : {ansi_reader::MAX_WINDOW_ROWS, std::size_t{3}}) {
            ansi_reader::Options options;
            options.encoding = encoding;
            options.max_rows = max_rows;
            options.ice = size % 2 == 1;
            const ansi_reader::ColourSheet sheet = ansi_reader::read_ansi_file(file, options);
            check(sheet.rows <= max_rows && sheet.rows <= sheet.rows_in_file);
            check(sheet.characters.size() == sheet.rows * ansi_reader::ROW_COLUMNS);
            check(sheet.attributes.size() == sheet.characters.size());
            check(sheet.warnings.size() <= ansi_reader::MAX_REPORTED_WARNINGS);
            check(sheet.encoding != Encoding::automatic);
            // A NUL in the sheet would end it early for GET_END.
            for (const std::uint8_t c : sheet.characters) check(c != 0);
            const ansi_reader::Planes planes = ansi_reader::colour_planes(sheet);
            check(planes.buffer.size() == planes.attributes.size());
            check(planes.buffer.size() <= sheet_reader::MAX_BUFFER_BYTES);
            // Located, and a line however long the file's sequences are.
            for (const ansi_reader::Warning& w : sheet.warnings)
                check(w.line >= 1 && w.column >= 1 && w.message.size() <= 200);
        }
    }
    return 0;
}
