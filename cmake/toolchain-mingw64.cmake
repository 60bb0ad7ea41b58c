# Cross-compiling the Windows deliverable (Varnock.p) with Debian's 64-bit
# MinGW-w64 toolchain, posix threading variant
# (packages g++-mingw-w64-x86-64-posix, binutils-mingw-w64-x86-64).
#
#   cmake -S . -B build-win -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DVARNOCK_TARGET=windows

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VARNOCK_MINGW_PREFIX x86_64-w64-mingw32)

# Prefer the explicitly named posix variant; fall back to the alternatives link.
find_program(VARNOCK_MINGW_CC NAMES ${VARNOCK_MINGW_PREFIX}-gcc-posix ${VARNOCK_MINGW_PREFIX}-gcc REQUIRED)
find_program(VARNOCK_MINGW_CXX NAMES ${VARNOCK_MINGW_PREFIX}-g++-posix ${VARNOCK_MINGW_PREFIX}-g++ REQUIRED)
find_program(VARNOCK_MINGW_RC NAMES ${VARNOCK_MINGW_PREFIX}-windres)

set(CMAKE_C_COMPILER ${VARNOCK_MINGW_CC})
set(CMAKE_CXX_COMPILER ${VARNOCK_MINGW_CXX})
if(VARNOCK_MINGW_RC)
  set(CMAKE_RC_COMPILER ${VARNOCK_MINGW_RC})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${VARNOCK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
