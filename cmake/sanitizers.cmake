# SPDX-License-Identifier: MIT
# ROWSCAN_SANITIZE=ON builds every host target with AddressSanitizer and UndefinedBehaviorSanitizer
# and makes any report fatal. ROWSCAN_FUZZ=ON (Clang only) does the same and adds libFuzzer's
# coverage instrumentation, so the fuzz targets see into the viewer, the chips and the tools.
#
# The flags go on targets, not on the directory: the real-mode targets (the core compiled with
# -m16 and the DOS program's link) have no sanitizer runtime to call, and one instrumented object
# there would break ROWSCAN.COM. Once the whole tree is configured, every target is visited and
# those that compile or link freestanding, or set ROWSCAN_NO_SANITIZE, are left as they are.
option(ROWSCAN_SANITIZE "Build host targets with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(ROWSCAN_FUZZ "Build the libFuzzer targets in fuzz/ (needs Clang); implies the sanitizers" OFF)

if(ROWSCAN_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "ROWSCAN_FUZZ needs Clang (configure with CC=clang CXX=clang++)")
endif()

set(ROWSCAN_SANITIZER_COMPILE_FLAGS)
set(ROWSCAN_SANITIZER_LINK_FLAGS)
if(ROWSCAN_SANITIZE OR ROWSCAN_FUZZ)
  set(ROWSCAN_SANITIZER_COMPILE_FLAGS
      -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  set(ROWSCAN_SANITIZER_LINK_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all)
  if(ROWSCAN_FUZZ)
    list(APPEND ROWSCAN_SANITIZER_COMPILE_FLAGS -fsanitize=fuzzer-no-link)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's -Wmaybe-uninitialized misfires on ASan-instrumented code (in std::regex and
    # std::function with GCC 12); the ordinary build keeps the warning.
    list(APPEND ROWSCAN_SANITIZER_COMPILE_FLAGS -Wno-maybe-uninitialized)
  endif()
endif()

# Options that mark a target as real-mode or freestanding code.
set(ROWSCAN_FREESTANDING_MARKS -m16 -ffreestanding -nostdlib -nostartfiles)

function(rowscan_is_freestanding target out_var)
  get_target_property(opt_out ${target} ROWSCAN_NO_SANITIZE)
  if(opt_out)
    set(${out_var} TRUE PARENT_SCOPE)
    return()
  endif()
  foreach(property COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(options ${target} ${property})
    if(NOT options)
      continue()
    endif()
    foreach(mark IN LISTS ROWSCAN_FREESTANDING_MARKS)
      if(mark IN_LIST options)
        set(${out_var} TRUE PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
  set(${out_var} FALSE PARENT_SCOPE)
endfunction()

function(rowscan_sanitize_directory directory)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    rowscan_is_freestanding(${target} freestanding)
    if(freestanding)
      message(STATUS "Sanitizers: leaving freestanding target ${target} alone")
      continue()
    endif()
    target_compile_options(${target} PRIVATE ${ROWSCAN_SANITIZER_COMPILE_FLAGS})
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      target_link_options(${target} PRIVATE ${ROWSCAN_SANITIZER_LINK_FLAGS})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    rowscan_sanitize_directory("${subdirectory}")
  endforeach()
endfunction()

if(ROWSCAN_SANITIZER_COMPILE_FLAGS)
  # Deferred to the end of the top-level CMakeLists.txt, when every target exists.
  cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL rowscan_sanitize_directory "${CMAKE_SOURCE_DIR}")
endif()
