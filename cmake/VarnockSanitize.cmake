# AddressSanitizer and UndefinedBehaviorSanitizer over everything that is
# built: core, tools, the module, the stand-in host and the tests. Any report
# ends the process (no recovery), so a test that trips one fails. The
# standard library's own bounds checks (_GLIBCXX_ASSERTIONS) are on as well.
#
# The stand-in host dlopens the instrumented module; the sanitizer runtime
# lives in the instrumented executable (clang) or in the shared runtime that
# both link (gcc), so the module's checks resolve either way.
#
# With VARNOCK_FUZZ every object also gets libFuzzer's coverage
# instrumentation; only the fuzz targets link libFuzzer itself.

if(NOT VARNOCK_SANITIZE)
  return()
endif()

add_compile_options(
  -fsanitize=address,undefined
  -fno-sanitize-recover=all
  -fno-omit-frame-pointer
  -fno-optimize-sibling-calls)
add_compile_definitions(_GLIBCXX_ASSERTIONS)

# gcc's checks for null pointers (null, nonnull-attribute,
# returns-nonnull-attribute) make it assume that any global may sit at
# address 0, and then it cannot compare two globals' addresses at compile
# time: the option table's lookups (core/frame/options.h) would not compile.
# A gcc build goes without those three checks; clang keeps them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fno-sanitize=null,nonnull-attribute,returns-nonnull-attribute)
endif()
add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)

if(VARNOCK_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
