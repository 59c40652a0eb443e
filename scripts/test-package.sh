#!/usr/bin/env bash
# Installs the Debian package from build-release/ with dpkg, uses the installed program and checks the
# installed files, then removes the package again. Refuses to run where a torvash package is installed
# already, so the machine is left as it was found.
set -euo pipefail
cd "$(dirname "$0")/.."

if dpkg-query -W -f='${Status}' torvash 2>/dev/null | grep -q "install ok installed"; then
    echo "a torvash package is installed already; not touching it" >&2
    exit 1
fi
shopt -s nullglob
packages=(build-release/torvash_*.deb)
[[ ${#packages[@]} -eq 1 ]] || { echo "expected one package in build-release/, found ${#packages[@]}" >&2; exit 1; }

dpkg -i "${packages[0]}" >/dev/null
market_output=$(mktemp)
home=$(mktemp -d)
cleanup() {
    kill "${market:-}" 2>/dev/null || true
    dpkg -r torvash >/dev/null
    rm -rf "$market_output" "$home"
}
trap cleanup EXIT

check() {
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; exit 1; fi
}

check "the program is installed" test -x /usr/bin/torvash
check "torvash --version" bash -c '/usr/bin/torvash --version | grep -q "^torvash "'
build/tools/demo-market/torvash-demo-market --port 0 >"$market_output" &
market=$!
until [[ -s "$market_output" ]]; do sleep 0.1; done
site=$(head -n 1 "$market_output")
check "a search of the demo marketplace" bash -c \
    "HOME=$home XDG_DATA_HOME=$home/data /usr/bin/torvash --keyword 茶叶 --seller 茶叶旗舰店 --site $site --json |
     grep -c '\"status\":\"found\"' | grep -qx 5"
# The window module is found from the installed program's own folder: the window opens (and is then
# ended by the time-out) instead of the program failing at once.
check "the window opens" bash -c \
    "HOME=$home QT_QPA_PLATFORM=offscreen timeout 3 /usr/bin/torvash; [[ \$? -eq 124 ]]"
check "tracking from the command line" bash -c \
    "HOME=$home XDG_DATA_HOME=$home/data /usr/bin/torvash track add --keyword 茶叶 --seller 茶叶旗舰店 --site $site &&
     HOME=$home XDG_DATA_HOME=$home/data /usr/bin/torvash track run --due --pace 0-0,0-0 | grep -q all-pages &&
     HOME=$home XDG_DATA_HOME=$home/data /usr/bin/torvash history --csv | grep -q '\"茶叶旗舰店\",\"ranked\",\"4\"'"
check "the systemd user timer" test -f /usr/lib/systemd/user/torvash-track.timer \
    -a -f /usr/lib/systemd/user/torvash-track.service
check "the timer's service runs the program" \
    grep -qx 'ExecStart=torvash track run --due' /usr/lib/systemd/user/torvash-track.service
check "the desktop entry validates" desktop-file-validate /usr/share/applications/org.torvash.Torvash.desktop
check "the metainfo validates" appstreamcli validate --no-net /usr/share/metainfo/org.torvash.Torvash.metainfo.xml
check "the manual page reads" bash -c 'man -l /usr/share/man/man1/torvash.1* >/dev/null 2>&1'
check "the icon in the hicolor theme" test -f /usr/share/icons/hicolor/scalable/apps/torvash.svg \
    -a -f /usr/share/icons/hicolor/48x48/apps/torvash.png -a -f /usr/share/icons/hicolor/256x256/apps/torvash.png
cleanup
trap - EXIT
check "the package is removed" bash -c '! dpkg-query -W -f="\${Status}" torvash 2>/dev/null | grep -q "install ok installed"'
check "its files are gone" test ! -e /usr/bin/torvash
