#!/usr/bin/env bash
# Installs what is missing, builds the Linux test build and runs the main
# job: the stand-in host loads the module, lists its tools and shows a
# tool's panel.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
BUILD=${VARNOCK_BUILD_DIR:-$VARNOCK_ROOT/build}

ensure_packages "${VARNOCK_PKGS_BASE[@]}"

section "Configure ($BUILD)"
cmake -S "$VARNOCK_ROOT" -B "$BUILD" -G Ninja -DVARNOCK_TARGET=linux

section "Build"
cmake --build "$BUILD" -j"$VARNOCK_JOBS"

HOST=$(find_host_program "$BUILD")
[ -n "$HOST" ] || die "the stand-in host (varnock-host) is not part of this build"

section "varnock-host list"
"$HOST" list

section "varnock-host panel \"VRK Merge\""
"$HOST" panel "VRK Merge"
