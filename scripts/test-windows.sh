#!/usr/bin/env bash
# Runs the Windows build's tests under Wine (64-bit) in a fresh prefix kept under the build folder and
# removed after. A wineserver is kept running for the whole run, started before ctest and stopped after
# it: Wine's background processes would otherwise hold ctest's output pipe open.
#
# Then, when the Linux build is there (LINUX_BUILD, build/ by default), its suite of the Windows HTTP
# path: torvash-fetch.exe under Wine in the same prefix against servers on this side.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-windows/x86_64
linux=${LINUX_BUILD:-build}
prefix=$PWD/build-windows/prefix
scripts/wine-prefix.sh "$prefix"
export WINEPREFIX=$prefix WINELOADER=/usr/lib/wine/wine64 WINEDEBUG=-all
cleanup() {
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
}
trap cleanup EXIT
/usr/lib/wine/wineserver -p
/usr/lib/wine/wine64 wineboot </dev/null >/dev/null 2>&1
status=0
ctest --test-dir "$build" --output-on-failure -j "${JOBS:-2}" "$@" || status=$?
if [ -f "$linux/CMakeCache.txt" ]; then
    cmake "$linux" -DTORVASH_WINDOWS_BUILD="$PWD/$build" >/dev/null
    cmake --build "$linux" -j "${JOBS:-2}" --target torvash_windows_tests >/dev/null
    ctest --test-dir "$linux" -L windows --output-on-failure -j "${JOBS:-2}" || status=$?
fi
exit $status
