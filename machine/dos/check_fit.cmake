# SPDX-License-Identifier: MIT
# Run after linking ROWSCAN.COM: the file, the PSP before it, its .bss and the stack must all fit
# the program's one 64 KiB segment. Fails the build, removing the .COM, when they do not. PLANES
# is 2 for the colour program, whose sheet buffer is followed by an attribute plane as long.
#   cmake -DCOM=ROWSCAN.COM -DMAP=ROWSCAN.map -DSTACK_BYTES=1024 [-DPLANES=1] -P check_fit.cmake
foreach(var COM MAP STACK_BYTES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_fit.cmake: ${var} is not set")
  endif()
endforeach()

if(NOT DEFINED PLANES)
  set(PLANES 1)
endif()
set(SEGMENT_BYTES 65536)
set(LOAD_OFFSET 256)       # the PSP
set(SHEET_TRAILER 161)     # the NUL and two blank rows behind the sheet

file(STRINGS "${MAP}" map_lines REGEX "^ +0x[0-9a-fA-F]+ +(__image_end = |TEXT_SIZE$)")
set(image_end "")
set(text_size_at "")
foreach(line IN LISTS map_lines)
  if(line MATCHES "^ +0x([0-9a-fA-F]+) +__image_end = ")
    math(EXPR image_end "0x${CMAKE_MATCH_1}")
  elseif(line MATCHES "^ +0x([0-9a-fA-F]+) +TEXT_SIZE$")
    math(EXPR text_size_at "0x${CMAKE_MATCH_1}")
  endif()
endforeach()
if(image_end STREQUAL "" OR text_size_at STREQUAL "")
  message(FATAL_ERROR "${MAP}: no __image_end or TEXT_SIZE in the link map")
endif()

# The sheet buffer's length, as stored in the program (a little-endian 32-bit word).
math(EXPR text_size_file_offset "${text_size_at} - ${LOAD_OFFSET}")
file(READ "${COM}" size_hex OFFSET ${text_size_file_offset} LIMIT 4 HEX)
string(REGEX MATCHALL ".." size_bytes "${size_hex}")
list(REVERSE size_bytes)
string(JOIN "" size_hex ${size_bytes})
math(EXPR buffer_bytes "0x${size_hex}")
math(EXPR sheet_bytes "${buffer_bytes} - ${SHEET_TRAILER}")

file(SIZE "${COM}" com_bytes)
math(EXPR needed "${image_end} + ${STACK_BYTES}")
math(EXPR spare "${SEGMENT_BYTES} - ${needed}")
if(spare LESS 0)
  math(EXPR largest_sheet "${sheet_bytes} - (0 - ${spare} + ${PLANES} - 1) / ${PLANES}")
else()
  math(EXPR largest_sheet "${sheet_bytes} + ${spare} / ${PLANES}")
endif()
get_filename_component(com_name "${COM}" NAME)

if(spare LESS 0)
  file(REMOVE "${COM}")
  math(EXPR over "0 - ${spare}")
  message(FATAL_ERROR
    "${com_name} does not fit its 64 KiB segment: the sheet is ${sheet_bytes} bytes; the largest "
    "sheet that fits is ${largest_sheet} bytes (${over} bytes too many: the ${com_bytes}-byte "
    "program, its 256-byte PSP and ${STACK_BYTES} bytes of stack need ${needed} of 65536)")
endif()
if(PLANES EQUAL 2)
  math(EXPR largest_rows "${largest_sheet} / 80")
  message(STATUS "${com_name}: ${com_bytes} bytes, of which the sheet buffer ${buffer_bytes} and its "
                 "attribute plane ${buffer_bytes}; ${spare} bytes of the segment to spare: a colour "
                 "sheet of up to ${largest_rows} rows fits")
else()
  message(STATUS "${com_name}: ${com_bytes} bytes, of which the sheet buffer ${buffer_bytes}; "
                 "${spare} bytes of the segment to spare")
endif()
