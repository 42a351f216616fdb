# SPDX-License-Identifier: MIT
# Debian's fonts-pc, which the VGA's and the BIOS's fonts and the DOS code pages' fonts are
# rasterised from at build time (rowscan-fontgen): the VGA's 9x16 and 8x16, the EGA's 8x14 and
# the CGA's 8x8.
#   ROWSCAN_VGA_FONT, ROWSCAN_VGA8_FONT, ROWSCAN_EGA_FONT, ROWSCAN_CGA_FONT
set(rowscan_font_dirs /usr/share/fonts/pc /usr/share/fonts/truetype/fonts-pc
    /usr/share/fonts/truetype/pc /usr/local/share/fonts/pc)
find_file(ROWSCAN_VGA_FONT Px_IBM_VGA9.ttf PATHS ${rowscan_font_dirs}
  DOC "Px_IBM_VGA9.ttf from the fonts-pc package")
find_file(ROWSCAN_VGA8_FONT Px_IBM_VGA8.ttf PATHS ${rowscan_font_dirs}
  DOC "Px_IBM_VGA8.ttf from the fonts-pc package")
find_file(ROWSCAN_EGA_FONT Px_IBM_EGA8.ttf PATHS ${rowscan_font_dirs}
  DOC "Px_IBM_EGA8.ttf from the fonts-pc package")
find_file(ROWSCAN_CGA_FONT Px_IBM_CGA.ttf PATHS ${rowscan_font_dirs}
  DOC "Px_IBM_CGA.ttf from the fonts-pc package")
foreach(font ROWSCAN_VGA_FONT ROWSCAN_VGA8_FONT ROWSCAN_EGA_FONT ROWSCAN_CGA_FONT)
  if(NOT ${font})
    message(FATAL_ERROR
      "${font} not found. The fonts come with Debian's fonts-pc package "
      "(apt-get install fonts-pc); or point ${font} at the file.")
  endif()
endforeach()
unset(rowscan_font_dirs)
