// SPDX-License-Identifier: MIT
#include "authoring/sheet_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace sheet_reader {
namespace {

// CP437 80h-FFh, as IBM defined them and as the VGA ROM font draws them.
constexpr std::array<char32_t, 128> CP437_HIGH = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h Ç ü é â ä à å ç
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88h ê ë è ï î ì Ä Å
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h É æ Æ ô ö ò û ù
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98h ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h á í ó ú ñ Ñ ª º
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8h ¿ ⌐ ¬ ½ ¼ ¡ « »
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h ░ ▒ ▓ │ ┤ ╡ ╢ ╖
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8h ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h └ ┴ ┬ ├ ─ ┼ ╞ ╟
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8h ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8h ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h α ß Γ π Σ σ µ τ
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8h Φ Θ Ω δ ∞ φ ε ∩
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8h ° ∙ · √ ⁿ ² ■ nbsp
};

// What the VGA draws for the control bytes 00h-1Fh. The sheet cannot hold them, but
// people paste these symbols from CP437 charts and deserve to be told why it fails.
constexpr std::array<char32_t, 32> CP437_LOW_GRAPHICS = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00h    ☺ ☻ ♥ ♦ ♣ ♠ •
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08h  ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10h  ► ◄ ↕ ‼ ¶ § ▬ ↨
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18h  ↑ ↓ → ← ∟ ↔ ▲ ▼
};
constexpr char32_t CP437_DEL_GRAPHIC = 0x2302;  // ⌂

constexpr std::uint8_t TAB = 0x09;
constexpr std::uint8_t SPACE = 0x20;
constexpr std::uint8_t DEL = 0x7F;
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
// DOS text ends at its end-of-file mark, Ctrl-Z; .nfo and .diz files often carry one, and
// sometimes a SAUCE record of metadata behind it, which is no part of the text.
constexpr char DOS_END_OF_FILE = '\x1A';

bool is_control(char32_t code_point)
{
    return code_point < SPACE || (code_point >= DEL && code_point <= 0x9F);
}

// The high half sorted by code point, built once, for the UTF-8 direction.
const std::array<std::pair<char32_t, std::uint8_t>, 128>& high_by_code_point()
{
    static const auto table = [] {
        std::array<std::pair<char32_t, std::uint8_t>, 128> sorted{};
        for (std::size_t i = 0; i < CP437_HIGH.size(); ++i) {
            sorted[i] = {CP437_HIGH[i], static_cast<std::uint8_t>(0x80 + i)};
        }
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }();
    return table;
}

std::string hex(std::uint32_t value, int digits)
{
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = DIGITS[value & 0xF];
    return text;
}

std::string byte_name(std::uint8_t byte) { return "0x" + hex(byte, 2); }

std::string code_point_name(char32_t code_point)
{
    // As many digits as it takes, at least four: U+00E9, U+1F3B5.
    return "U+" + hex(code_point, code_point > 0xFFFFF ? 6 : code_point > 0xFFFF ? 5 : 4);
}

// Control codes that turn up in real files, with what they usually mean there.
std::string control_note(char32_t code_point)
{
    switch (code_point) {
    case 0x00: return " (NUL; it would end the sheet early)";
    case 0x0D: return " (a carriage return without a line feed)";
    case 0x1B: return " (escape; ANSI colour codes do not work in the sheet)";
    default: return "";
    }
}

struct Decoded {
    char32_t code_point = 0;
    std::size_t length = 0;  // 0: the bytes at this position are not UTF-8
};

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
Decoded decode_utf8(std::string_view text, std::size_t at)
{
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) return {lead, 1};

    std::size_t length = 0;
    char32_t code_point = 0;
    std::uint8_t second_min = 0x80, second_max = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code_point = lead & 0x0F;
        if (lead == 0xE0) second_min = 0xA0;  // overlong below U+0800
        if (lead == 0xED) second_max = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code_point = lead & 0x07;
        if (lead == 0xF0) second_min = 0x90;  // overlong below U+10000
        if (lead == 0xF4) second_max = 0x8F;  // past U+10FFFF
    } else {
        return {};
    }
    if (at + length > text.size()) return {};
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t next = byte(at + i);
        const std::uint8_t min = i == 1 ? second_min : 0x80;
        const std::uint8_t max = i == 1 ? second_max : 0xBF;
        if (next < min || next > max) return {};
        code_point = (code_point << 6) | (next & 0x3F);
    }
    return {code_point, length};
}

