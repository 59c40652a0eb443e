#!/usr/bin/env bash
# Makes a fresh 64-bit Wine prefix at $1 for the Windows tests: Chinese UI fonts mapped to an installed
# CJK font, Wine drawing its own window frames (so the X window has the outer size), and the fonts its
# caption buttons need. Cookies and other state of earlier runs are left behind with the old prefix.
set -euo pipefail
prefix=$1
rm -rf "$prefix"
mkdir -p "$prefix"
export WINEPREFIX=$prefix WINELOADER=/usr/lib/wine/wine64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
/usr/lib/wine/wineserver -k 2>/dev/null || true
/usr/lib/wine/wine64 wineboot --init </dev/null >/dev/null 2>&1
cp /usr/share/wine/fonts/marlett.ttf /usr/share/wine/fonts/tahoma*.ttf "$prefix/drive_c/windows/Fonts/"
settings=$(mktemp --suffix=.reg)
cat >"$settings" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"SimSun"="WenQuanYi Micro Hei"
"NSimSun"="WenQuanYi Micro Hei"
"SimHei"="WenQuanYi Micro Hei"
"Microsoft YaHei"="WenQuanYi Micro Hei"
"Microsoft YaHei UI"="WenQuanYi Micro Hei"
"PMingLiU"="WenQuanYi Micro Hei"
"MS UI Gothic"="WenQuanYi Micro Hei"

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"
"Decorated"="N"
REG
/usr/lib/wine/wine64 regedit /S "$settings" </dev/null >/dev/null 2>&1
rm -f "$settings"
/usr/lib/wine/wineserver -w
