// SPDX-License-Identifier: MIT
// The sheet reader and the build step's source on arbitrary files in each encoding. The first
// byte picks the encoding (its value modulo the number of them, in the order of
// sheet_reader::encodings(): auto, UTF-8, CP437, Latin-1, ...); the rest is the file. Reading
// either gives a sheet the viewer can hold, which written back out as text in either encoding
// reads as the same bytes, and whose generated source holds exactly its buffer, with readable,
// located warnings in file order, at most the cap of them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "authoring/sheet_reader.h"
#include "base/cp437.h"
#include "fuzz/viewer_check.h"
#include "tools/sheetconv/cpp_source.h"

namespace {

using rowscan::fuzz::fail;
using sheet_reader::Encoding;
namespace sr = sheet_reader;

using rowscan::append_utf8;

// The sheet as someone would edit it: a line a row, the last row without its newline if short.
std::string as_text(const std::vector<uint8_t>& sheet, Encoding encoding)
{
    std::string text;
    for (size_t at = 0; at < sheet.size(); at += sr::ROW_COLUMNS) {
        const size_t end = std::min(sheet.size(), at + sr::ROW_COLUMNS);
        for (size_t i = at; i < end; ++i) {
            if (encoding == Encoding::cp437) {
                text += static_cast<char>(sheet[i]);
            } else {
                append_utf8(text, rowscan::unicode_from_cp437(sheet[i]));
            }
        }
        if (end - at == sr::ROW_COLUMNS) text += '\n';
    }
    return text;
}

bool is_text_format(std::string_view format)
{
    return format == "plain text" || format == "ANSI art";
}

bool readable_line(std::string_view text)
{
    if (text.empty()) return false;
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return false;
    }
    return true;
}

void check_warnings(const sr::Sheet& result, std::string_view input)
{
    if (!result.errors.empty()) fail("text with errors: " + result.errors[0].message);
    // The warnings that change the sheet as a whole are kept past the cap.
    const auto leading = static_cast<size_t>(
        std::count_if(result.warnings.begin(), result.warnings.end(),
                      [](const sr::SheetMessage& warning) { return warning.leading; }));
    if (result.warnings.size() > sr::MAX_REPORTED_WARNINGS + leading)
        fail("more warnings kept than the cap");
    if (result.unreported_warnings > 0 && result.warnings.size() < sr::MAX_REPORTED_WARNINGS) {
        fail("warnings left unreported below the cap");
    }
    size_t kinds = 0;
    for (const auto& counted : result.unreported_kinds) kinds += counted.second;
    if (kinds != result.unreported_warnings) fail("the unreported warnings' kinds do not add up");
    const size_t lines = static_cast<size_t>(std::count(input.begin(), input.end(), '\n')) + 1;
    size_t previous_line = 0, previous_column = 0;
    for (const sr::SheetMessage& warning : result.warnings) {
        if (!readable_line(warning.message))
            fail("warning is not one printable line: " + warning.message);
        if (warning.line < 1 || warning.line > lines)
            fail("warning names line " + std::to_string(warning.line));
        if (warning.column < 1) fail("warning names column 0");
        if (warning.line < previous_line ||
            (warning.line == previous_line && warning.column < previous_column)) {
            fail("warnings out of file order");
        }
        previous_line = warning.line, previous_column = warning.column;
        const std::string shown = sr::format_warning("sheet.txt", warning);
        if (shown.rfind("sheet.txt:" + std::to_string(warning.line) + ":", 0) != 0)
            fail("warning line lacks its place: " + shown);
    }
    if (result.rows_shown > result.rows) fail("more rows shown than there are");
    if (result.rows_shown < result.rows && result.warnings.empty())
        fail("rows left out without a warning");
}

// Reads the bytes back out of the generated array and the size out of TEXT_SIZE.
void check_generated_source(const std::vector<uint8_t>& sheet, std::string_view name)
{
    const std::string source = sheetconv::generate_cpp(sheet, name);
    const std::string_view first_line = std::string_view(source).substr(0, source.find('\n'));
    if (first_line.size() < 16 || first_line.substr(first_line.size() - 14) != "; do not edit.") {
        fail("the generated comment line is broken: " + std::string(first_line));
    }
    for (char c : first_line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == 0x7F) {
            fail("the generated comment line can run on: " + std::string(first_line));
        }
    }
    const std::vector<uint8_t> expected = sr::sheet_buffer(sheet);
    std::vector<uint8_t> found;
    const size_t open = source.find("] = {\n");
    const size_t close = source.find("};\n", open);
    if (open == std::string::npos || close == std::string::npos)
        fail("the generated array is missing");
    for (size_t at = source.find("0x", open); at != std::string::npos && at < close;
         at = source.find("0x", at + 4)) {
        found.push_back(static_cast<uint8_t>(std::stoul(source.substr(at + 2, 2), nullptr, 16)));
    }
    if (found != expected) fail("the generated array is not the sheet buffer");
    const std::string size_line = "uint32_t TEXT_SIZE = " + std::to_string(expected.size()) + ";\n";
    if (source.find(size_line) == std::string::npos) fail("TEXT_SIZE does not match the buffer");
}

