// SPDX-License-Identifier: MIT
// The prebuilt web page that rowscan-pack --web puts a sheet into, as the build assembles it
// (frontends/web): the viewer's module, the page's script, one element that carries the sheet
// buffer the viewer runs on (the sheet, its NUL and 160 spaces) in base64, and one that carries
// as JSON what else the page is asked to do (a key script to play, in base64, whether to loop it,
// whether to leave the legend out) and what else it shows of the sheet (its attribute plane, its
// font and palette). In the prebuilt page both are empty, and the page shows the
// sheet built into its module; a page for another sheet is the same page with them filled in.
// Both are data, never run, so the page's Content-Security-Policy, made of the hashes of its
// scripts, holds for every page packed from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "authoring/sheet_look.h"

namespace authoring::pack {

// The page's file name, beside the DOS program image.
constexpr const char* WEB_PAGE_NAME = "rowscan.html";

// What a page does besides showing its sheet.
struct PageOptions {
    std::string play;  // a key script to play from the start (empty: none)
    bool loop = false;
    bool embed = false;
    // What a reader and a screen reader are told the sheet is (SAUCE's "TITLE by AUTHOR"),
    // in UTF-8; a page without an options element goes without.
    std::string title;
    // A plain sheet's attribute instead of the build's (rowscan-pack --attribute).
    std::optional<std::uint8_t> attribute;
    bool any() const { return !play.empty() || loop || embed || attribute; }
};

// What the page needs of a sheet beyond its buffer, which the options element carries, bytes in
// base64: a colour sheet's attribute plane, as long as its sheet buffer (empty for a plain sheet),
// and whether bit 7 is a bright background (iCE); and the look the sheet brings (its font and the
// height of its rows, its 16 colours, 8-dot cells), which the page's viewer loads as the colour
// program does. A plain sheet with a look is shown in its one attribute, as on every host.
struct PageSheet {
    std::vector<std::uint8_t> attributes;
    bool ice = false;
    sheet_reader::SheetLook look;
    bool any() const { return !attributes.empty() || look.any(); }
};

class WebPage {
public:
    // The element the page's script reads its sheet from.
    static constexpr const char* SHEET_ELEMENT =
        "<script type=\"application/octet-stream\" id=\"rowscan-sheet\">";
    // The element the page reads its options from.
    static constexpr const char* OPTIONS_ELEMENT =
        "<script type=\"application/json\" id=\"rowscan-options\">";
    static constexpr std::size_t MAX_PAGE_BYTES = 16u << 20;

    // Loads and checks a page (a packed one too); on failure says why in *error.
    static std::optional<WebPage> load(const std::string& path, std::string* error);
    static std::optional<WebPage> parse(const std::string& bytes, std::string* error);

    // The page showing `sheet` (the sheet proper, CP437 bytes, as the sheet reader gives it),
    // doing what `options` say.
    std::string page_with(const std::vector<std::uint8_t>& sheet,
                          const PageOptions& options = {}) const;
    // The page showing a sheet buffer (sheet, NUL, tail), in the colours and look of `shown` if
    // given (the page must take options then).
    std::string page_with_buffer(const std::vector<std::uint8_t>& buffer,
                                 const PageOptions& options, const PageSheet* shown) const;
    // Whether the page has the options element (pages older than it have not).
    bool takes_options() const { return has_options_; }

private:
    // The page around the two elements' contents: before the sheet's, between it and the
    // options', after that.
    std::string before_, between_, after_;
    bool has_options_ = false;
};

// The options as the page's element carries them.
std::string options_json(const PageOptions& options, const PageSheet* shown = nullptr);

std::string base64(const std::vector<std::uint8_t>& bytes);

}  // namespace authoring::pack
