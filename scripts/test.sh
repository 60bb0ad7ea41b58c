#!/usr/bin/env bash
# The whole check, as CI runs it: the Linux build and its tests, the same
# tests under AddressSanitizer and UBSan, a short run of every fuzz target,
# the Windows cross-build of Varnock.p and of the stand-in host, the example
# sessions run under Wine against the Linux results, and the main job. Stops
# at the first failing step and exits non-zero.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$VARNOCK_ROOT"

export VARNOCK_CTEST_TALLY
VARNOCK_CTEST_TALLY=$(mktemp)
trap 'rm -f "$VARNOCK_CTEST_TALLY"' EXIT

section "Machine: $(nproc) cores, jobs $VARNOCK_JOBS; $(cmake --version 2>/dev/null | head -n 1 || echo 'cmake not yet installed')"

# One apt-get update and install for every step.
ensure_packages "${VARNOCK_PKGS_BASE[@]}" "${VARNOCK_PKGS_SANITIZE[@]}" "${VARNOCK_PKGS_WINDOWS[@]}" \
    "${VARNOCK_PKGS_WINE[@]}"

steps=(
    "build-and-test|bash scripts/ci-build-test.sh"
    "sanitizers|bash scripts/ci-sanitize.sh"
    "fuzz|bash scripts/ci-fuzz.sh"
    "windows|bash scripts/ci-windows.sh"
    "wine|bash scripts/ci-wine.sh"
    "main-job|bash scripts/ci-main-job.sh"
)

timings=()
status=0
for step in "${steps[@]}"; do
    name=${step%%|*}
    cmd=${step#*|}
    start=$(date +%s)
    if $cmd; then
        result=ok
    else
        result=FAILED
        status=1
    fi
    timings+=("$(printf '%-16s %-7s %5ss' "$name" "$result" $(( $(date +%s) - start )))")
    [ "$status" = 0 ] || break
done

section "Summary"
printf '%s\n' "${timings[@]}"
passed=0
failed=0
while read -r p f; do
    passed=$((passed + p))
    failed=$((failed + f))
done <"$VARNOCK_CTEST_TALLY"
if [ "$status" != 0 ] && [ "$failed" = 0 ]; then
    echo "a step failed"
fi
echo "Tests: $passed passed, $failed failed"
exit "$status"
