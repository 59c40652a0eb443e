#!/usr/bin/env bash
# The Windows program's figures under Wine (64-bit), with the wineserver running, in a fresh prefix:
# start-up to the window shown beside a minimal Win32 window (fails when the target is missed), the
# tracker chart's paint of 1,000 checks x 5 sellers, a
# 100-page command-line run on the demo marketplace beside the Linux build's, and the programs' sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${ROUNDS:-5}
windows=build-windows/x86_64
prefix=$PWD/build-windows/bench-prefix

scripts/wine-prefix.sh "$prefix"
export WINEPREFIX=$prefix WINELOADER=/usr/lib/wine/wine64 WINEDEBUG=-all
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
market_output=$(mktemp)
build/tools/demo-market/torvash-demo-market --port 0 >"$market_output" &
market=$!
cleanup() {
    kill "$market" "$xvfb" 2>/dev/null || true
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$prefix" "$market_output"
}
trap cleanup EXIT
export DISPLAY=$display
/usr/lib/wine/wineserver -p
/usr/lib/wine/wine64 wineboot </dev/null >/dev/null 2>&1
until [[ -s "$market_output" ]]; do sleep 0.1; done
site=$(head -n 1 "$market_output")

status=0
/usr/lib/wine/wine64 "$windows/bench/windows/torvash_windows_start_bench.exe" "$windows/Torvash.exe" ||
    status=1
/usr/lib/wine/wine64 "$windows/bench/windows/torvash_tracker_chart_bench.exe" || status=1

# Median wall time of a command over the rounds, in milliseconds.
median_ms() {
    local times=()
    for _ in $(seq "$rounds"); do
        local start=$(date +%s%N)
        "$@" >/dev/null 2>&1 || true
        times+=($(( ($(date +%s%N) - start) / 1000000 )))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (rounds + 1) / 2 ))p"
}
search=(--keyword 茶叶 --seller 茶叶旗舰店 --site "$site")
linux=$(median_ms build/src/app/linux/torvash "${search[@]}")
wine=$(median_ms /usr/lib/wine/wine64 "$windows/torvash-cli.exe" "${search[@]}")
wine_start=$(median_ms /usr/lib/wine/wine64 "$windows/torvash-cli.exe" --version)
echo "100-page command-line run, median of $rounds: Linux ${linux} ms, under Wine ${wine} ms" \
    "($(awk "BEGIN { printf \"%.2f\", $wine / $linux }")x), of which starting a program under Wine ${wine_start} ms"

for arch in x86_64 i686; do
    for program in build-windows/$arch/Torvash.exe build-windows/$arch/torvash-cli.exe; do
        [[ -f "$program" ]] && echo "$program: $(stat -c %s "$program") bytes"
    done
done
exit $status