// The line holding the first byte that is not UTF-8, or 0 when the whole text is UTF-8.
std::size_t first_line_not_utf8(std::string_view text)
{
    std::size_t line = 1;
    for (std::size_t at = 0; at < text.size();) {
        const Decoded decoded = decode_utf8(text, at);
        if (decoded.length == 0) return line;
        if (decoded.code_point == '\n') ++line;
        at += decoded.length;
    }
    return 0;
}

bool has_high_bytes(std::string_view text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; });
}

// Converts line after line, collecting every fault; the bytes are kept only while the sheet is
// still good and within its limit, so a huge bad file costs no more memory than a good one.
class Converter {
public:
    Converter(const ReadOptions& options, Encoding encoding, std::string long_row_note)
        : options_(options),
          encoding_(encoding),
          limit_(std::min(options.max_sheet_bytes, MAX_SHEET_BYTES)),
          long_row_note_(std::move(long_row_note))
    {
        result_.encoding = encoding;
    }

    void convert_line(std::string_view line, bool terminated, std::size_t line_number)
    {
        line_ = line_number;
        row_.clear();
        std::size_t column = 0;  // 0-based, counted as displayed
        bool high_bytes = false;
        faults_.clear();
        auto fault = [&](std::string message) {
            // Past column 80 the overlong row is the fault to fix; what else is there waits.
            if (column < ROW_COLUMNS)
                faults_.push_back({line_number, column + 1, std::move(message)});
        };

        for (std::size_t at = 0; at < line.size();) {
            char32_t code_point = static_cast<std::uint8_t>(line[at]);
            if (code_point >= 0x80) high_bytes = true;
            if (encoding_ == Encoding::cp437) {
                ++at;
                if (is_control(code_point) && code_point != TAB && code_point <= DEL) {
                    fault("control character " + byte_name(static_cast<std::uint8_t>(code_point)) +
                          control_note(code_point));
                }
                // 80h-FFh are CP437 characters here, not controls: pass them through.
                if (code_point != TAB) {
                    put(static_cast<std::uint8_t>(code_point), column);
                    continue;
                }
            } else {
                const Decoded decoded = decode_utf8(line, at);
                if (decoded.length == 0) {
                    fault("invalid UTF-8 byte " + byte_name(static_cast<std::uint8_t>(line[at])) +
                          "; the file is read as UTF-8 as asked: if it is CP437, use " +
                          options_.encoding_option + "cp437");
                    ++at;  // resynchronise on the next byte; it still takes a column
                    put(SPACE, column);
                    continue;
                }
                at += decoded.length;
                code_point = decoded.code_point;
                if (code_point != TAB) {
                    std::uint8_t byte = SPACE;
                    if (is_control(code_point)) {
                        fault("control character " + code_point_name(code_point) +
                              control_note(code_point));
                    } else if (const auto cp437 = cp437_from_unicode(code_point)) {
                        byte = *cp437;
                    } else if (const auto control = cp437_control_graphic(code_point)) {
                        fault(code_point_name(code_point) +
                              " is a character the sheet cannot hold: CP437 has it only as the "
                              "control code " +
                              byte_name(*control) + ", and the sheet has no control codes");
                    } else {
                        fault("character " + code_point_name(code_point) + " is not in CP437");
                    }
                    put(byte, column);
                    continue;
                }
            }
            const std::size_t next_stop = (column / TAB_STOP_COLUMNS + 1) * TAB_STOP_COLUMNS;
            while (column < next_stop) put(SPACE, column);
        }

        for (SheetError& fault_found : faults_) report(std::move(fault_found));
        if (column > ROW_COLUMNS) {
            std::string message = "row is " + std::to_string(column) +
                                  " columns long; rows hold at most " + std::to_string(ROW_COLUMNS);
            if (high_bytes) message += long_row_note_;
            report({line_number, ROW_COLUMNS + 1, std::move(message)});
        }
        // A last line without its newline stays short: that is how a sheet ends mid-row.
        if (terminated) {
            while (column < ROW_COLUMNS) put(SPACE, column);
        }
        append_row();
    }

