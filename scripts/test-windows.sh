#!/usr/bin/env bash
# Runs the Windows build's tests under Wine (64-bit) in a fresh prefix kept under the build folder and
# removed after. A wineserver is kept running for the whole run, started before ctest and stopped after
# it: Wine's background processes would otherwise hold ctest's output pipe open.
#
# Then, when the Linux build is there (LINUX_BUILD, build/ by default), its suite of the Windows HTTP
# path: torvash-fetch.exe under Wine in the same prefix against servers on this side.
#
# The window tests get a virtual display (Xvfb, on a free display number) and the demo marketplace,
# run natively from the Linux build, with the rows the Linux build's command line gives for the
# searches they repeat in the window: TORVASH_DEMO_MARKET is the marketplace's address and
# TORVASH_LINUX_ROWS the folder of those rows (page, title and link, tab-separated), as Wine sees it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-windows/x86_64
linux=${LINUX_BUILD:-build}
prefix=$PWD/build-windows/prefix
scripts/wine-prefix.sh "$prefix"
export WINEPREFIX=$prefix WINELOADER=/usr/lib/wine/wine64 WINEDEBUG=-all
windows_run=$(mktemp -d)
cleanup() {
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
    [[ -z ${market:-} ]] || { kill "$market" 2>/dev/null; wait "$market" 2>/dev/null || true; }
    [[ -z ${xvfb:-} ]] || { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true; }
    rm -rf "$windows_run"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$windows_run/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    [[ -s "$windows_run/display" ]] && break
    kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
export DISPLAY=:$(head -n 1 "$windows_run/display")

if [ -x "$linux/tools/demo-market/torvash-demo-market" ] && [ -x "$linux/src/app/linux/torvash" ]; then
    "$linux/tools/demo-market/torvash-demo-market" --port 0 >"$windows_run/market" &
    market=$!
    for _ in $(seq 50); do
        [[ -s "$windows_run/market" ]] && break
        kill -0 "$market" 2>/dev/null || { echo "the demo marketplace did not start" >&2; exit 1; }
        sleep 0.1
    done
    export TORVASH_DEMO_MARKET=$(head -n 1 "$windows_run/market")
    mkdir "$windows_run/rows"
    cmake "$linux" -DTORVASH_WINDOWS_BUILD="$PWD/$build" >/dev/null
    cmake --build "$linux" -j "${JOBS:-2}" --target torvash-rows-tsv torvash_windows_tests >/dev/null
    # The command line ends with 3 where a page failed to load, as the second search's page 5 does.
    for search in "茶叶:tea" "绿茶:green-tea"; do
        "$linux/src/app/linux/torvash" --keyword "${search%%:*}" --seller 茶叶旗舰店 --site "$TORVASH_DEMO_MARKET" \
            --json >"$windows_run/rows.json" || [ $? -eq 3 ]
        "$linux/tests/wine/torvash-rows-tsv" <"$windows_run/rows.json" >"$windows_run/rows/${search##*:}.tsv"
    done
    export TORVASH_LINUX_ROWS="Z:$windows_run/rows"
fi
/usr/lib/wine/wineserver -p
/usr/lib/wine/wine64 wineboot </dev/null >/dev/null 2>&1
status=0
# A case that hangs fails after five minutes instead of holding the run up; the slowest take seconds.
ctest --test-dir "$build" --output-on-failure --timeout 300 -j "${JOBS:-2}" "$@" || status=$?
if [ -f "$linux/CMakeCache.txt" ]; then
    cmake "$linux" -DTORVASH_WINDOWS_BUILD="$PWD/$build" >/dev/null
    cmake --build "$linux" -j "${JOBS:-2}" --target torvash_windows_tests >/dev/null
    ctest --test-dir "$linux" -L windows --output-on-failure --timeout 300 -j "${JOBS:-2}" || status=$?
fi
exit $status
