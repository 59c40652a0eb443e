#!/usr/bin/env bash
# SQLite for the Windows build: the version the Linux build links (Debian's libsqlite3-dev), built as
# its one-file amalgamation from Debian's source package, into build-windows/sqlite/ (sqlite3.c and
# sqlite3.h). The source entry is used for this download only, through apt's options, and never added
# to the machine's package sources. Nothing is done when the files are there for that version.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$PWD/build-windows/sqlite
version=$(dpkg-query -W -f='${Version}' libsqlite3-dev)
if [[ -f $out/sqlite3.c && -f $out/sqlite3.h && "$(cat "$out/version" 2>/dev/null)" == "$version" ]]; then
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/source"
# The machine's own entries name the archive; the same ones, as sources.
sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$work/debian-src.sources" 2>/dev/null ||
    echo "deb-src http://deb.debian.org/debian bookworm main" >"$work/sources.list"
apt_options=(
    -o "Dir::Etc::SourceList=${work}/sources.list"
    -o "Dir::Etc::SourceParts=${work}"
    -o "Dir::State::Lists=${work}/lists"
    -o "Dir::Cache=${work}/cache"
    -o "Debug::NoLocking=1"
)
touch "$work/sources.list"
echo "Fetching SQLite $version's Debian source for the Windows build"
apt-get "${apt_options[@]}" update -qq
(cd "$work/source" && apt-get "${apt_options[@]}" source --download-only -qq "sqlite3=$version")
dpkg-source -x "$work"/source/sqlite3_*.dsc "$work/sqlite3" >/dev/null

echo "Making the amalgamation (tclsh)"
mkdir "$work/build"
(cd "$work/build" && "$work/sqlite3/configure" --disable-tcl >/dev/null && make -j "${JOBS:-2}" sqlite3.c >/dev/null)
mkdir -p "$out"
cp "$work/build/sqlite3.c" "$work/build/sqlite3.h" "$out/"
echo "$version" >"$out/version"
echo "SQLite $version for Windows: $out"
