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
# ROWSCAN.COM's image adds where the program holds its plain sheet's attribute (the immediates of
# the copy's set-up: PUTSCR's three calls), found by linking the same program once more with
# every bit of the attribute flipped (PROBE, PROBE_ATTRIBUTE) and comparing the two; every byte
# that differs must be the attribute in each, so rowscan-pack can write another there:
#   attribute 2              the attribute the program was built with
#   attribute-at 141 219 253 where it stands, each one byte
#   attribute-sign-at 142    where a wider immediate holds its sign (00h, or FFh from 80h on)
# The colour program's image (PLANES 2) adds where its attribute plane's pointer and its iCE flag
# are; its sheet buffer is followed by the attribute plane, as long:
#   attributes-at 864        ATTRIBUTES, the attribute plane's address
#   ice-at 868               ICE_COLOURS, one byte
#
#   cmake -DCOM=ROWSCAN.COM -DMAP=ROWSCAN.map -DSTACK_BYTES=1024 -DIMAGE=rowscan-dos.image [-DPLANES=1]
#         [-DATTRIBUTE=0x02 -DPROBE=ROWSCANP.COM -DPROBE_ATTRIBUTE=0xFD] -P make_dos_image.cmake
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
  list(APPEND symbols ATTRIBUTES ICE_COLOURS)
endif()
file(STRINGS "${MAP}" map_lines REGEX "^ +0x[0-9a-fA-F]+ +(__sheet_start = |__image_end = |TEXT$|TEXT_SIZE$|ATTRIBUTES$|ICE_COLOURS$)")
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

# Without the link-time optimisation (a Clang build) the attribute may also be folded into code
# that is no immediate: such an image says nothing of it, and rowscan-pack refuses --attribute
# with it. The GCC build's image must hold it (PROBE_REQUIRED).
set(attribute_places "")
set(probe_fault "")
macro(probe_fails text)
  if(PROBE_REQUIRED)
    message(FATAL_ERROR "${text}")
  endif()
  set(probe_fault "${text}")
endmacro()
if(DEFINED PROBE)
  file(READ "${COM}" com_hex HEX)
  file(READ "${PROBE}" probe_hex HEX)
  string(LENGTH "${com_hex}" com_length)
  string(LENGTH "${probe_hex}" probe_length)
  if(NOT com_length EQUAL probe_length)
    probe_fails("${PROBE}: the program with another attribute is not as long as ${COM}: the attribute is not only immediates, and rowscan-pack cannot change it")
    set(com_length 0)  # nothing to compare
  endif()
  math(EXPR attribute_hex "${ATTRIBUTE}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR probe_attribute_hex "${PROBE_ATTRIBUTE}" OUTPUT_FORMAT HEXADECIMAL)
  foreach(var attribute_hex probe_attribute_hex)
    string(REGEX REPLACE "^0x" "" ${var} "${${var}}")
    string(TOLOWER "${${var}}" ${var})
    string(LENGTH "${${var}}" digits)
    if(digits EQUAL 1)
      set(${var} "0${${var}}")
    endif()
  endforeach()
  # A byte above the attribute in a wider immediate may hold its sign, extended: 00h or FFh.
  set(attribute_sign 00)
  set(probe_sign ff)
  if(ATTRIBUTE GREATER_EQUAL 128)
    set(attribute_sign ff)
    set(probe_sign 00)
  endif()
  set(sign_places "")
  # 32 bytes at a time, and byte by byte where they differ.
  set(chunk 64)
  set(at 0)
  while(at LESS com_length)
    string(SUBSTRING "${com_hex}" ${at} ${chunk} ours)
    string(SUBSTRING "${probe_hex}" ${at} ${chunk} theirs)
    if(NOT ours STREQUAL theirs)
      string(LENGTH "${ours}" n)
      set(i 0)
      while(i LESS n)
        string(SUBSTRING "${ours}" ${i} 2 a)
        string(SUBSTRING "${theirs}" ${i} 2 b)
        if(NOT a STREQUAL b)
          math(EXPR place "(${at} + ${i}) / 2")
          if(a STREQUAL attribute_hex AND b STREQUAL probe_attribute_hex)
            list(APPEND attribute_places ${place})
          elseif(a STREQUAL attribute_sign AND b STREQUAL probe_sign)
            list(APPEND sign_places ${place})
          elseif(probe_fault STREQUAL "")
            probe_fails("${COM}: byte ${place} is ${a}h, and ${b}h with the attribute ${probe_attribute_hex}h: neither the attribute nor its sign, so rowscan-pack cannot change it")
          endif()
        endif()
        math(EXPR i "${i} + 2")
      endwhile()
    endif()
    math(EXPR at "${at} + ${chunk}")
  endwhile()
  if(probe_fault STREQUAL "" AND attribute_places STREQUAL "")
    probe_fails("${COM}: no byte of it holds the attribute")
  endif()
  if(probe_fault STREQUAL "")
    list(GET attribute_places -1 last_place)
    if(NOT last_place LESS at___sheet_start)
      probe_fails("${COM}: the attribute stands in the sheet buffer")
    endif()
  endif()
  if(NOT probe_fault STREQUAL "")
    message(STATUS "${probe_fault}: ${IMAGE} takes no --attribute")
    set(attribute_places "")
    set(sign_places "")
  endif()
  string(REPLACE ";" " " attribute_places "${attribute_places}")
  string(REPLACE ";" " " sign_places "${sign_places}")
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
if(NOT attribute_places STREQUAL "")
  math(EXPR attribute_decimal "${ATTRIBUTE}")
  file(APPEND "${header}"
    "attribute ${attribute_decimal}\n"
    "attribute-at ${attribute_places}\n")
  if(NOT sign_places STREQUAL "")
    file(APPEND "${header}" "attribute-sign-at ${sign_places}\n")
  endif()
endif()
if(PLANES EQUAL 2)
  file(APPEND "${header}"
    "attributes-at ${at_ATTRIBUTES}\n"
    "ice-at ${at_ICE_COLOURS}\n")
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
