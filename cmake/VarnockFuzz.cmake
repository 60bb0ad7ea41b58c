# libFuzzer targets: every tests/fuzz/fuzz_<name>.cpp becomes the executable
# fuzz_<name> in <build>/fuzz/, linked with the core and the tools. A source
# defines LLVMFuzzerTestOneInput (and nothing else is needed). Seed inputs
# for it, if any, go in tests/fuzz/corpus/fuzz_<name>/.
#
# scripts/ci-fuzz.sh runs each target for a short fixed time.
#
# fuzz_session plays tool sessions through the stand-in host: it also links
# the host's session, the shared test support and the module's server table.
# fuzz_obj reads OBJ text into the stand-in host's mesh store.

file(GLOB VARNOCK_FUZZ_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/fuzz/fuzz_*.cpp)
set(VARNOCK_FUZZ_TARGETS)
foreach(src ${VARNOCK_FUZZ_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE varnock_tools varnock_core)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  if(name STREQUAL "fuzz_session")
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/module/descriptor.cpp)
    target_link_libraries(${name} PRIVATE varnock_checked_session varnock_tool_facts)
  elseif(name STREQUAL "fuzz_obj")
    target_link_libraries(${name} PRIVATE varnock_mesh_fixtures)
  endif()
  list(APPEND VARNOCK_FUZZ_TARGETS ${name})
endforeach()

add_custom_target(fuzz_targets)
if(VARNOCK_FUZZ_TARGETS)
  add_dependencies(fuzz_targets ${VARNOCK_FUZZ_TARGETS})
endif()
list(LENGTH VARNOCK_FUZZ_TARGETS VARNOCK_FUZZ_COUNT)
message(STATUS "Fuzz targets: ${VARNOCK_FUZZ_COUNT}")
