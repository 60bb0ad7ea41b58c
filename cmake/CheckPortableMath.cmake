# Checks that the module's code (core/, tools/, module/) calls none of the C
# library's elementary functions whose last bit differs between platforms;
# it calls the portable versions of core/geom/portable_math.h instead.
# sqrt, fabs, floor, ceil, fmod, ldexp and the like are exact everywhere and
# stay allowed. Run as a test:
#   cmake -DROOT=<source dir> -P CheckPortableMath.cmake
set(banned "sin|cos|tan|asin|acos|atan|atan2|sinh|cosh|tanh|exp|exp2|expm1|log|log2|log10|log1p|pow|hypot|cbrt|erf|erfc|tgamma|lgamma")
file(GLOB_RECURSE files ${ROOT}/core/*.h ${ROOT}/core/*.cpp ${ROOT}/tools/*.h ${ROOT}/tools/*.cpp
     ${ROOT}/module/*.h ${ROOT}/module/*.cpp)
list(FILTER files EXCLUDE REGEX "core/geom/portable_math\\.cpp$")
set(failures "")
foreach(f ${files})
  file(READ ${f} content)
  # Comments may name the functions.
  string(REGEX REPLACE "//[^\n]*" "" content "${content}")
  string(REGEX MATCHALL "[^A-Za-z0-9_.>](std::)?(${banned})[fl]? *\\(" calls "${content}")
  foreach(call ${calls})
    string(REGEX REPLACE "^[^A-Za-z]+" "" call "${call}")
    list(APPEND failures "${f}: ${call}")
  endforeach()
endforeach()
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "C library elementary functions in the module (use core/geom/portable_math.h):\n  ${text}")
endif()
