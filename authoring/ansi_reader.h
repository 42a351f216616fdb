// SPDX-License-Identifier: MIT
// ANSI art to a colour sheet: the character plane and the attribute plane the colour viewer shows.
//
// The dialect is DOS's ANSI.SYS and the BBS art scene's, as ansilove reads it: SGR 0, 1, 5, 7,
// 22, 25, 27, 30-37, 39, 40-47 and 49, aixterm's bright 90-97 and 100-107, and 38 and 48's
// 256-colour and 24-bit colours (the nearest of the 16 by CIEDE2000); the cursor moves A B C D, H
// and f, s and u; 2J and K; the line wraps at the width; the text ends at 1Ah (a SAUCE record may
// follow). Nothing is refused: what the viewer cannot show is shown as near as it can be, with a
// warning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/encodings.h"
#include "authoring/sauce.h"
#include "authoring/sheet_reader.h"

namespace ansi_reader {

constexpr std::size_t ROW_COLUMNS = sheet_reader::ROW_COLUMNS;
// A cell no sequence or character has touched: a space, light grey on black (SGR 0).
constexpr std::uint8_t BLANK_ATTRIBUTE = sheet_reader::BLANK_ATTRIBUTE;

// How one file's art is read: the door's options, with what its SAUCE record says.
struct Options {
    // automatic: UTF-8 where the text is UTF-8 beyond ASCII (or starts with its byte order mark),
    // else CP437 bytes, as art files almost all are.
    sheet_reader::Encoding encoding = sheet_reader::Encoding::automatic;
    // Where a line wraps: 80, or a SAUCE width above it for a sheet kept whole (its rows then
    // row_cells apart, the width rounded up to even; 80 else).
    std::size_t width = ROW_COLUMNS;
    std::size_t row_cells = ROW_COLUMNS;
    // iCE colours: attribute bit 7 is a bright background (SGR 5 brightens it), not blink.
    bool ice = false;
    // The rows the door can show; a longer sheet is cut at the last whole row that fits, with a
    // warning that ends in this reason.
    std::size_t max_rows = sheet_reader::MAX_SHEET_BYTES / ROW_COLUMNS;
    std::string rows_limit_reason = sheet_reader::ReadOptions().too_long;
    // How the door's user picks an encoding, for the note ("--encoding ").
    std::string encoding_option = sheet_reader::ReadOptions().encoding_option;
    // The text is the head of a file this large (sheet_reader::ReadOptions::cut_from).
    std::uintmax_t cut_from = 0;
};

// Whether a file's text is ANSI art rather than a plain sheet: it holds an escape sequence
// (ESC [) before its end-of-file mark.
bool looks_like_ansi(std::string_view text);

// The reading of one file's art at a door: its options, its SAUCE record's width (below 80) and
// iCE flag (which a door's --ice sets too).
Options options_for(const sauce::Found& found, const sheet_reader::ReadOptions& read);

// ANSI art, the text without its SAUCE record, to a colour sheet: rows x 80 cells, CP437
// characters (never a NUL) and their attributes.
sheet_reader::Sheet read_ansi(std::string_view text, const Options& options = {});

// The format's reader in the table of formats: the art as the door's options and its SAUCE
// record say.
sheet_reader::Sheet read_ansi_art(std::string_view text, const sauce::Found& found,
                                  const sheet_reader::ReadOptions& options);

}  // namespace ansi_reader
