#!/usr/bin/env bash
# Cross-builds the Windows deliverable Varnock.p with MinGW-w64 and checks it:
# a 64-bit DLL whose only export is `_mod_descrip`, whose descriptor starts
# with the synchronisation word, version 3 and the Windows machine word
# 0x300, and which imports no compiler runtime DLL.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
BUILD=${1:-$VARNOCK_ROOT/build-win}
OBJDUMP=x86_64-w64-mingw32-objdump

ensure_packages cmake ninja-build "${VARNOCK_PKGS_WINDOWS[@]}"

section "Configure (Windows cross-build: $BUILD)"
cmake -S "$VARNOCK_ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$VARNOCK_ROOT/cmake/toolchain-mingw64.cmake" -DVARNOCK_TARGET=windows

section "Build Varnock.p"
cmake --build "$BUILD" -j"$VARNOCK_JOBS"

section "Check Varnock.p"
P="$BUILD/module/Varnock.p"
[ -f "$P" ] || die "$P was not built"
headers=$("$OBJDUMP" -p "$P")
fail=0

if ! "$OBJDUMP" -f "$P" | grep -q 'file format pei-x86-64'; then
    echo "not a 64-bit Windows image"; fail=1
fi

exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/{on=1; next} on && /^[[:space:]]*\[ *[0-9]+\]/{print $NF; next} on{exit}' <<<"$headers")
echo "exports: ${exports:-(none)}"
if [ "$exports" != "_mod_descrip" ]; then
    echo "the export table must hold _mod_descrip alone"; fail=1
fi

imports=$(awk '/DLL Name:/{print $3}' <<<"$headers")
echo "imports: $(echo $imports)"
if grep -iE '^(libgcc_s|libstdc\+\+|libwinpthread)' <<<"$imports"; then
    echo "the compiler runtime must be linked statically"; fail=1
fi

# The descriptor's first three 32-bit words, read at the export's address.
base=$(awk '/^ImageBase/{print $2}' <<<"$headers")
rva=$(awk '/Export RVA/{print $(NF-2); exit}' <<<"$headers")
if [ -n "$base" ] && [ -n "$rva" ]; then
    addr=$((0x$base + 0x$rva))
    words=$("$OBJDUMP" -s --start-address="$addr" --stop-address=$((addr + 12)) "$P" |
            awk '/^ *[0-9a-f]+ [0-9a-f]+ [0-9a-f]+ [0-9a-f]+ /{print $2, $3, $4; exit}')
    le() { echo "0x${1:6:2}${1:4:2}${1:2:2}${1:0:2}"; }
    read -r w1 w2 w3 <<<"$words"
    descriptor="$(le "$w1") $(le "$w2") $(le "$w3")"
    echo "descriptor words: $descriptor"
    if [ "$descriptor" != "0x04121994 0x00000003 0x00000300" ]; then
        echo "expected 0x04121994 0x00000003 0x00000300"; fail=1
    fi
else
    echo "no export address found"; fail=1
fi

[ "$fail" = 0 ] || die "Varnock.p check failed"
ls -l "$P"
echo "Varnock.p ok"
