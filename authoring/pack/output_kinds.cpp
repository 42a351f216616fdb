// SPDX-License-Identifier: MIT
#include "authoring/pack/output_kinds.h"

#include <cctype>
#include <string_view>

#include "authoring/pack/dos_image.h"
#include "authoring/pack/image_location.h"
#include "authoring/pack/web_page.h"
#include "host/files/printable_name.h"

namespace authoring::pack {

namespace {

std::string file_name(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The sheet as every door reads it; nothing when it cannot be packed, its messages in `packed`.
std::optional<sheet_reader::ReadResult> read_sheet(const PackRequest& request,
                                                   const sheet_reader::ReadOptions& read,
                                                   Packed& packed)
{
    sheet_reader::ReadResult sheet = sheet_reader::read_sheet_file(request.sheet_path, read);
    const std::string messages = sheet_reader::format_messages(request.sheet_path, sheet);
    if (!sheet.ok()) {
        packed.sheet_errors = messages;
        return std::nullopt;
    }
    // A program that shows its sheet otherwise than its author wrote it is made only when asked.
    if (!sheet.clean() && !request.lenient) {
        packed.sheet_errors =
            messages + sheet_reader::format_refusal(request.sheet_path, sheet,
                                                    "--lenient packs what rowscan shows");
        return std::nullopt;
    }
    packed.sheet_warnings = messages;
    return sheet;
}

// The sheet shares the program's segment: the rows past what fits are left out.
Packed pack_dos(const PackRequest& request, const std::string& image_path)
{
    std::string error;
    const std::optional<DosImage> image = DosImage::load(image_path, &error);
    if (!image) return {{}, PackFault{image_path, error}, {}, {}, {}};

    const std::string program_name = file_name(request.output_path);
    sheet_reader::ReadOptions read = request.read;
    read.max_sheet_bytes = image->largest_sheet_bytes();
    read.too_long = DosImage::no_room_for_more(program_name);
    Packed packed;
    const std::optional<sheet_reader::ReadResult> sheet = read_sheet(request, read, packed);
    if (!sheet) return packed;
    packed.bytes = image->program_with(sheet->sheet);
    if (!is_dos_program_name(program_name)) {
        packed.warning = "'" + rowscan::files::printable_name(program_name) +
                         "' is not a DOS program name (at most 8 letters or digits, then .COM); "
                         "rename it before DOS can run it";
    }
    return packed;
}

// The page's viewer is the native one: the sheet may hold all that it reaches.
Packed pack_web(const PackRequest& request, const std::string& page_path)
{
    std::string error;
    const std::optional<WebPage> page = WebPage::load(page_path, &error);
    if (!page) return {{}, PackFault{page_path, error}, {}, {}, {}};
    Packed packed;
    const std::optional<sheet_reader::ReadResult> sheet = read_sheet(request, request.read, packed);
    if (!sheet) return packed;
    packed.bytes = page->page_with(sheet->sheet);
    return packed;
}

}  // namespace

const std::vector<OutputKind>& output_kinds()
{
    static const std::vector<OutputKind> kinds = {
        {nullptr, "", "the DOS program", "NAME.COM", DOS_IMAGE_NAME, "the program image", pack_dos},
        {"--web",
         "make PAGE.html instead: the web page showing SHEET, one file that opens in a browser "
         "from disk or any web server, made from the prebuilt page",
         "the web page", "PAGE.html", WEB_PAGE_NAME, "the prebuilt web page", pack_web},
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
