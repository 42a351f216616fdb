# SPDX-License-Identifier: MIT
# ROWSCAN_SHEET_ATTRIBUTE: the attribute a plain sheet is shown in, fixed when the programs are
# built, in the grammar of the programs' --attribute (host/cli/sheet_options.cpp holds the same
# names): two hex digits (1F), a colour (light-grey, on black) or a colour on one of the first
# eight as a background (white-on-blue). Sets ROWSCAN_SHEET_ATTRIBUTE_VALUE, 0xNN.
set(ROWSCAN_SHEET_ATTRIBUTE "02" CACHE STRING
    "The attribute a plain sheet is shown in: two hex digits, a colour name or FG-on-BG (default 02, green on black)")
set(ROWSCAN_COLOUR_NAMES black blue green cyan red magenta brown light-grey dark-grey light-blue
    light-green light-cyan light-red light-magenta yellow white)

function(rowscan_parse_attribute text out)
  set(hex_digits 0 1 2 3 4 5 6 7 8 9 A B C D E F)
  string(TOUPPER "${text}" upper)
  if(upper MATCHES "^([0-9A-F])([0-9A-F])$")
    list(FIND hex_digits "${CMAKE_MATCH_1}" high)
    list(FIND hex_digits "${CMAKE_MATCH_2}" low)
    math(EXPR value "${high} * 16 + ${low}" OUTPUT_FORMAT HEXADECIMAL)
    set(${out} "${value}" PARENT_SCOPE)
    return()
  endif()
  set(background 0)
  set(foreground_name "${text}")
  if(text MATCHES "^(.*)-on-(.*)$")
    set(foreground_name "${CMAKE_MATCH_1}")
    list(FIND ROWSCAN_COLOUR_NAMES "${CMAKE_MATCH_2}" background)
    if(background LESS 0 OR background GREATER 7)
      message(FATAL_ERROR "ROWSCAN_SHEET_ATTRIBUTE: bad attribute '${text}': a background is one of the first eight of ${ROWSCAN_COLOUR_NAMES} (a bright one would blink)")
    endif()
  endif()
  list(FIND ROWSCAN_COLOUR_NAMES "${foreground_name}" foreground)
  if(foreground LESS 0)
    message(FATAL_ERROR "ROWSCAN_SHEET_ATTRIBUTE: bad attribute '${text}': two hex digits (1F), a colour or a colour on a background (white-on-blue), the colours ${ROWSCAN_COLOUR_NAMES}")
  endif()
  math(EXPR value "${background} * 16 + ${foreground}" OUTPUT_FORMAT HEXADECIMAL)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

rowscan_parse_attribute("${ROWSCAN_SHEET_ATTRIBUTE}" ROWSCAN_SHEET_ATTRIBUTE_VALUE)
