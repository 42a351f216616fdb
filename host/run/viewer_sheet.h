// SPDX-License-Identifier: MIT
// A sheet as a run of the native viewer takes it, from the one reading: the sheet buffer, and
// for a colour sheet, or a plain one with a look of its own (a code page's font), the attribute
// plane and the look the colour program loads before its first copy. Every front end that runs
// the viewer on a sheet file makes its run from this, so they cannot show one sheet differently.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "authoring/sheet_look.h"
#include "authoring/sheet_reader.h"
#include "emu/native/native_viewer.h"

namespace rowscan {

// A colour plane and look as a run takes them, pointing into `attributes` and `look`.
emu::ColourPlane colour_plane(const std::vector<std::uint8_t>& attributes, bool ice,
                              const sheet_reader::SheetLook& look);

class ViewerSheet {
public:
    // `attribute` is a plain sheet's (the build's if not given), which a plain sheet shown by
    // the colour program has in every cell.
    explicit ViewerSheet(const sheet_reader::Sheet& sheet,
                         std::optional<std::uint8_t> attribute = std::nullopt);
    // A sheet in the parts the web page carries it in: its buffer (sheet, NUL, spaces), a colour
    // sheet's attribute plane (empty for a plain sheet, else as long as the buffer), iCE and its
    // look, which must be one sheet_look could make.
    ViewerSheet(std::vector<std::uint8_t> buffer, std::vector<std::uint8_t> attributes, bool ice,
                sheet_reader::SheetLook look, std::optional<std::uint8_t> attribute = std::nullopt);
    ViewerSheet(const ViewerSheet&) = delete;  // colour() points into it
    ViewerSheet& operator=(const ViewerSheet&) = delete;

    const std::vector<std::uint8_t>& buffer() const { return buffer_; }
    // The colour plane and look to run with, or null for a plain sheet; valid while this lives.
    const emu::ColourPlane* colour() const { return coloured_ ? &colour_ : nullptr; }
    const std::vector<std::uint8_t>& attributes() const { return attributes_; }
    const sheet_reader::SheetLook& look() const { return look_; }

    // The viewer on this sheet, as emu::run_native_viewer runs it.
    std::optional<int> run(emu::Pc& pc, const std::optional<emu::ViewerPlace>& place = std::nullopt,
                           emu::ViewerPlace* began_at = nullptr,
                           std::optional<std::uint8_t> plain_attribute = std::nullopt) const;

private:
    std::vector<std::uint8_t> buffer_;
    std::vector<std::uint8_t> attributes_;
    sheet_reader::SheetLook look_;
    bool coloured_ = false;
    emu::ColourPlane colour_;
};

}  // namespace rowscan
