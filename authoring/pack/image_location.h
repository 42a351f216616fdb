// SPDX-License-Identifier: MIT
// Where rowscan-pack finds the program images it packs sheets into.
#pragma once

#include <string>

namespace authoring::pack {

// <the folder this program is in>/../share/rowscan/NAME. That is the layout of the build tree
// (build/bin beside build/share/rowscan) and of an installation (PREFIX/bin beside
// PREFIX/share/rowscan), so the tool finds its images in either without being told. Empty if
// this program cannot tell where it is.
std::string data_file_path(const std::string& name);

// The DOS program image's file name, and its program's link map beside it: the map of every
// program rowscan-pack makes from it.
constexpr const char* DOS_IMAGE_NAME = "rowscan-dos.image";
constexpr const char* DOS_IMAGE_MAP_NAME = "ROWSCAN.map";
// The colour program's, beside it: what a colour sheet (ANSI art) is packed into.
constexpr const char* DOS_COLOUR_IMAGE_NAME = "rowscan-dos-colour.image";
constexpr const char* DOS_COLOUR_IMAGE_MAP_NAME = "ROWSCANC.map";

}  // namespace authoring::pack
