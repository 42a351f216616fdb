// SPDX-License-Identifier: MIT
#include "host/run/viewer_sheet.h"

#include <utility>

#include "text/text.h"

namespace rowscan {

emu::ColourPlane colour_plane(const std::vector<std::uint8_t>& attributes, bool ice,
                              const sheet_reader::SheetLook& look)
{
    emu::ColourPlane plane;
    plane.attributes = attributes.data();
    plane.ice = ice;
    plane.cell_lines = static_cast<std::uint8_t>(look.font_lines);
    plane.font = look.font.empty() ? nullptr : look.font.data();
    plane.font_tables = look.font_tables;
    plane.palette = look.palette ? look.palette->data() : nullptr;
    plane.eight_dots = look.eight_dots;
    plane.row_cells = static_cast<std::uint16_t>(look.row_cells);
    plane.columns = static_cast<std::uint16_t>(look.columns);
    return plane;
}

ViewerSheet::ViewerSheet(const sheet_reader::Sheet& sheet, std::optional<std::uint8_t> attribute)
    : ViewerSheet(sheet.buffer(),
                  sheet.colour() ? sheet.attribute_plane() : std::vector<std::uint8_t>{}, sheet.ice,
                  sheet_reader::sheet_look(sheet), attribute)
{
}

ViewerSheet::ViewerSheet(std::vector<std::uint8_t> buffer, std::vector<std::uint8_t> attributes,
                         bool ice, sheet_reader::SheetLook look,
                         std::optional<std::uint8_t> attribute)
    : buffer_(std::move(buffer)), attributes_(std::move(attributes)), look_(std::move(look))
{
    coloured_ = !attributes_.empty() || look_.any();
    if (!coloured_) return;
    // A plain sheet with a look of its own is shown by the colour program, in its one attribute.
    if (attributes_.empty())
        attributes_.assign(buffer_.size(), attribute.value_or(BUILT_TEXT_ATTRIBUTE));
    colour_ = colour_plane(attributes_, ice, look_);
}

std::optional<int> ViewerSheet::run(emu::Pc& pc, const std::optional<emu::ViewerPlace>& place,
                                    emu::ViewerPlace* began_at,
                                    std::optional<std::uint8_t> plain_attribute) const
{
    return emu::run_native_viewer(pc, buffer_.data(), buffer_.size(), place, began_at, colour(),
                                  plain_attribute);
}

}  // namespace rowscan