// For plain ASCII files (printable characters, tabs, line feeds) what the sheet must be is simple
// enough to state independently: tabs to the next multiple of 8, lines padded to 80 columns and
// a wider one going on in the next rows, the last unterminated line left short, the rows that
// fit. Nothing when the file holds anything else, or ends in a SAUCE record. The second part:
// whether it has warnings.
// Whether a text's last 128 bytes are a SAUCE record by its signature and version, which makes
// them no part of the text whatever comes before.
bool ends_in_a_record(std::string_view text)
{
    constexpr std::size_t RECORD_BYTES = 128;
    return text.size() >= RECORD_BYTES && text.substr(text.size() - RECORD_BYTES, 7) == "SAUCE00";
}

std::optional<std::pair<std::vector<uint8_t>, bool>> plain_ascii_sheet(std::string_view input)
{
    if (ends_in_a_record(input)) return std::nullopt;
    std::vector<uint8_t> sheet, row;
    size_t column = 0;
    bool warned = false, full = false;
    auto end_row = [&](bool pad) {
        if (pad) row.resize(sr::ROW_COLUMNS, ' ');
        if (full || sheet.size() + row.size() > sr::MAX_SHEET_BYTES) {
            full = warned = true;
        } else {
            sheet.insert(sheet.end(), row.begin(), row.end());
        }
        row.clear();
    };
    auto put = [&](uint8_t c) {
        if (column > 0 && column % sr::ROW_COLUMNS == 0) {
            end_row(false);
            warned = true;
        }
        row.push_back(c);
        ++column;
    };
    for (char c : input) {
        if (c == '\n') {
            end_row(true);
            column = 0;
        } else if (c == '\t') {
            do {
                put(' ');
            } while (column % sr::TAB_STOP_COLUMNS != 0);
        } else if (c >= 0x20 && c < 0x7F) {
            put(static_cast<uint8_t>(c));
        } else {
            return std::nullopt;
        }
    }
    if (!row.empty()) end_row(false);
    return std::make_pair(sheet, warned);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const std::vector<sr::EncodingInfo>& encodings = sr::encodings();
    sr::ReadOptions options;
    options.encoding = encodings[data[0] % encodings.size()].encoding;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const sr::Sheet result = sr::read_sheet(input, options);
    // A file an art format claims by its magic (XBin, Tundra, IDF) or its SAUCE type is no
    // text; its readers have their own target (art_fuzz.cpp).
    if (!is_text_format(result.format)) return 0;
    // Every text can be shown.
    check_warnings(result, input);
    // UTF-16 and UTF-32 read ASCII bytes as other characters.
    const bool ascii_is_ascii = sr::encoding_info(options.encoding).transcode == nullptr;
    if (const auto expected = ascii_is_ascii ? plain_ascii_sheet(input) : std::nullopt) {
        if (result.text != expected->first) fail("a plain ASCII sheet converts to other bytes");
        if (result.clean() == expected->second) fail("a plain ASCII sheet's warnings are wrong");
    }
    const std::vector<uint8_t>& sheet = result.text;
    if (sheet.size() > sr::MAX_SHEET_BYTES) fail("the sheet is too big for the buffer");
    if (std::find(sheet.begin(), sheet.end(), 0) != sheet.end())
        fail("the sheet holds a NUL, which would end it");
    // Written back out as UTF-8 (each byte its glyph), the sheet reads as the same bytes, and
    // clean; as CP437 too, where it holds none of the bytes that mean something in text.
    for (Encoding written_as : {Encoding::utf8, Encoding::cp437}) {
        if (written_as == Encoding::cp437 &&
            std::any_of(sheet.begin(), sheet.end(), [](uint8_t byte) {
                return byte == '\t' || byte == '\n' || byte == '\r' || byte == 0x1A || byte == 0x1B;
            })) {
            continue;
        }
        const std::string text = as_text(sheet, written_as);
        if (ends_in_a_record(text)) continue;
        // A sheet that starts with an art format's magic ("\x18TUNDRA24", ...) is read as that.
        if (!is_text_format(sr::format_of(text, sauce::find(text)).name)) continue;
        sr::ReadOptions again_options;
        again_options.encoding = written_as;
        const sr::Sheet again = sr::read_sheet(text, again_options);
        if (!again.clean()) {
            fail("the sheet written back out is warned of: " + sr::format_messages("sheet", again));
        }
        if (again.text != sheet) fail("the sheet written back out converts to other bytes");
    }
    // Input names come from the file system and may hold anything; the first bytes stand in.
    check_generated_source(sheet, input.substr(0, 24));
    return 0;
}
