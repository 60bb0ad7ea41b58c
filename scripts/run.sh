#!/usr/bin/env bash
# Installs what is missing, builds the Linux test build and runs the main
# job: the stand-in host loads the module, lists its tools and plays a VRK
# Smooth stroke over a noisy grid (examples/smooth-session.json), writing the
# smoothed mesh, pictures before and after, and the session's transcript.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
BUILD=${VARNOCK_BUILD_DIR:-$VARNOCK_ROOT/build}
OUT=$BUILD/examples

ensure_packages "${VARNOCK_PKGS_BASE[@]}"

section "Configure ($BUILD)"
cmake -S "$VARNOCK_ROOT" -B "$BUILD" -G Ninja -DVARNOCK_TARGET=linux

section "Build"
cmake --build "$BUILD" -j"$VARNOCK_JOBS"

HOST=$(find_host_program "$BUILD")
[ -n "$HOST" ] || die "the stand-in host (varnock-host) is not part of this build"

section "varnock-host list"
"$HOST" list

section "varnock-host run examples/smooth-session.json"
# The session's settings file stays next to its outputs.
"$HOST" --settings "$OUT/settings" run "$VARNOCK_ROOT/examples/smooth-session.json" --out "$OUT"
echo "Outputs in $OUT:"
echo "  smooth-session.obj         the smoothed mesh"
echo "  smooth-session-before.svg  the noisy grid as loaded"
echo "  smooth-session.svg         the grid after the stroke"
echo "  smooth-session.txt         every callback, build and answer of the session"
