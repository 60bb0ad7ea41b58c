# cmake -DNM=<nm> -DMODULE=<shared object> -DEXPECTED=<symbol> -P CheckModuleExports.cmake
# Fails unless the defined dynamic symbols of MODULE are exactly EXPECTED.
execute_process(
  COMMAND ${NM} -D --defined-only ${MODULE}
  OUTPUT_VARIABLE out
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(names)
foreach(line ${lines})
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ ]+)$")
    list(APPEND names ${CMAKE_MATCH_1})
  endif()
endforeach()
if(NOT names STREQUAL EXPECTED)
  message(FATAL_ERROR "${MODULE} exports [${names}], expected [${EXPECTED}]")
endif()
message(STATUS "${MODULE} exports ${names}")
