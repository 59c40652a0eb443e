#!/usr/bin/env bash
# Installs the Debian packages that building, testing, benchmarking and fuzzing need, when some are
# missing; with the argument "windows", also those of the Windows build and its tests under Wine. Fast
# when all are present: it only asks dpkg.
set -euo pipefail

packages=(
    cmake
    make
    g++
    libgtest-dev
    libbenchmark-dev
    libcurl4-openssl-dev
    libpsl-dev          # the public-suffix rule for cookies read back from the cookie file
    libsqlite3-dev      # the history of checks and the tracked keywords
    sqlite3             # the tests read a history back with another program, as a user's tools would
    nlohmann-json3-dev  # every JSON the programs print, in both builds
    libcpp-httplib-dev  # the demo marketplace and the test servers
    curl                # the reference the fetch benchmarks measure against
    openssl             # certificates made at test time for the https tests and benchmarks
    libssl-dev          # cpp-httplib's TLS server in those tests and benchmarks
    pkg-config
    qt6-base-dev        # the window, and the command line's JSON and GBK conversion
    qt6-svg-dev         # the icon's PNG sizes, drawn from its SVG at build time
    desktop-file-utils  # the package test checks the desktop entry
    appstream           # and the metainfo file
    fonts-wqy-zenhei    # Chinese text in the headless window tests and the screenshot
    fonts-wqy-microhei  # the Chinese UI fonts under Wine: no embedded bitmaps, so strokes stay whole
    clang           # the fuzz targets
    libclang-rt-14-dev
    clang-format
    clang-tidy
)
if [[ "${1:-}" == "windows" ]]; then
    packages+=(
        g++-mingw-w64-x86-64-posix  # the 64-bit program, the one tested here
        g++-mingw-w64-i686-posix    # the 32-bit program, built only: this machine cannot run 32-bit code
        googletest                  # its sources, built by the cross compiler for the tests
        wine64                      # never wine32: with it, /usr/bin/wine picks it and fails here
        xvfb
        xauth
        fonts-wine                  # the caption buttons' font, copied into each test prefix
        dpkg-dev                    # dpkg-source unpacks SQLite's Debian source for the Windows build
        tcl                         # whose build makes the one-file amalgamation with tclsh
    )
fi

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo="sudo"
    # A fresh machine's package lists may be empty.
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [[ "${1:-}" == "windows" ]]; then
    "$(dirname "$0")/sqlite-for-windows.sh"
fi
