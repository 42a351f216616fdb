# SPDX-License-Identifier: MIT
# Puts the module, its WebAssembly (gzipped, in base64) and the page's scripts into the page
# template: one file, nothing to fetch.
#   -DTEMPLATE=page.html -DMODULE=module.js -DWASM=module.wasm -DPAGE_SCRIPTS=a.js|b.js -DOUTPUT=...
find_program(GZIP gzip REQUIRED)
find_program(BASE64 base64 REQUIRED)
file(READ "${TEMPLATE}" page)
file(READ "${MODULE}" module)
string(REPLACE "|" ";" PAGE_SCRIPTS "${PAGE_SCRIPTS}")
set(page_script "")
foreach(script IN LISTS PAGE_SCRIPTS)
  file(READ "${script}" text)
  string(APPEND page_script "${text}")
endforeach()
foreach(part module page_script)
  # Inline, a script ends at the first "</script" it holds.
  string(TOLOWER "${${part}}" lower)
  string(FIND "${lower}" "</script" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${part} holds '</script' and cannot be inlined")
  endif()
endforeach()
# -n: no name or time inside, so the same module makes the same page.
execute_process(COMMAND "${GZIP}" -9 -n -c "${WASM}" OUTPUT_FILE "${OUTPUT}.wasm.gz" RESULT_VARIABLE gzipped)
execute_process(COMMAND "${BASE64}" -w0 "${OUTPUT}.wasm.gz" OUTPUT_VARIABLE wasm RESULT_VARIABLE encoded)
file(REMOVE "${OUTPUT}.wasm.gz")
if(NOT gzipped EQUAL 0 OR NOT encoded EQUAL 0 OR wasm STREQUAL "")
  message(FATAL_ERROR "cannot compress ${WASM}")
endif()
string(REPLACE "@ROWSCAN_PAGE@" "${page_script}" page "${page}")
string(REPLACE "@ROWSCAN_WASM@" "${wasm}" page "${page}")
string(REPLACE "@ROWSCAN_MODULE@" "${module}" page "${page}")
file(WRITE "${OUTPUT}.tmp" "${page}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