    ReadResult finish()
    {
        if (size_error_at_ != NO_ERROR) {
            result_.errors[size_error_at_].message =
                options_.too_large && options_.max_sheet_bytes < MAX_SHEET_BYTES
                    ? options_.too_large(total_bytes_)
                    : "sheet is " + std::to_string(total_bytes_) + " bytes; it may hold at most " +
                          std::to_string(MAX_SHEET_BYTES) + ", so that with its NUL and " +
                          std::to_string(TRAILING_SPACES) + " spaces it fits the " +
                          std::to_string(MAX_BUFFER_BYTES) +
                          " bytes the viewer's 16-bit row offsets reach";
        }
        if (!result_.ok()) result_.sheet.clear();
        return std::move(result_);
    }

private:
    static constexpr std::size_t NO_ERROR = static_cast<std::size_t>(-1);

    // One column of the row; only the first 80 of an overlong row count towards the sheet.
    void put(std::uint8_t byte, std::size_t& column)
    {
        if (column < ROW_COLUMNS) row_.push_back(byte);
        ++column;
    }

    void append_row()
    {
        const std::size_t before = total_bytes_;
        total_bytes_ += row_.size();
        if (before <= limit_ && total_bytes_ > limit_) {
            // The message waits for the sheet's whole size, known at the end.
            size_error_at_ = report({line_, limit_ - before + 1, std::string()});
        }
        if (result_.ok() && total_bytes_ <= limit_)
            result_.sheet.insert(result_.sheet.end(), row_.begin(), row_.end());
    }

    std::size_t report(SheetError error)
    {
        if (result_.errors.size() >= MAX_REPORTED_ERRORS) {
            ++result_.unreported_errors;
            return NO_ERROR;
        }
        result_.errors.push_back(std::move(error));
        return result_.errors.size() - 1;
    }

    const ReadOptions& options_;
    const Encoding encoding_;
    const std::size_t limit_;
    const std::string long_row_note_;
    ReadResult result_;
    std::vector<std::uint8_t> row_;
    std::vector<SheetError> faults_;
    std::size_t line_ = 0;
    std::size_t total_bytes_ = 0;
    std::size_t size_error_at_ = NO_ERROR;
};

ReadResult file_error(std::string message)
{
    ReadResult result;
    result.errors.push_back({0, 0, std::move(message)});
    return result;
}

std::string file_kind(mode_t mode)
{
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

}  // namespace

std::optional<Encoding> parse_encoding(std::string_view name)
{
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    if (lower == "auto") return Encoding::automatic;
    if (lower == "utf-8" || lower == "utf8") return Encoding::utf8;
    if (lower == "cp437") return Encoding::cp437;
    return std::nullopt;
}

std::string encoding_names() { return "auto, utf-8 or cp437"; }

std::variant<Encoding, std::string> encoding_option(std::string_view name)
{
    if (const std::optional<Encoding> encoding = parse_encoding(name)) return *encoding;
    return "unknown encoding '" + std::string(name) + "' (" + encoding_names() + ")";
}

const char* encoding_name(Encoding encoding)
{
    switch (encoding) {
    case Encoding::automatic: return "auto";
    case Encoding::utf8: return "utf-8";
    case Encoding::cp437: return "cp437";
    }
    return "?";
}

char32_t unicode_from_cp437(std::uint8_t byte)
{
    if (byte < SPACE) return CP437_LOW_GRAPHICS[byte];
    if (byte == DEL) return CP437_DEL_GRAPHIC;
    if (byte < 0x80) return byte;
    return CP437_HIGH[byte - 0x80u];
}

std::optional<std::uint8_t> cp437_from_unicode(char32_t code_point)
{
    if (code_point >= SPACE && code_point < DEL) return static_cast<std::uint8_t>(code_point);
    const auto& table = high_by_code_point();
    const auto found =
        std::lower_bound(table.begin(), table.end(), std::make_pair(code_point, std::uint8_t{0}));
    if (found != table.end() && found->first == code_point) return found->second;
    return std::nullopt;
}

std::optional<std::uint8_t> cp437_control_graphic(char32_t code_point)
{
    if (code_point == CP437_DEL_GRAPHIC) return DEL;
    for (std::size_t i = 1; i < CP437_LOW_GRAPHICS.size(); ++i) {
        if (CP437_LOW_GRAPHICS[i] == code_point) return static_cast<std::uint8_t>(i);
    }
    return std::nullopt;
}

