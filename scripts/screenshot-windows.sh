#!/usr/bin/env bash
# Takes docs/screenshot-windows.png: the Windows window after the demo search, under Wine in a fresh
# prefix (Chinese UI fonts mapped, Wine drawing the frame) on a virtual display, against the demo
# marketplace run natively from the Linux build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${WINDOWS_BUILD:-build-windows/x86_64}
linux=${LINUX_BUILD:-build}
output=${1:-docs/screenshot-windows.png}
prefix=$PWD/build-windows/screenshot-prefix
run=$(mktemp -d)
cleanup() {
    WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
    [[ -z ${market:-} ]] || { kill "$market" 2>/dev/null; wait "$market" 2>/dev/null || true; }
    [[ -z ${xvfb:-} ]] || { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true; }
    rm -rf "$run"
}
trap cleanup EXIT

scripts/wine-prefix.sh "$prefix"
export WINEPREFIX=$prefix WINELOADER=/usr/lib/wine/wine64 WINEDEBUG=-all

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$run/display" >/dev/null 2>&1 &
xvfb=$!
"$linux/tools/demo-market/torvash-demo-market" --port 0 >"$run/market" &
market=$!
for _ in $(seq 100); do
    [[ -s "$run/display" && -s "$run/market" ]] && break
    sleep 0.1
done
export DISPLAY=:$(head -n 1 "$run/display")

/usr/lib/wine/wine64 "$build/tools/winscreenshot/torvash-winscreenshot.exe" "$(head -n 1 "$run/market")" \
    "Z:$run/screenshot.png" </dev/null
cp "$run/screenshot.png" "$output"
echo "wrote $output"
