# SPDX-License-Identifier: MIT
# The sheet encodings' names, read from the reader's own table (authoring/encodings.cpp: each row
# begins `{Encoding::NAME, "its names"`), so that the build's check of ROWSCAN_SHEET_ENCODING
# takes what the programs' --encoding takes.
#   ROWSCAN_ENCODING_NAMES   every name, as a list
#   ROWSCAN_ENCODING_SHOWN   the first name of each, for a message: "auto, utf-8, cp437 or latin-1"
set(table "${PROJECT_SOURCE_DIR}/authoring/encodings.cpp")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table}")
set(row_pattern "^ *{Encoding::[a-z0-9_]+, \"([^\"]+)\"")
file(STRINGS "${table}" rows REGEX "${row_pattern}")
set(ROWSCAN_ENCODING_NAMES "")
set(shown "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "${row_pattern}.*" "\\1" names "${row}")
  string(REPLACE " " ";" names "${names}")
  list(APPEND ROWSCAN_ENCODING_NAMES ${names})
  list(GET names 0 first)
  list(APPEND shown "${first}")
endforeach()
list(LENGTH shown count)
if(count LESS 2)
  message(FATAL_ERROR "${table}: no table of encodings found (rows beginning {Encoding::NAME, \"names\")")
endif()
list(POP_BACK shown last)
list(JOIN shown ", " ROWSCAN_ENCODING_SHOWN)
set(ROWSCAN_ENCODING_SHOWN "${ROWSCAN_ENCODING_SHOWN} or ${last}")
unset(table)
unset(rows)
unset(shown)
