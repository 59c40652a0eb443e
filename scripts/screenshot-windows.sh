#!/usr/bin/env bash
# Takes docs/screenshot-windows.png: the Windows window after the demo search, under Wine in a fresh
# prefix (Chinese UI fonts mapped, Wine drawing the frame) on a virtual display, against the demo
# marketplace run natively from the Linux build; and docs/tracker-windows.png, the Windows tracker on the
# history the Linux build's picture of its tracker was taken on (build/tracker-history.sqlite, made by
# `make screenshot`), when it is there.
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

history=$linux/tracker-history.sqlite
if [ -f "$history" ]; then
    tracker_output=${2:-docs/tracker-windows.png}
    cp "$history" "$run/history.sqlite"
    /usr/lib/wine/wine64 "$build/tools/winscreenshot/torvash-winscreenshot.exe" --tracker-store \
        "Z:$run/history.sqlite" "Z:$run/tracker.png" </dev/null
    cp "$run/tracker.png" "$tracker_output"
    echo "wrote $tracker_output"
fi
