// SPDX-License-Identifier: MIT
#include "authoring/sauce.h"

#include "authoring/code_pages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "base/cp437.h"
#include "base/printable_name.h"

namespace sauce {

using rowscan::utf8_from_cp437;
namespace {

constexpr std::string_view RECORD_ID = "SAUCE";
constexpr std::string_view RECORD_ID_AND_VERSION = "SAUCE00";
constexpr std::string_view COMMENT_ID = "COMNT";
constexpr char END_OF_FILE_MARK = '\x1A';

// Where each field sits in the record.
constexpr std::size_t VERSION_AT = 5, TITLE_AT = 7, AUTHOR_AT = 42, GROUP_AT = 62, DATE_AT = 82,
                      FILE_SIZE_AT = 90, DATA_TYPE_AT = 94, FILE_TYPE_AT = 95, TINFO_AT = 96,
                      COMMENTS_AT = 104, FLAGS_AT = 105, TINFOS_AT = 106;
constexpr std::size_t TITLE_BYTES = 35, NAME_BYTES = 20, DATE_BYTES = 8, TINFOS_BYTES = 22;

// A text field: up to its first NUL, trailing spaces cut (writers pad with either).
std::string text_field(std::string_view record, std::size_t at, std::size_t bytes)
{
    std::string_view field = record.substr(at, bytes);
    field = field.substr(0, field.find('\0'));
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    return std::string(field);
}

std::uint16_t word_at(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint8_t byte_at(std::string_view bytes, std::size_t at)
{
    return static_cast<unsigned char>(bytes[at]);
}

bool is_text_file_type(std::uint8_t file_type)
{
    // ASCII, ANSi, ANSiMation, PCBoard, Avatar, TundraDraw give columns and rows.
    return file_type <= 2 || file_type == 4 || file_type == 5 || file_type == 8;
}

bool valid_date(std::string_view date)
{
    if (date.size() != DATE_BYTES) return false;
    for (const char c : date) {
        if (c < '0' || c > '9') return false;
    }
    const int month = (date[4] - '0') * 10 + (date[5] - '0');
    const int day = (date[6] - '0') * 10 + (date[7] - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

Record parse_record(std::string_view record)
{
    Record r;
    r.version = std::string(record.substr(VERSION_AT, 2));
    r.title = text_field(record, TITLE_AT, TITLE_BYTES);
    r.author = text_field(record, AUTHOR_AT, NAME_BYTES);
    r.group = text_field(record, GROUP_AT, NAME_BYTES);
    r.date = text_field(record, DATE_AT, DATE_BYTES);
    r.file_size = static_cast<std::uint32_t>(word_at(record, FILE_SIZE_AT)) |
                  static_cast<std::uint32_t>(word_at(record, FILE_SIZE_AT + 2)) << 16;
    r.data_type = byte_at(record, DATA_TYPE_AT);
    r.file_type = byte_at(record, FILE_TYPE_AT);
    for (std::size_t i = 0; i < 4; ++i) r.tinfo[i] = word_at(record, TINFO_AT + 2 * i);
    r.comment_lines = byte_at(record, COMMENTS_AT);
    r.flags = byte_at(record, FLAGS_AT);
    r.font_name = text_field(record, TINFOS_AT, TINFOS_BYTES);
    return r;
}

bool comment_block_at(std::string_view file, std::size_t record_at, std::size_t lines)
{
    const std::size_t bytes = COMMENT_ID_BYTES + lines * COMMENT_LINE_BYTES;
    return bytes <= record_at && file.substr(record_at - bytes, COMMENT_ID_BYTES) == COMMENT_ID;
}

std::string number(std::size_t n) { return std::to_string(n); }

std::string plural(std::size_t n, const char* one, const char* many)
{
    return number(n) + " " + (n == 1 ? one : many);
}

}  // namespace

bool Record::has_text_flags() const
{
    return (data_type == static_cast<std::uint8_t>(DataType::character) && file_type <= 2) ||
           data_type == static_cast<std::uint8_t>(DataType::binary_text);
}

std::uint16_t Record::width() const
{
    switch (DataType(data_type)) {
    case DataType::character: return is_text_file_type(file_type) ? tinfo[0] : 0;
    case DataType::binary_text: return static_cast<std::uint16_t>(2 * file_type);
    case DataType::xbin: return tinfo[0];
    default: return 0;
    }
}

std::uint16_t Record::height() const
{
    switch (DataType(data_type)) {
    case DataType::character: return is_text_file_type(file_type) ? tinfo[1] : 0;
    case DataType::xbin: return tinfo[1];
    default: return 0;
    }
}

Found find(std::string_view file, std::optional<std::size_t> file_size)
{
    const std::size_t n = file.size();
    const std::size_t total = std::max(file_size.value_or(n), n);
    const std::size_t base = total - n;  // the file offset of file[0]
    Found found;
    found.data_bytes = total;

    // Whether DOS's end-of-file mark comes before `at`: the text has ended there anyway.
    const auto behind_the_mark = [file](std::size_t at) {
        return file.substr(0, at).find(END_OF_FILE_MARK) != std::string_view::npos;
    };
    std::size_t record_at = 0;
    std::string record_bytes;
    // A whole record in the last 128 bytes: "SAUCE00", or behind the mark "SAUCE" of another
    // version. Without the mark, a text whose last bytes merely begin with the word is shown.
    const std::size_t last = n >= RECORD_BYTES ? n - RECORD_BYTES : 0;
    if (n >= RECORD_BYTES &&
        (file.substr(last, RECORD_ID_AND_VERSION.size()) == RECORD_ID_AND_VERSION ||
         (file.substr(last, RECORD_ID.size()) == RECORD_ID && behind_the_mark(last)))) {
        record_at = last;
        record_bytes = std::string(file.substr(record_at));
    } else {
        // A record cut short: its signature in the last 127 bytes, read as far as it goes. Only
        // behind the mark: in a text without one, the word near its end is the text's own.
        const std::size_t from = n > RECORD_BYTES ? n - RECORD_BYTES + 1 : 0;
        const std::size_t hit = file.find(RECORD_ID_AND_VERSION, from);
        if (hit == std::string_view::npos || !behind_the_mark(hit)) return found;
        record_at = hit;
        record_bytes = std::string(file.substr(record_at));
        found.warnings.push_back(
            {base + record_at, "a SAUCE record cut short: " + number(record_bytes.size()) +
                                   " of its " + number(RECORD_BYTES) + " bytes"});
        record_bytes.resize(RECORD_BYTES, '\0');
    }
    Record record = parse_record(record_bytes);
    found.at = base + record_at;
    if (record.version != "00") {
        found.warnings.push_back({base + record_at + VERSION_AT,
                                  "a SAUCE record of version '" + utf8_from_cp437(record.version) +
                                      "', read as version 00"});
    }

    // The comment block: where the record's count puts it, else wherever a COMNT signature
    // sits a whole number of lines before the record.
    std::size_t data_end = record_at;
    std::size_t lines = 0;
    bool block = false;
    if (record.comment_lines > 0 && comment_block_at(file, record_at, record.comment_lines)) {
        lines = record.comment_lines;
        block = true;
    } else {
        for (std::size_t k = 1; k <= MAX_COMMENT_LINES && !block; ++k) {
            if (comment_block_at(file, record_at, k)) {
                lines = k;
                block = true;
            }
        }
        if (block) {
            found.warnings.push_back(
                {base + record_at + COMMENTS_AT,
                 "the SAUCE record counts " +
                     plural(record.comment_lines, "comment line", "comment lines") +
                     ", but the comment block before it has " + number(lines)});
        } else if (record.comment_lines > 0) {
            found.warnings.push_back(
                {base + record_at + COMMENTS_AT,
                 "the SAUCE record counts " +
                     plural(record.comment_lines, "comment line", "comment lines") +
                     ", but no comment block (COMNT) comes before it"});
        }
    }
    if (block) {
        const std::size_t block_at = record_at - COMMENT_ID_BYTES - lines * COMMENT_LINE_BYTES;
        found.comments_at = base + block_at;
        for (std::size_t i = 0; i < lines; ++i) {
            record.comments.push_back(text_field(
                file, block_at + COMMENT_ID_BYTES + i * COMMENT_LINE_BYTES, COMMENT_LINE_BYTES));
        }
        data_end = block_at;
    }
    if (data_end > 0 && file[data_end - 1] == END_OF_FILE_MARK) {
        found.eof_mark = true;
        --data_end;
    }
    found.data_bytes = base + data_end;

    if (record.file_size != 0 && record.file_size != found.data_bytes) {
        found.warnings.push_back({base + record_at + FILE_SIZE_AT,
                                  "the SAUCE record's FileSize says " + number(record.file_size) +
                                      " bytes, but " + number(found.data_bytes) +
                                      " come before it (FileSize is not used)"});
    }
    if (!record.date.empty() && !valid_date(record.date)) {
        found.warnings.push_back(
            {base + record_at + DATE_AT,
             "the SAUCE record's date '" + utf8_from_cp437(record.date) + "' is not CCYYMMDD"});
    }
    if (record.data_type > static_cast<std::uint8_t>(DataType::executable)) {
        found.warnings.push_back({base + record_at + DATA_TYPE_AT,
                                  "the SAUCE record's data type " + number(record.data_type) +
                                      " is none that SAUCE defines"});
    }
    if (record.has_text_flags() && record.letter_spacing() == LetterSpacing::invalid) {
        found.warnings.push_back({base + record_at + FLAGS_AT,
                                  "the SAUCE record's letter spacing bits are 11, which means "
                                  "nothing"});
    }
    if (record.has_text_flags() && record.aspect_ratio() == AspectRatio::invalid) {
        found.warnings.push_back({base + record_at + FLAGS_AT,
                                  "the SAUCE record's aspect ratio bits are 11, which means "
                                  "nothing"});
    }
    found.record = std::move(record);
    return found;
}

std::optional<Tail> read_tail(const std::string& path, std::string* error)
{
    const std::string name = rowscan::files::printable_name(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = name + ": cannot read: " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        *error = name + ": cannot read: " +
                 (S_ISDIR(status.st_mode) ? "a directory" : "not a regular file");
        ::close(fd);
        return std::nullopt;
    }
    Tail tail;
    tail.file_size = static_cast<std::size_t>(status.st_size);
    const std::size_t want = std::min(tail.file_size, MAX_TAIL_BYTES);
    tail.bytes.resize(want);
    std::size_t got = 0;
    const off_t from = static_cast<off_t>(tail.file_size - want);
    while (got < want) {
        const ssize_t r =
            ::pread(fd, tail.bytes.data() + got, want - got, from + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            *error = name + ": cannot read: " + std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (r == 0) break;  // shrunk meanwhile: what there is
        got += static_cast<std::size_t>(r);
    }
    tail.bytes.resize(got);
    ::close(fd);
    return tail;
}

std::string title_line(const Record& record)
{
    if (record.title.empty()) return {};
    std::string line = utf8_from_cp437(record.title);
    if (!record.author.empty()) line += " by " + utf8_from_cp437(record.author);
    if (!record.group.empty()) line += " / " + utf8_from_cp437(record.group);
    return line;
}

const char* data_type_name(std::uint8_t data_type)
{
    static constexpr const char* NAMES[] = {"none",   "character", "bitmap",
                                            "vector", "audio",     "binary text",
                                            "XBin",   "archive",   "executable"};
    return data_type < std::size(NAMES) ? NAMES[data_type] : "unknown";
}

const char* file_type_name(std::uint8_t data_type, std::uint8_t file_type)
{
    static constexpr const char* CHARACTER[] = {"ASCII",      "ANSi",    "ANSiMation",
                                                "RIP script", "PCBoard", "Avatar",
                                                "HTML",       "source",  "TundraDraw"};
    static constexpr const char* BITMAP[] = {"GIF", "PCX", "LBM/IFF", "TGA", "FLI", "FLC", "BMP",
                                             "GL",  "DL",  "WPG",     "PNG", "JPG", "MPG", "AVI"};
    static constexpr const char* ARCHIVE[] = {"ZIP", "ARJ", "LZH", "ARC", "TAR",
                                              "ZOO", "RAR", "UC2", "PAK", "SQZ"};
    switch (DataType(data_type)) {
    case DataType::none: return "none";
    case DataType::character:
        return file_type < std::size(CHARACTER) ? CHARACTER[file_type] : "unknown";
    case DataType::bitmap: return file_type < std::size(BITMAP) ? BITMAP[file_type] : "unknown";
    case DataType::vector: return file_type == 0 ? "DXF" : file_type == 1 ? "DWG" : "vector";
    case DataType::audio: return "audio";
    case DataType::binary_text: return "its width in pairs of columns";
    case DataType::xbin: return "XBin";
    case DataType::archive: return file_type < std::size(ARCHIVE) ? ARCHIVE[file_type] : "unknown";
    case DataType::executable: return "executable";
    }
    return "unknown";
}

std::string describe(std::string_view path, const Found& found)
{
    const std::string name = rowscan::files::printable_name(path);
    if (!found.record) {
        return name + ": no SAUCE record (" + plural(found.data_bytes, "byte", "bytes") +
               " of text)\n";
    }
    const Record& r = *found.record;
    std::string out = name + ": a SAUCE record at byte " + number(*found.at);
    if (found.comments_at) out += ", its comments at byte " + number(*found.comments_at);
    out += "; the text is the " + plural(found.data_bytes, "byte", "bytes") + " before " +
           (found.eof_mark ? "the end-of-file mark (1Ah)" : "them") + "\n";
    const auto field = [&out](const char* label, const std::string& value) {
        out += "  ";
        out += label;
        out += std::string(18 - std::strlen(label), ' ') + value + "\n";
    };
    const auto or_none = [](const std::string& cp437) {
        return cp437.empty() ? std::string("(none)") : utf8_from_cp437(cp437);
    };
    field("version", or_none(r.version));
    field("title", or_none(r.title));
    field("author", or_none(r.author));
    field("group", or_none(r.group));
    std::string date = or_none(r.date);
    if (valid_date(r.date)) {
        date = r.date.substr(0, 4) + "-" + r.date.substr(4, 2) + "-" + r.date.substr(6, 2);
    }
    field("date", date);
    field("file size",
          number(r.file_size) + " (not used: the record's place says where the text ends)");
    field("data type", number(r.data_type) + ", " + data_type_name(r.data_type));
    field("file type", number(r.file_type) + ", " + file_type_name(r.data_type, r.file_type));
    field("TInfo1-4", number(r.tinfo[0]) + " " + number(r.tinfo[1]) + " " + number(r.tinfo[2]) +
                          " " + number(r.tinfo[3]));
    if (r.width() != 0) {
        field("width", plural(r.width(), "column", "columns") +
                           ": rowscan shows 80 columns, as DOS did, narrower art as written and a "
                           "longer row wrapped at 80");
    }
    if (r.height() != 0) field("height", plural(r.height(), "row", "rows"));
    char flags[8];
    std::snprintf(flags, sizeof flags, "%02Xh", r.flags);
    field("flags",
          std::string(flags) + (r.has_text_flags() ? "" : " (not used by this file type)"));
    if (r.has_text_flags()) {
        field("  iCE colour",
              r.ice_colour() ? "on (bright backgrounds, no blinking): rowscan turns blinking off "
                               "for ANSI art and shows attribute bit 7 as a bright background"
                             : "off (attribute bit 7 blinks, as the VGA does by default)");
        static constexpr const char* SPACING[] = {"no preference", "8 pixels", "9 pixels",
                                                  "invalid (11)"};
        field("  letter spacing",
              std::string(SPACING[static_cast<int>(r.letter_spacing())]) +
                  ": rowscan draws cells of 9 pixels, as the VGA's text mode, and picks a font "
                  "drawn for 8 where it says 8");
        static constexpr const char* ASPECT[] = {"no preference",
                                                 "legacy (stretched, as a CRT showed it)",
                                                 "square pixels", "invalid (11)"};
        field("  aspect ratio", std::string(ASPECT[static_cast<int>(r.aspect_ratio())]) +
                                    ": rowscan always draws at 4:3, as a VGA monitor showed "
                                    "720x400");
        const FontRequest request = font_request(r);
        field("font",
              (r.font_name.empty() ? std::string("(none)") : utf8_from_cp437(r.font_name)) +
                  (request.name.empty() ? ": the VGA's own 8x16 font"
                   : request.available  ? ": " + code_pages::title(request.code_page) + ", " +
                                             std::to_string(request.height) + " lines"
                                       : ": not available (the VGA's is used)"));
    } else if (!r.font_name.empty()) {
        field("TInfoS", utf8_from_cp437(r.font_name));
    }
    field("comments", plural(r.comments.size(), "line", "lines"));
    for (const std::string& line : r.comments) out += "    " + utf8_from_cp437(line) + "\n";
    if (!found.warnings.empty())
        field("warnings", number(found.warnings.size()) + " (on standard error)");
    return out;
}

FontRequest font_request(const Record& record)
{
    FontRequest request;
    if (!record.has_text_flags() || record.font_name.empty()) return request;
    request.name = record.font_name;
    const std::string quoted = "its SAUCE font \"" + utf8_from_cp437(record.font_name) + "\"";
    static constexpr struct {
        const char* name;
        std::size_t height;
    } IBM[] = {
        {"IBM VGA50", 8}, {"IBM VGA25G", 19}, {"IBM VGA", 16}, {"IBM EGA43", 8}, {"IBM EGA", 14}};
    std::string_view name = record.font_name;
    for (const auto& ibm : IBM) {
        const std::string_view stem = ibm.name;
        if (name.substr(0, stem.size()) != stem) continue;
        std::string_view rest = name.substr(stem.size());
        if (!rest.empty() && rest.front() != ' ') continue;  // "IBM VGA50" is not "IBM VGA"
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        unsigned code_page = 0;
        bool digits = !rest.empty() && rest.size() <= 5;
        for (const char c : rest) {
            digits = digits && c >= '0' && c <= '9';
            code_page = code_page * 10 + static_cast<unsigned>(c - '0');
        }
        if (!rest.empty() && !digits) break;  // "IBM VGA MIK": a code page with no number
        request.ibm = true;
        request.code_page = rest.empty() ? code_pages::DEFAULT : code_page;
        request.height = ibm.height;
        const bool page_known = code_pages::known(request.code_page);
        const bool height_known = code_pages::has_height(request.height);
        request.available = page_known && height_known;
        if (!page_known) {
            request.note = quoted + " is not available: there is no font of code page " +
                           std::to_string(request.code_page) + "; shown in code page 437";
            request.code_page = code_pages::DEFAULT;
        } else if (!height_known) {
            request.note = quoted + " is not available: there is no font of " +
                           std::to_string(request.height) + " lines; shown at 16";
        }
        if (!height_known) request.height = 16;
        return request;
    }
    request.note = quoted + " is not available; shown in the VGA's";
    return request;
}

std::string format_warnings(std::string_view path, const Found& found)
{
    const std::string name = rowscan::files::printable_name(path);
    std::string out;
    for (const Warning& w : found.warnings)
        out += name + ": warning: byte " + number(w.offset) + ": " + w.message + "\n";
    return out;
}

}  // namespace sauce
