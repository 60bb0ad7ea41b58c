#!/usr/bin/env bash
# The main job (scripts/run.sh) on the Linux test build, when the stand-in
# host's command line program is part of it.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
BUILD=${1:-$VARNOCK_ROOT/build}

section "Main job"
if [ -z "$(find_host_program "$BUILD")" ]; then
    echo "skipped: this build has no varnock-host"
    exit 0
fi
VARNOCK_BUILD_DIR="$BUILD" bash "$VARNOCK_ROOT/scripts/run.sh"
