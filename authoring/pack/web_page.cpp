// SPDX-License-Identifier: MIT
#include "authoring/pack/web_page.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "authoring/sheet_reader.h"

namespace authoring::pack {

namespace {

constexpr char END_OF_ELEMENT[] = "</script>";
constexpr char BASE64_DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool is_base64_text(const std::string& text)
{
    for (const char c : text) {
        if (!std::strchr(BASE64_DIGITS, c) && c != '=' && c != '\n' && c != '\r' && c != ' ' &&
            c != '\t')
            return false;
    }
    return true;
}

}  // namespace

std::string base64(const std::vector<std::uint8_t>& bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        const std::uint32_t group =
            bytes[i] << 16 | (left > 1 ? bytes[i + 1] << 8 : 0) | (left > 2 ? bytes[i + 2] : 0);
        out += BASE64_DIGITS[group >> 18 & 63];
        out += BASE64_DIGITS[group >> 12 & 63];
        out += left > 1 ? BASE64_DIGITS[group >> 6 & 63] : '=';
        out += left > 2 ? BASE64_DIGITS[group & 63] : '=';
    }
    return out;
}

std::optional<WebPage> WebPage::load(const std::string& path, std::string* error)
{
    // Only a regular file: a FIFO or a device would be read until it ends, if ever.
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        *error = std::string("cannot read: ") + std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        *error = "cannot read: not a regular file";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes(MAX_PAGE_BYTES + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!in && !in.eof()) {
        *error = std::string("cannot read: ") + std::strerror(errno);
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > MAX_PAGE_BYTES) {
        *error = "larger than any rowscan web page";
        return std::nullopt;
    }
    return parse(bytes, error);
}

std::optional<WebPage> WebPage::parse(const std::string& bytes, std::string* error)
{
    auto bad = [error](const std::string& why) -> std::optional<WebPage> {
        *error = "not a rowscan web page: " + why;
        return std::nullopt;
    };
    const std::size_t element = bytes.find(SHEET_ELEMENT);
    if (element == std::string::npos) return bad("it has no sheet element");
    if (bytes.find(SHEET_ELEMENT, element + 1) != std::string::npos) {
        return bad("it has more than one sheet element");
    }
    const std::size_t content = element + std::strlen(SHEET_ELEMENT);
    const std::size_t end = bytes.find(END_OF_ELEMENT, content);
    if (end == std::string::npos) return bad("its sheet element is not closed");
    if (!is_base64_text(bytes.substr(content, end - content))) {
        return bad("its sheet element holds something other than base64");
    }
    WebPage page;
    page.before_ = bytes.substr(0, content);
    page.after_ = bytes.substr(end);
    return page;
}

std::string WebPage::page_with(const std::vector<std::uint8_t>& sheet) const
{
    return before_ + base64(sheet_reader::sheet_buffer(sheet)) + after_;
}

}  // namespace authoring::pack
