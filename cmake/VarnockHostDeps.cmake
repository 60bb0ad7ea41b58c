# The stand-in host's third-party libraries, as targets:
# nlohmann_json::nlohmann_json, CLI11::CLI11 and
# tinyobjloader::tinyobjloader_double.
#
# The Linux build finds Debian's packages. The Windows cross-build uses the
# same packages' headers (all three are header-only, tinyobjloader's
# implementation is compiled here) copied into the build folder, so that the
# cross compiler never searches the Linux system's include folder.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(tinyobjloader REQUIRED)
  find_package(nlohmann_json REQUIRED)
  find_package(CLI11 REQUIRED)
  return()
endif()

set(VARNOCK_HOST_DEPS_INCLUDE ${CMAKE_BINARY_DIR}/host-deps/include)
foreach(header nlohmann/json.hpp CLI/CLI.hpp tiny_obj_loader.h)
  string(MAKE_C_IDENTIFIER "VARNOCK_DEP_${header}" var)
  find_path(${var} ${header} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ${var})
    message(FATAL_ERROR "The Windows host needs ${header} (packages nlohmann-json3-dev, libcli11-dev, libtinyobjloader-dev)")
  endif()
endforeach()
file(COPY ${VARNOCK_DEP_nlohmann_json_hpp}/nlohmann DESTINATION ${VARNOCK_HOST_DEPS_INCLUDE})
file(COPY ${VARNOCK_DEP_CLI_CLI_hpp}/CLI DESTINATION ${VARNOCK_HOST_DEPS_INCLUDE})
file(COPY ${VARNOCK_DEP_tiny_obj_loader_h}/tiny_obj_loader.h DESTINATION ${VARNOCK_HOST_DEPS_INCLUDE})

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${VARNOCK_HOST_DEPS_INCLUDE})
add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${VARNOCK_HOST_DEPS_INCLUDE})

# Debian's tinyobjloader_double is the library built with double precision.
file(WRITE ${CMAKE_BINARY_DIR}/host-deps/tiny_obj_loader.cpp
  "#define TINYOBJLOADER_IMPLEMENTATION\n#include <tiny_obj_loader.h>\n")
add_library(varnock_tinyobjloader STATIC ${CMAKE_BINARY_DIR}/host-deps/tiny_obj_loader.cpp)
target_include_directories(varnock_tinyobjloader SYSTEM PUBLIC ${VARNOCK_HOST_DEPS_INCLUDE})
target_compile_definitions(varnock_tinyobjloader PUBLIC TINYOBJLOADER_USE_DOUBLE)
target_compile_options(varnock_tinyobjloader PRIVATE -w)
add_library(tinyobjloader::tinyobjloader_double ALIAS varnock_tinyobjloader)