ReadResult read_sheet(std::string_view input, const ReadOptions& options)
{
    input = input.substr(0, input.find(DOS_END_OF_FILE));
    const bool bom = input.substr(0, UTF8_BOM.size()) == UTF8_BOM;
    Encoding encoding = options.encoding;
    std::string long_row_note;
    if (encoding == Encoding::automatic) {
        const std::size_t bad_line = first_line_not_utf8(input);
        encoding = bad_line == 0 ? Encoding::utf8 : Encoding::cp437;
        // A UTF-8 file with one stray byte read as CP437 gets two or three columns for each
        // accented letter or box-drawing character: say so where the rows come out too long.
        if (bad_line != 0) {
            long_row_note = "; the file was read as CP437, since it is not valid UTF-8 (line " +
                            std::to_string(bad_line) + " is not)";
        }
    } else if (encoding == Encoding::cp437 && has_high_bytes(input) &&
               first_line_not_utf8(input) == 0) {
        long_row_note = "; the file was read as CP437 as asked, but it is valid UTF-8: " +
                        options.encoding_option + "utf-8 reads it as that";
    }
    if (encoding == Encoding::utf8 && bom) input.remove_prefix(UTF8_BOM.size());

    Converter converter(options, encoding, long_row_note);
    for (std::size_t line_number = 1; !input.empty(); ++line_number) {
        const std::size_t newline = input.find('\n');
        const bool terminated = newline != std::string_view::npos;
        std::string_view line = input.substr(0, newline);
        input.remove_prefix(terminated ? newline + 1 : input.size());
        if (terminated && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        converter.convert_line(line, terminated, line_number);
    }
    return converter.finish();
}

ReadResult read_sheet_file(const std::string& path, const ReadOptions& options)
{
    // Non-blocking, so that a FIFO without a writer is refused rather than waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return file_error(std::string("cannot read: ") + std::strerror(errno));
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        const int error_number = errno;
        ::close(fd);
        return file_error(std::string("cannot read: ") + std::strerror(error_number));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return file_error("cannot read: " + file_kind(status.st_mode) + ", not a sheet file");
    }
    const std::string too_big = "larger than " + std::to_string(MAX_FILE_BYTES) +
                                " bytes, far more than any sheet the viewer can hold";
    if (static_cast<std::uint64_t>(status.st_size) > MAX_FILE_BYTES) {
        ::close(fd);
        return file_error(too_big);
    }
    std::string content;
    char chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error_number = errno;
            ::close(fd);
            return file_error(std::string("cannot read: ") + std::strerror(error_number));
        }
        if (got == 0) break;
        content.append(chunk, static_cast<std::size_t>(got));
        // The file may grow while it is read.
        if (content.size() > MAX_FILE_BYTES) {
            ::close(fd);
            return file_error(too_big);
        }
    }
    ::close(fd);
    return read_sheet(content, options);
}

std::string format_error(std::string_view path, const SheetError& error)
{
    std::string text(path);
    if (error.line != 0)
        text += ":" + std::to_string(error.line) + ":" + std::to_string(error.column);
    return text + ": error: " + error.message;
}

std::string format_errors(std::string_view path, const ReadResult& result)
{
    std::string text;
    for (const SheetError& error : result.errors) text += format_error(path, error) + "\n";
    if (result.unreported_errors > 0) {
        text += std::string(path) + ": and " + std::to_string(result.unreported_errors) +
                " more error" + (result.unreported_errors == 1 ? "" : "s") + "\n";
    }
    return text;
}

std::vector<std::uint8_t> sheet_buffer(const std::vector<std::uint8_t>& sheet)
{
    std::vector<std::uint8_t> buffer(sheet);
    buffer.push_back(0x00);
    buffer.insert(buffer.end(), TRAILING_SPACES, SPACE);
    return buffer;
}

std::optional<std::vector<std::uint8_t>> read_sheet_buffer(const std::string& path,
                                                           const ReadOptions& options,
                                                           std::FILE* errors)
{
    const ReadResult read = read_sheet_file(path, options);
    if (!read.ok()) {
        std::fputs(format_errors(path, read).c_str(), errors);
        return std::nullopt;
    }
    return sheet_buffer(read.sheet);
}

}  // namespace sheet_reader
