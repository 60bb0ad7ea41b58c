#!/usr/bin/env bash
# Runs the Windows deliverable: the cross-built stand-in host
# (varnock-host.exe) loads Varnock.p under Wine, lists the tools and plays
# every session in examples/. Each output must equal the Linux build's byte
# for byte: the result meshes (positions to the last printed digit), the
# pictures, the transcripts (paths apart) and the settings file each session
# leaves. Builds what is missing first.
#
#   bash scripts/ci-wine.sh [LINUX_BUILD [WINDOWS_BUILD]]
#
# (defaults: build and build-win in the repository). The outputs of both
# runs stay in WINDOWS_BUILD/wine-compare for a look at any difference.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
LINUX_BUILD=${1:-$VARNOCK_ROOT/build}
WIN_BUILD=${2:-$VARNOCK_ROOT/build-win}

ensure_packages "${VARNOCK_PKGS_BASE[@]}" "${VARNOCK_PKGS_WINDOWS[@]}" "${VARNOCK_PKGS_WINE[@]}"

section "Linux build ($LINUX_BUILD)"
cmake -S "$VARNOCK_ROOT" -B "$LINUX_BUILD" -G Ninja -DVARNOCK_TARGET=linux >/dev/null
cmake --build "$LINUX_BUILD" -j"$VARNOCK_JOBS" --target varnock-host
LINUX_HOST=$(find_host_program "$LINUX_BUILD")
[ -n "$LINUX_HOST" ] || die "no varnock-host in $LINUX_BUILD"

section "Windows build ($WIN_BUILD)"
cmake -S "$VARNOCK_ROOT" -B "$WIN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$VARNOCK_ROOT/cmake/toolchain-mingw64.cmake" -DVARNOCK_TARGET=windows \
    -DVARNOCK_WINDOWS_HOST=ON >/dev/null
cmake --build "$WIN_BUILD" -j"$VARNOCK_JOBS"
WIN_HOST="$WIN_BUILD/host/cli/varnock-host.exe"
WIN_MODULE="$WIN_BUILD/module/Varnock.p"
[ -f "$WIN_HOST" ] || die "$WIN_HOST was not built"
[ -f "$WIN_MODULE" ] || die "$WIN_MODULE was not built"

# A Wine prefix of our own, made once per build folder; no desktop, no
# Mono or Gecko installers, no debug chatter.
export WINEPREFIX="$WIN_BUILD/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
WINE=$(command -v wine64 || command -v wine) || die "wine is not installed"
if [ ! -d "$WINEPREFIX" ]; then
    section "Wine prefix ($WINEPREFIX)"
    "$WINE" wineboot --init >/dev/null 2>&1 || true
fi

# One wineserver for the whole step. Left to itself the server exits a few
# seconds after its last client, and a program started while it is shutting
# down fails with "wine client error: ... Connection reset by peer".
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
"$WINESERVER" -w 2>/dev/null || true
"$WINESERVER" -p
trap '"$WINESERVER" -k 2>/dev/null || true' EXIT

# Runs one program under Wine; runs it again once when Wine's own
# client-server link failed (the program did not start or was cut off),
# which says nothing about the program.
run_wine() {
    local err=$1
    shift
    "$WINE" "$@" 2>"$err"
    local rc=$?
    if [ "$rc" != 0 ] && grep -q '^wine client error' "$err"; then
        "$WINESERVER" -p 2>/dev/null || true
        "$WINE" "$@" 2>"$err"
        rc=$?
    fi
    return "$rc"
}

OUT="$WIN_BUILD/wine-compare"
rm -rf "$OUT"
mkdir -p "$OUT/linux" "$OUT/wine"
fail=0

# Wine's console writes text with CR LF; the outputs written to files are
# binary on both systems and compared as they are.
strip_cr() { tr -d '\r'; }

section "varnock-host list"
"$LINUX_HOST" list >"$OUT/linux/list.txt"
run_wine "$OUT/wine/list.err" "$WIN_HOST" --module "$WIN_MODULE" list | strip_cr >"$OUT/wine/list.txt" || true
if [ ! -s "$OUT/wine/list.txt" ]; then
    cat "$OUT/wine/list.err"
    die "varnock-host.exe list printed nothing: Varnock.p did not load under Wine"
fi
if diff -u "$OUT/linux/list.txt" "$OUT/wine/list.txt"; then
    echo "same $(wc -l <"$OUT/linux/list.txt") tools"
else
    fail=1
fi

# Replaces the run's own folders in a transcript by fixed names, whichever
# separator the system wrote them with.
normalise_paths() {
    local side=$1
    sed -e "s#$OUT/$side#OUT#g" -e "s#$VARNOCK_ROOT#ROOT#g" -e 's#\\#/#g'
}

for script in "$VARNOCK_ROOT"/examples/*-session.json; do
    name=$(basename "$script" .json)
    section "$name"
    for side in linux wine; do
        mkdir -p "$OUT/$side/$name"
    done
    set +e
    "$LINUX_HOST" --settings "$OUT/linux/$name/settings" run "$script" --out "$OUT/linux/$name/out" \
        >"$OUT/linux/$name/stdout" 2>"$OUT/linux/$name/stderr"
    linux_rc=$?
    run_wine "$OUT/wine/$name/stderr" "$WIN_HOST" --module "$WIN_MODULE" --settings "$OUT/wine/$name/settings" \
        run "$script" --out "$OUT/wine/$name/out" >"$OUT/wine/$name/stdout"
    wine_rc=$?
    set -e
    if [ "$linux_rc" != "$wine_rc" ]; then
        echo "exit status: linux $linux_rc, wine $wine_rc"
        cat "$OUT/wine/$name/stderr"
        fail=1
        continue
    fi
    if ! diff -u <(normalise_paths linux <"$OUT/linux/$name/stdout") \
                 <(strip_cr <"$OUT/wine/$name/stdout" | normalise_paths wine); then
        echo "printed output differs"
        fail=1
    fi
    # The same files on both sides.
    (cd "$OUT/linux/$name" && find . -type f ! -name 'std*' | sort) >"$OUT/linux/$name.files"
    (cd "$OUT/wine/$name" && find . -type f ! -name 'std*' | sort) >"$OUT/wine/$name.files"
    if ! diff -u "$OUT/linux/$name.files" "$OUT/wine/$name.files"; then
        fail=1
        continue
    fi
    while read -r file; do
        a="$OUT/linux/$name/$file"
        b="$OUT/wine/$name/$file"
        case "$file" in
        *.txt)
            if ! diff -u <(normalise_paths linux <"$a") <(normalise_paths wine <"$b"); then
                echo "transcript differs: $file"
                fail=1
            fi
            ;;
        *)
            if ! cmp "$a" "$b"; then
                echo "differs: $file"
                fail=1
            fi
            ;;
        esac
    done <"$OUT/linux/$name.files"
    echo "$(wc -l <"$OUT/linux/$name.files") outputs compared"
done

[ "$fail" = 0 ] || die "the Windows build under Wine differs from the Linux build (outputs in $OUT)"
echo "Varnock.p under Wine gives the Linux results"
