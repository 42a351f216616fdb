// SPDX-License-Identifier: MIT
#include "authoring/pack/output_kinds.h"

#include <cctype>
#include <filesystem>
#include <string_view>

#include "authoring/pack/dos_image.h"
#include "authoring/pack/image_location.h"
#include "authoring/pack/web_page.h"
#include "authoring/sauce.h"
#include "base/printable_name.h"
#include "base/read_file.h"
#include "text/text.h"

namespace authoring::pack {

namespace {

std::string file_name(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

Packed image_at_fault(const std::string& path, const std::string& message)
{
    Packed packed;
    packed.fault = PackFault{path, message};
    return packed;
}

// The sheet as every door reads it, by the one rule of the doors that pack: nothing when it
// cannot be packed, its messages in `packed`.
std::optional<sheet_reader::Sheet> read_sheet(const PackRequest& request,
                                              const sheet_reader::SheetInput& input,
                                              const sheet_reader::ReadOptions& read, Packed& packed)
{
    sheet_reader::Sheet sheet = sheet_reader::read_sheet(input, read);
    std::string messages;
    if (!sheet_reader::take_for_packing(request.sheet_path, sheet, request.lenient,
                                        "--lenient packs what rowscan shows", messages)) {
        packed.sheet_errors = messages;
        return std::nullopt;
    }
    packed.sheet_warnings =
        messages + sheet_reader::format_unused_options(request.sheet_path, sheet, request.read.ice,
                                                       request.attribute.has_value());
    return sheet;
}

std::string dos_name_warning(const std::string& program_name)
{
    if (is_dos_program_name(program_name)) return "";
    return "'" + rowscan::files::printable_name(program_name) +
           "' is not a DOS program name (at most 8 letters or digits, then .COM); rename it "
           "before DOS can run it";
}

// A colour sheet goes into the colour program, whose image lies beside the plain one (or is the
// one named). Its two planes share the segment: rows past what fits are cut, with a warning.
Packed pack_colour_dos(const PackRequest& request, const std::string& image_path,
                       const sheet_reader::SheetInput& input)
{
    std::string error;
    std::optional<DosImage> image = DosImage::load(image_path, &error);
    std::string colour_image_path = image_path;
    if (!image || !image->colour()) {
        colour_image_path =
            (std::filesystem::path(image_path).parent_path() / DOS_COLOUR_IMAGE_NAME).string();
        image = DosImage::load(colour_image_path, &error);
        if (image && !image->colour()) error = "not the colour program's image";
    }
    if (!image || !image->colour()) {
        return image_at_fault(colour_image_path, error + " (a colour sheet needs it)");
    }
    const std::string program_name = file_name(request.output_path);
    // The font of the sheet's look shares the segment too; it is known once the file is read.
    const auto limit = [&](std::size_t font_bytes) {
        sheet_reader::ReadOptions read = request.read;
        const std::size_t rows = image->largest_colour_rows(font_bytes);
        read.max_sheet_bytes = rows * sheet_reader::ROW_COLUMNS;
        read.too_long = program_name + " holds " + std::to_string(rows) + " rows" +
                        (font_bytes ? " beside its font" : "") +
                        ": its two planes share the program's 64 KiB segment";
        return read;
    };
    Packed packed;
    std::optional<sheet_reader::Sheet> sheet = read_sheet(request, input, limit(0), packed);
    if (!sheet) return packed;
    sheet_reader::SheetLook look = sheet_reader::sheet_look(*sheet);
    if (!look.font.empty()) {
        packed = Packed{};
        sheet = read_sheet(request, input, limit(look.font.size()), packed);
        if (!sheet) return packed;
        look = sheet_reader::sheet_look(*sheet);
    }
    // A plain sheet with a look of its own (a code page's font) is shown in one attribute.
    const std::vector<std::uint8_t> buffer = sheet->buffer();
    const std::vector<std::uint8_t> attributes =
        sheet->colour() ? sheet->attribute_plane()
                        : std::vector<std::uint8_t>(
                              buffer.size(), request.attribute.value_or(BUILT_TEXT_ATTRIBUTE));
    packed.bytes = image->program_with_planes(buffer, attributes, sheet->ice, look);
    packed.warning = dos_name_warning(program_name);
    return packed;
}

// The sheet shares the program's segment: the rows past what fits are left out, with a warning.
// A colour sheet (ANSI art, by its content) makes the colour program instead.
Packed pack_dos(const PackRequest& request, const std::string& image_path)
{
    // Read once: standard input has no second reading.
    const sheet_reader::SheetInput input = sheet_reader::open_sheet(request.sheet_path);
    if (input.format && input.format->colour) return pack_colour_dos(request, image_path, input);

    std::string error;
    const std::optional<DosImage> image = DosImage::load(image_path, &error);
    if (!image) return image_at_fault(image_path, error);
    if (request.attribute && !image->attribute_places()) {
        return image_at_fault(image_path,
                              "it does not say where its program holds the attribute, so "
                              "--attribute cannot change it (an image from before --attribute)");
    }

    const std::string program_name = file_name(request.output_path);
    sheet_reader::ReadOptions read = request.read;
    read.max_sheet_bytes = image->largest_sheet_bytes();
    read.too_long = DosImage::no_room_for_more(program_name);
    Packed packed;
    const std::optional<sheet_reader::Sheet> sheet = read_sheet(request, input, read, packed);
    if (!sheet) return packed;
    if (sheet_reader::sheet_look(*sheet).any()) return pack_colour_dos(request, image_path, input);
    packed.bytes = image->program_with(sheet->text, request.attribute);
    packed.warning = dos_name_warning(program_name);
    return packed;
}

// The page's viewer is the native one: the sheet may hold all that it reaches. ANSI art (by its
// content) is a colour sheet there, read as the window reads it, and a sheet's own look goes with
// it.
Packed pack_web(const PackRequest& request, const std::string& page_path)
{
    std::string error;
    const std::optional<WebPage> page = WebPage::load(page_path, &error);
    if (!page) return image_at_fault(page_path, error);
    const auto no_options = [&] {
        return image_at_fault(page_path,
                              "it has no options element, so it cannot play a script, be "
                              "embedded, take --attribute or show a colour sheet or a sheet's "
                              "own font and palette; use the page of this rowscan-pack's build");
    };
    PageOptions options = request.page;
    options.attribute = request.attribute;
    const sheet_reader::SheetInput input = sheet_reader::open_sheet(request.sheet_path);
    const bool colour = input.format && input.format->colour;
    // The page is named for the sheet, as the window's title is.
    if (input.sauce.record) options.title = sauce::title_line(*input.sauce.record);
    if ((options.any() || request.play_for_sheet || colour) && !page->takes_options())
        return no_options();
    // The page's options carry no row stride: a wide sheet is wrapped at 80 there.
    sheet_reader::ReadOptions read = request.read;
    read.keep_width = false;
    Packed packed;
    const std::optional<sheet_reader::Sheet> sheet = read_sheet(request, input, read, packed);
    if (!sheet) return packed;
    PageSheet shown;
    if (sheet->colour()) {
        shown.attributes = sheet->attribute_plane();
        shown.ice = sheet->ice;
    }
    // A plain sheet's look (a code page's font) is known once it is read.
    shown.look = sheet_reader::sheet_look(*sheet);
    if (shown.any() && !page->takes_options()) return no_options();
    if (request.play_for_sheet) options.play = request.play_for_sheet(*sheet);
    packed.bytes = page->page_with_buffer(sheet->buffer(), options, &shown);
    // The page must still be one that rowscan-pack reads again.
    if (packed.bytes.size() > WebPage::MAX_PAGE_BYTES) {
        packed.fault =
            PackFault{request.output_path,
                      "the page would be " + std::to_string(packed.bytes.size()) +
                          " bytes, more than the " + std::to_string(WebPage::MAX_PAGE_BYTES) +
                          " a rowscan web page may hold: the key script is too long"};
        packed.bytes.clear();
    }
    return packed;
}

}  // namespace

const std::vector<OutputKind>& output_kinds()
{
    static const std::vector<OutputKind> kinds = {
        {nullptr, "", "the DOS program", "NAME.COM", DOS_IMAGE_NAME, "the program image", pack_dos,
         false},
        {"--web",
         "make PAGE.html instead: the web page showing SHEET, one file that opens in a browser "
         "from disk or any web server, made from the prebuilt page",
         "the web page", "PAGE.html", WEB_PAGE_NAME, "the prebuilt web page", pack_web, true},
    };
    return kinds;
}

// The characters are letters, digits and a few marks, with no spaces and no second dot.
bool is_dos_program_name(const std::string& name)
{
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos || dot == 0 || dot > 8 || name.size() - dot - 1 != 3) return false;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (extension != "COM") return false;
    static constexpr std::string_view MARKS = "!#$%&'()-@^_`{}~";
    for (std::size_t i = 0; i < dot; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (!std::isalnum(c) && MARKS.find(static_cast<char>(c)) == std::string_view::npos)
            return false;
    }
    return true;
}

}  // namespace authoring::pack
