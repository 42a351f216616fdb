# SPDX-License-Identifier: MIT
# ROWSCAN_HARDEN=ON (the default, where dpkg-buildflags is installed) builds every host target
# with the hardening flags Debian's package builds take from dpkg-buildflags: the stack
# protector, _FORTIFY_SOURCE, the format checks, read-only relocations. The package is made from
# the build the tests ran, so it is on in every build, not only in the package's. The build type
# keeps choosing the optimisation and the debug information, and the source paths stay whole, so
# those of dpkg-buildflags' flags are left out; _FORTIFY_SOURCE needs an optimising build type.
#
# The real-mode targets are left alone, as by the sanitizers (cmake/sanitizers.cmake): a stack
# protector's canary or a checked memcpy has nothing to call in ROWSCAN.COM.
if(ROWSCAN_SANITIZE OR ROWSCAN_FUZZ)
  set(harden_default OFF)  # the sanitizers check more, and _FORTIFY_SOURCE gets in their way
else()
  set(harden_default ON)
endif()
option(ROWSCAN_HARDEN "Build host targets with the hardening flags of dpkg-buildflags" ${harden_default})
if(NOT ROWSCAN_HARDEN)
  return()
endif()
find_program(ROWSCAN_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT ROWSCAN_DPKG_BUILDFLAGS)
  message(STATUS "dpkg-buildflags not found (Debian: apt-get install dpkg-dev): the programs are "
                 "built without Debian's hardening flags")
  return()
endif()

# dpkg-buildflags --get NAME, less the optimisation, debug information and path maps.
function(rowscan_buildflags name out_var)
  execute_process(COMMAND "${ROWSCAN_DPKG_BUILDFLAGS}" --get ${name}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${name} failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*|f(file|debug|macro)-prefix-map=.*)$")
  set(${out_var} ${flags} PARENT_SCOPE)
endfunction()

rowscan_buildflags(CPPFLAGS cppflags)
rowscan_buildflags(CFLAGS cflags)
rowscan_buildflags(CXXFLAGS cxxflags)
rowscan_buildflags(LDFLAGS ldflags)
set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
set(ROWSCAN_HARDENING_COMPILE_FLAGS)
foreach(flag IN LISTS cppflags)
  if(flag MATCHES "^-D_FORTIFY_SOURCE")
    set(flag "$<${optimised}:${flag}>")
  endif()
  list(APPEND ROWSCAN_HARDENING_COMPILE_FLAGS "$<$<COMPILE_LANGUAGE:C,CXX>:${flag}>")
endforeach()
foreach(flag IN LISTS cflags)
  list(APPEND ROWSCAN_HARDENING_COMPILE_FLAGS "$<$<COMPILE_LANGUAGE:C>:${flag}>")
endforeach()
foreach(flag IN LISTS cxxflags)
  list(APPEND ROWSCAN_HARDENING_COMPILE_FLAGS "$<$<COMPILE_LANGUAGE:CXX>:${flag}>")
endforeach()
set(ROWSCAN_HARDENING_LINK_FLAGS ${ldflags})
list(JOIN cppflags " " shown_cppflags)
list(JOIN cxxflags " " shown_cxxflags)
list(JOIN ldflags " " shown_ldflags)
message(STATUS "Hardening from dpkg-buildflags: ${shown_cppflags} ${shown_cxxflags} ${shown_ldflags}")

function(rowscan_harden_directory directory)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    rowscan_is_freestanding(${target} freestanding)
    if(freestanding)
      continue()
    endif()
    target_compile_options(${target} PRIVATE ${ROWSCAN_HARDENING_COMPILE_FLAGS})
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      target_link_options(${target} PRIVATE ${ROWSCAN_HARDENING_LINK_FLAGS})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    rowscan_harden_directory("${subdirectory}")
  endforeach()
endfunction()

# Deferred to the end of the top-level CMakeLists.txt, when every target exists.
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL rowscan_harden_directory "${CMAKE_SOURCE_DIR}")
