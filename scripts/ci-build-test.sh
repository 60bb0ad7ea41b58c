#!/usr/bin/env bash
# The Linux build (gcc, the stand-in host, tests, benchmarks) and its tests.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
BUILD=${1:-$VARNOCK_ROOT/build}

ensure_packages "${VARNOCK_PKGS_BASE[@]}"

section "Configure (Linux test build: $BUILD)"
cmake -S "$VARNOCK_ROOT" -B "$BUILD" -G Ninja -DVARNOCK_TARGET=linux

section "Build"
cmake --build "$BUILD" -j"$VARNOCK_JOBS"

section "Tests"
run_ctest "$BUILD"
