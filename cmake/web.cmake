# The web page (frontends/web) is a build of its own with Emscripten's toolchain; this configures
# and builds it in build/web whenever the main build runs, with the sheet buffer and glyph table
# that the host's tools generated, and puts the page in bin/ beside the other programs.
option(ROWSCAN_WEB "Build the web page (needs Emscripten: apt-get install emscripten)" ON)
if(NOT ROWSCAN_WEB)
  return()
endif()

find_program(ROWSCAN_EMCMAKE emcmake)
if(NOT ROWSCAN_EMCMAKE)
  message(FATAL_ERROR
    "emcmake not found: the web page is built with Emscripten (Debian: apt-get install emscripten; "
    "./rowscan.sh installs it), or configure with -DROWSCAN_WEB=OFF to leave the page out")
endif()

include(ExternalProject)
get_target_property(render_sources rowscan_render SOURCES)
list(FILTER render_sources INCLUDE REGEX "glyph_table\\.cpp$")
set(ROWSCAN_GLYPH_TABLE "${render_sources}")
set(ROWSCAN_WEB_DIR "${CMAKE_BINARY_DIR}/web")
set(ROWSCAN_WEB_PAGE "${CMAKE_BINARY_DIR}/bin/rowscan.html")
# Debian's Emscripten runs its JavaScript optimiser on node, which must find Debian's modules.
set(web_env ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
ExternalProject_Add(rowscan_web
  SOURCE_DIR "${PROJECT_SOURCE_DIR}/frontends/web"
  BINARY_DIR "${ROWSCAN_WEB_DIR}"
  CONFIGURE_COMMAND ${web_env} ${ROWSCAN_EMCMAKE} ${CMAKE_COMMAND} -S <SOURCE_DIR> -B <BINARY_DIR>
    -DCMAKE_BUILD_TYPE=Release
    -DROWSCAN_SOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DROWSCAN_SHEET_SOURCE=${ROWSCAN_SHEET_SOURCE}
    -DROWSCAN_GLYPH_TABLE=${ROWSCAN_GLYPH_TABLE}
  BUILD_COMMAND ${web_env} ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel 4
  COMMAND ${CMAKE_COMMAND} -E copy_if_different <BINARY_DIR>/rowscan.html "${ROWSCAN_WEB_PAGE}"
  INSTALL_COMMAND ""
  # Its own build knows what changed; let it look every time.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS "${ROWSCAN_WEB_PAGE}"
  # The generated sources it compiles.
  DEPENDS rowscan_core rowscan_render)
