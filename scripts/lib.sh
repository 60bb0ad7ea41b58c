# Helpers shared by the build and test scripts; sourced, not run.
# Settings (environment):
#   VARNOCK_JOBS          parallel build and test jobs (default: nproc)
#   VARNOCK_FUZZ_SECONDS  time each fuzz target runs in the test command (default 30)
#   VARNOCK_NO_APT=1      never call apt-get; fail if a package is missing

set -euo pipefail

VARNOCK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VARNOCK_JOBS=${VARNOCK_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Debian packages each part of the work needs.
VARNOCK_PKGS_BASE=(cmake ninja-build g++ make libgtest-dev libgmock-dev libbenchmark-dev
                   nlohmann-json3-dev libtinyobjloader-dev libcli11-dev)
VARNOCK_PKGS_SANITIZE=(clang libclang-rt-dev)
VARNOCK_PKGS_WINDOWS=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
# Runs the Windows build of the stand-in host and Varnock.p on Linux.
VARNOCK_PKGS_WINE=(wine wine64)

section() {
    printf '\n======== %s ========\n' "$*"
}

die() {
    printf 'error: %s\n' "$*" >&2
    exit 1
}

# Installs with apt-get whichever of the given Debian packages are missing;
# does nothing when all are present. Installing needs root.
ensure_packages() {
    local missing=() p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    if [ "${VARNOCK_NO_APT:-0}" = 1 ]; then
        die "missing packages: ${missing[*]}"
    fi
    if [ "$(id -u)" -ne 0 ]; then
        die "missing packages: ${missing[*]}; run as root or: sudo apt-get install ${missing[*]}"
    fi
    section "Installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    if [ "${VARNOCK_APT_UPDATED:-0}" != 1 ]; then
        apt-get update -q
        export VARNOCK_APT_UPDATED=1
    fi
    apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Runs ctest in a build folder, in parallel, and appends "passed failed" to
# $VARNOCK_CTEST_TALLY (if set) for the closing summary.
run_ctest() {
    local build=$1 log rc=0
    shift
    log="$build/ctest-output.log"
    ctest --test-dir "$build" -j"$VARNOCK_JOBS" --output-on-failure --no-tests=error \
          --timeout 1200 "$@" 2>&1 | tee "$log" || rc=$?
    if [ -n "${VARNOCK_CTEST_TALLY:-}" ]; then
        local line total failed
        line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1 || true)
        if [ -n "$line" ]; then
            failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
            total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
            echo "$((total - failed)) $failed" >>"$VARNOCK_CTEST_TALLY"
        fi
    fi
    return "$rc"
}

# Path of the stand-in host's command line program inside a build folder.
find_host_program() {
    find "$1" -type f -name varnock-host -perm -u+x 2>/dev/null | head -n 1
}
