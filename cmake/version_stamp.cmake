# SPDX-License-Identifier: MIT
# Writes OUTPUT, the build's version and git revision, touching it only when either changed.
#   cmake -DSOURCE_DIR=... -DGIT=... -DVERSION=... -DOUTPUT=... -P version_stamp.cmake
set(revision "")
if(GIT)
  # Only a checkout of this tree: a source tarball unpacked inside some other repository is not.
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE top RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed)
    get_filename_component(top "${top}" REALPATH)
    get_filename_component(source "${SOURCE_DIR}" REALPATH)
  endif()
  if(NOT failed AND top STREQUAL source)
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE revision RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(failed)
      set(revision "")
    else()
      execute_process(COMMAND "${GIT}" --no-optional-locks -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
                      OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(changes)
        string(APPEND revision "-modified")
      endif()
    endif()
  endif()
endif()
string(CONCAT text "// Written by cmake/version_stamp.cmake.\n#include \"host/cli/version.h\"\n\n"
       "namespace rowscan::cli {\n\n"
       "const char BUILD_VERSION[] = \"${VERSION}\";\n"
       "const char BUILD_REVISION[] = \"${revision}\";\n\n"
       "}  // namespace rowscan::cli\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
