#!/usr/bin/env bash
# Runs every fuzz target of the sanitizer build for a short fixed time.
# A target's seeds come from tests/fuzz/corpus/<target>/ (copied, so the
# source tree is never written) and a dictionary from tests/fuzz/<target>.dict.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
BUILD=${1:-$VARNOCK_ROOT/build-asan}
SECONDS_EACH=${VARNOCK_FUZZ_SECONDS:-30}

section "Fuzz targets (${SECONDS_EACH}s each)"
shopt -s nullglob
targets=("$BUILD"/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
    echo "no fuzz targets (tests/fuzz/fuzz_*.cpp)"
    exit 0
fi

failed=()
for exe in "${targets[@]}"; do
    [ -x "$exe" ] || continue
    name=$(basename "$exe")
    work="$BUILD/fuzz-work/$name"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/artifacts"
    seeds="$VARNOCK_ROOT/tests/fuzz/corpus/$name"
    if [ -d "$seeds" ]; then
        cp -R "$seeds/." "$work/corpus/"
    fi
    args=(-max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=4096
          -print_final_stats=1 -artifact_prefix="$work/artifacts/")
    if [ -f "$VARNOCK_ROOT/tests/fuzz/$name.dict" ]; then
        args+=(-dict="$VARNOCK_ROOT/tests/fuzz/$name.dict")
    fi
    echo "--- $name"
    if timeout $((SECONDS_EACH + 300)) "$exe" "${args[@]}" "$work/corpus" >"$work/log" 2>&1; then
        grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done [0-9]+ runs)' "$work/log" || true
        echo "    ok"
    else
        tail -n 60 "$work/log"
        echo "    FAILED (log: $work/log, inputs: $work/artifacts/)"
        failed+=("$name")
    fi
done

if [ ${#failed[@]} -ne 0 ]; then
    die "fuzz targets failed: ${failed[*]}"
fi
