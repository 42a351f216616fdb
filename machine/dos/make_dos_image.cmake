# SPDX-License-Identifier: MIT
# Run after linking ROWSCAN.COM: writes the program image rowscan-pack puts other sheets into, and
# puts the program's link map beside it. The image is a few lines of text saying where the
# program's sheet buffer and its two variables are, then the program itself:
#   rowscan-dos-image 1
#   program-bytes 16306      the size of the program that follows the blank line
#   sheet-at 864             where its sheet buffer starts (com.ld puts it last)
#   text-at 860              TEXT, the buffer's address (file offset; the address is 256 more)
#   text-size-at 856         TEXT_SIZE, the buffer's length
#   stack-bytes 1024         the stack the fit check reserves
# ROWSCAN.COM's image (PLANES 1) adds where its plain sheet's attribute is, so that rowscan-pack
# can write another there:
#   text-attribute-at 944    TEXT_ATTRIBUTE, one byte
# The colour program's image (PLANES 2) adds where its attribute plane's pointer, its iCE flag and
# its rows' height are; its sheet buffer is followed by the attribute plane, as long:
#   attributes-at 864        ATTRIBUTES, the attribute plane's address
#   ice-at 868               ICE_COLOURS, one byte
#   cell-lines-at 869        CELL_LINES, one byte: the scanlines of a row, 16 unless written
#   font-at 872              SHEET_FONT, the address of its font, which follows the attribute plane
#   look-at 876              SHEET_LOOK, what its GET_END loads into the VGA (text/text.h)
#   row-offset-at 870        ROW_OFFSET, one byte: a row's cells / 2, 28h unless written
#   sheet-columns-at 866     SHEET_COLUMNS, 16 bits: the sheet's width, 80 unless written
#
#   cmake -DCOM=ROWSCAN.COM -DMAP=ROWSCAN.map -DSTACK_BYTES=1024 -DIMAGE=rowscan-dos.image [-DPLANES=1]
#         -P make_dos_image.cmake
foreach(var COM MAP STACK_BYTES IMAGE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_dos_image.cmake: ${var} is not set")
  endif()
endforeach()

if(NOT DEFINED PLANES)
  set(PLANES 1)
endif()
set(LOAD_OFFSET 256)  # the PSP

set(symbols __sheet_start __image_end TEXT TEXT_SIZE)
if(PLANES EQUAL 2)
  list(APPEND symbols ATTRIBUTES ICE_COLOURS CELL_LINES SHEET_FONT SHEET_LOOK ROW_OFFSET
                      SHEET_COLUMNS)
else()
  list(APPEND symbols TEXT_ATTRIBUTE)
endif()
file(STRINGS "${MAP}" map_lines REGEX "^ +0x[0-9a-fA-F]+ +(__sheet_start = |__image_end = |TEXT$|TEXT_SIZE$|TEXT_ATTRIBUTE$|ATTRIBUTES$|ICE_COLOURS$|CELL_LINES$|SHEET_FONT$|SHEET_LOOK$|ROW_OFFSET$|SHEET_COLUMNS$)")
foreach(symbol ${symbols})
  set(at_${symbol} "")
endforeach()
foreach(line IN LISTS map_lines)
  if(line MATCHES "^ +0x([0-9a-fA-F]+) +([A-Za-z_]+)( = |$)")
    math(EXPR at_${CMAKE_MATCH_2} "0x${CMAKE_MATCH_1} - ${LOAD_OFFSET}")
  endif()
endforeach()
foreach(symbol ${symbols})
  if(at_${symbol} STREQUAL "")
    message(FATAL_ERROR "${MAP}: no ${symbol} in the link map")
  endif()
endforeach()
file(SIZE "${COM}" com_bytes)
if(NOT at___image_end EQUAL com_bytes)
  message(FATAL_ERROR "${COM}: ${com_bytes} bytes, but its link map ends it at ${at___image_end}: "
                      "something follows the sheet buffer")
endif()

# The attribute and the rows' height are the program's, the same for every sheet: before the
# sheet buffer.
if(PLANES EQUAL 1 AND NOT at_TEXT_ATTRIBUTE LESS at___sheet_start)
  message(FATAL_ERROR "${MAP}: TEXT_ATTRIBUTE stands in the sheet buffer, where rowscan-pack "
                      "puts the sheet")
endif()
foreach(symbol ROW_OFFSET SHEET_COLUMNS)
  if(PLANES EQUAL 2 AND NOT at_${symbol} LESS at___sheet_start)
    message(FATAL_ERROR "${MAP}: ${symbol} stands in the sheet buffer, where rowscan-pack puts "
                        "the sheet")
  endif()
endforeach()
if(PLANES EQUAL 2 AND NOT at_CELL_LINES LESS at___sheet_start)
  message(FATAL_ERROR "${MAP}: CELL_LINES stands in the sheet buffer, where rowscan-pack puts "
                      "the sheet")
endif()

get_filename_component(image_dir "${IMAGE}" DIRECTORY)
file(MAKE_DIRECTORY "${image_dir}")
set(header "${IMAGE}.header")
file(WRITE "${header}"
  "rowscan-dos-image 1\n"
  "program-bytes ${com_bytes}\n"
  "sheet-at ${at___sheet_start}\n"
  "text-at ${at_TEXT}\n"
  "text-size-at ${at_TEXT_SIZE}\n"
  "stack-bytes ${STACK_BYTES}\n")
if(PLANES EQUAL 2)
  file(APPEND "${header}"
    "attributes-at ${at_ATTRIBUTES}\n"
    "ice-at ${at_ICE_COLOURS}\n"
    "cell-lines-at ${at_CELL_LINES}\n"
    "font-at ${at_SHEET_FONT}\n"
    "look-at ${at_SHEET_LOOK}\n"
    "row-offset-at ${at_ROW_OFFSET}\n"
    "sheet-columns-at ${at_SHEET_COLUMNS}\n")
else()
  file(APPEND "${header}" "text-attribute-at ${at_TEXT_ATTRIBUTE}\n")
endif()
file(APPEND "${header}" "\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -E cat "${header}" "${COM}" OUTPUT_FILE "${IMAGE}.tmp"
                RESULT_VARIABLE failed)
file(REMOVE "${header}")
if(failed)
  file(REMOVE "${IMAGE}.tmp")
  message(FATAL_ERROR "cannot write ${IMAGE}")
endif()
file(RENAME "${IMAGE}.tmp" "${IMAGE}")
# Its map beside it, where rowscan-trace --dos finds it for the programs made from the image.
file(COPY "${MAP}" DESTINATION "${image_dir}")
