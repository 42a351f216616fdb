// SPDX-License-Identifier: MIT
// The prebuilt web page that rowscan-pack --web puts a sheet into, as the build assembles it
// (frontends/web): the viewer's module, the page's script, and one element that carries the sheet
// buffer the viewer runs on (the sheet, its NUL and 160 spaces) in base64. In the prebuilt page
// that element is empty, and the page shows the sheet built into its module; a page for another
// sheet is the same page with the element filled in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace authoring::pack {

// The page's file name, beside the DOS program image.
constexpr const char* WEB_PAGE_NAME = "rowscan.html";

class WebPage {
public:
    // The element the page's script reads its sheet from.
    static constexpr const char* SHEET_ELEMENT =
        "<script type=\"application/octet-stream\" id=\"rowscan-sheet\">";
    static constexpr std::size_t MAX_PAGE_BYTES = 16u << 20;

    // Loads and checks a page (a packed one too); on failure says why in *error.
    static std::optional<WebPage> load(const std::string& path, std::string* error);
    static std::optional<WebPage> parse(const std::string& bytes, std::string* error);

    // The page showing `sheet` (the sheet proper, CP437 bytes, as the sheet reader gives it).
    std::string page_with(const std::vector<std::uint8_t>& sheet) const;

private:
    std::string before_, after_;  // the page around the element's content
};

std::string base64(const std::vector<std::uint8_t>& bytes);

}  // namespace authoring::pack
