// SPDX-License-Identifier: MIT
// The sheet reader and the build step's source on arbitrary files in each encoding. The first
// byte picks the encoding (its value modulo the number of them, in the order of
// sheet_reader::encodings(): auto, UTF-8, CP437, Latin-1); the rest is the file. Reading
// either gives a sheet the viewer can hold, which written back out as text in either encoding
// reads as the same bytes, and whose generated source holds exactly its buffer; or it gives
// readable, located errors in file order, at most the cap of them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/sheet_reader.h"
#include "fuzz/viewer_check.h"
#include "tools/sheetconv/cpp_source.h"

namespace {

using rowscan::fuzz::fail;
using sheet_reader::Encoding;
namespace sr = sheet_reader;

void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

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
                append_utf8(text, sr::unicode_from_cp437(sheet[i]));
            }
        }
        if (end - at == sr::ROW_COLUMNS) text += '\n';
    }
    return text;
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

void check_errors(const sr::ReadResult& result, std::string_view input)
{
    if (!result.sheet.empty())
        fail("a failed conversion left " + std::to_string(result.sheet.size()) + " bytes");
    if (result.errors.size() > sr::MAX_REPORTED_ERRORS) fail("more errors kept than the cap");
    if (result.unreported_errors > 0 && result.errors.size() != sr::MAX_REPORTED_ERRORS) {
        fail("errors left unreported below the cap");
    }
    const size_t lines = static_cast<size_t>(std::count(input.begin(), input.end(), '\n')) + 1;
    size_t previous_line = 0, previous_column = 0;
    for (const sr::SheetError& error : result.errors) {
        if (!readable_line(error.message))
            fail("error message is not one printable line: " + error.message);
        if (error.line < 1 || error.line > lines)
            fail("error names line " + std::to_string(error.line));
        if (error.column < 1) fail("error names column 0");
        if (error.line < previous_line ||
            (error.line == previous_line && error.column < previous_column)) {
            fail("errors out of file order");
        }
        previous_line = error.line, previous_column = error.column;
        const std::string shown = sr::format_error("sheet.txt", error);
        if (shown.rfind("sheet.txt:" + std::to_string(error.line) + ":", 0) != 0)
            fail("error line lacks its place: " + shown);
    }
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
// enough to state independently: tabs to the next multiple of 8, lines padded to 80 columns, the
// last unterminated line left short, any line over 80 columns refused. Nothing when the file
// holds anything else, or is too long to fit.
std::optional<std::optional<std::vector<uint8_t>>> plain_ascii_sheet(std::string_view input)
{
    std::vector<uint8_t> sheet;
    size_t column = 0;
    bool too_long = false;
    for (char c : input) {
        if (c == '\n') {
            if (column > sr::ROW_COLUMNS) too_long = true;
            while (column < sr::ROW_COLUMNS) sheet.push_back(' '), ++column;
            column = 0;
        } else if (c == '\t') {
            do {
                sheet.push_back(' ');
            } while (++column % sr::TAB_STOP_COLUMNS != 0);
        } else if (c >= 0x20 && c < 0x7F) {
            sheet.push_back(static_cast<uint8_t>(c));
            ++column;
        } else {
            return std::nullopt;
        }
    }
    if (column > sr::ROW_COLUMNS) too_long = true;
    if (sheet.size() > sr::MAX_SHEET_BYTES && !too_long) return std::nullopt;
    if (too_long) return std::optional<std::vector<uint8_t>>();
    return std::optional<std::vector<uint8_t>>(sheet);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const std::vector<sr::EncodingInfo>& encodings = sr::encodings();
    sr::ReadOptions options;
    options.encoding = encodings[data[0] % encodings.size()].encoding;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const sr::ReadResult result = sr::read_sheet(input, options);
    if (const auto expected = plain_ascii_sheet(input)) {
        if (!*expected && result.ok()) fail("a line over 80 columns was accepted");
        if (*expected && !result.ok())
            fail("a plain ASCII sheet was refused: " + result.errors[0].message);
        if (*expected && result.sheet != **expected)
            fail("a plain ASCII sheet converts to other bytes");
    }
    if (!result.ok()) {
        check_errors(result, input);
        return 0;
    }
    const std::vector<uint8_t>& sheet = result.sheet;
    if (sheet.size() > sr::MAX_SHEET_BYTES) fail("the sheet is too big for the buffer");
    for (uint8_t byte : sheet) {
        if (byte < 0x20 || byte == 0x7F)
            fail("the sheet holds control byte " + std::to_string(byte));
    }
    for (Encoding written_as : {Encoding::utf8, Encoding::cp437}) {
        sr::ReadOptions again_options;
        again_options.encoding = written_as;
        const sr::ReadResult again = sr::read_sheet(as_text(sheet, written_as), again_options);
        if (!again.ok())
            fail("the sheet written back out does not convert: " + again.errors[0].message);
        if (again.sheet != sheet) fail("the sheet written back out converts to other bytes");
    }
    // Input names come from the file system and may hold anything; the first bytes stand in.
    check_generated_source(sheet, input.substr(0, 24));
    return 0;
}
