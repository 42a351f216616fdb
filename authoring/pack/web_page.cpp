// SPDX-License-Identifier: MIT
#include "authoring/pack/web_page.h"

#include <cstring>

#include "authoring/sheet_reader.h"
#include "base/read_file.h"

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
    const rowscan::files::FileContents file = rowscan::files::read_file(path, MAX_PAGE_BYTES);
    if (!file.ok()) {
        *error = file.error->fault == rowscan::files::ReadError::Fault::too_large
                     ? "larger than any rowscan web page"
                     : "cannot read: " + file.error->reason();
        return std::nullopt;
    }
    return parse(file.bytes, error);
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
    // The options element follows the sheet's; a page from before it has none.
    const std::size_t options = bytes.find(OPTIONS_ELEMENT, end);
    if (options == std::string::npos) {
        page.between_ = bytes.substr(end);
        return page;
    }
    if (bytes.find(OPTIONS_ELEMENT, options + 1) != std::string::npos) {
        return bad("it has more than one options element");
    }
    const std::size_t options_content = options + std::strlen(OPTIONS_ELEMENT);
    const std::size_t options_end = bytes.find(END_OF_ELEMENT, options_content);
    if (options_end == std::string::npos) return bad("its options element is not closed");
    // What is written there never holds markup; whatever it held is replaced.
    if (bytes.find('<', options_content) < options_end) {
        return bad("its options element holds markup");
    }
    page.between_ = bytes.substr(end, options_content - end);
    page.after_ = bytes.substr(options_end);
    page.has_options_ = true;
    return page;
}

std::string WebPage::page_with(const std::vector<std::uint8_t>& sheet,
                               const PageOptions& options) const
{
    return page_with_buffer(sheet_reader::sheet_buffer(sheet), options, nullptr);
}

std::string WebPage::page_with_buffer(const std::vector<std::uint8_t>& buffer,
                                      const PageOptions& options, const PageSheet* shown) const
{
    std::string page = before_ + base64(buffer) + between_;
    if (has_options_)
        page += (options.any() || (shown && shown->any()) || !options.title.empty()
                     ? options_json(options, shown)
                     : "") +
                after_;
    return page;
}

std::string options_json(const PageOptions& options, const PageSheet* shown)
{
    // Base64 and the words: nothing in it needs escaping, and nothing can end the element.
    std::string json;
    auto add = [&json](const std::string& member) { json += (json.empty() ? "" : ",") + member; };
    if (!options.play.empty())
        add("\"play\":\"" + base64({options.play.begin(), options.play.end()}) + "\"");
    if (options.loop) add("\"loop\":true");
    if (options.embed) add("\"embed\":true");
    if (!options.title.empty())
        add("\"title\":\"" + base64({options.title.begin(), options.title.end()}) + "\"");
    if (options.attribute) add("\"attribute\":" + std::to_string(*options.attribute));
    if (!shown) return "{" + json + "}";
    if (!shown->attributes.empty()) {
        add("\"attributes\":\"" + base64(shown->attributes) + "\"");
        if (shown->ice) add("\"ice\":true");
    }
    // A page without these members shows the sheet in the VGA's own look, as pages from before
    // them did.
    const sheet_reader::SheetLook& look = shown->look;
    if (look.font_tables != 0) {
        add("\"font\":\"" + base64(look.font) + "\"");
        add("\"fontTables\":" + std::to_string(look.font_tables));
        add("\"cellLines\":" + std::to_string(look.font_lines));
    }
    if (look.palette)
        add("\"palette\":\"" + base64({look.palette->begin(), look.palette->end()}) + "\"");
    if (look.eight_dots) add("\"eightDots\":true");
    return "{" + json + "}";
}

}  // namespace authoring::pack
