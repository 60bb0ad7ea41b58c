#!/usr/bin/env bash
# The sanitizer build: clang with AddressSanitizer and UBSan over the module,
# the stand-in host and the tests, plus libFuzzer coverage so the same build
# also yields the fuzz targets. Runs the whole test suite under it.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
BUILD=${1:-$VARNOCK_ROOT/build-asan}

ensure_packages "${VARNOCK_PKGS_BASE[@]}" "${VARNOCK_PKGS_SANITIZE[@]}"

section "Configure (sanitizer and fuzz build: $BUILD)"
CC=clang CXX=clang++ cmake -S "$VARNOCK_ROOT" -B "$BUILD" -G Ninja \
    -DVARNOCK_TARGET=linux -DVARNOCK_SANITIZE=ON -DVARNOCK_FUZZ=ON

section "Build (sanitizers)"
cmake --build "$BUILD" -j"$VARNOCK_JOBS"

section "Tests under AddressSanitizer and UBSan"
# The caller's own options come last and win.
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
run_ctest "$BUILD"
