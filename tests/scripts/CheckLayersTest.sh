#!/usr/bin/env bash
# scripts/check-layers.sh on copies of the tree: the tree as it is passes; each include below that
# breaks a floor fails, named by its file and line; includes that keep to the floors pass.
set -uo pipefail
project=$1
check=$project/scripts/check-layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# The script's output and exit code on a copy of the tree's sources with LINE put in FILE (under src/)
# as its second line; the file is put back afterwards.
cp -r "$project/src" "$work/src"
run_with()
{
    local file=$1 line=$2 folder
    if [[ -n $file ]]; then
        folder=$(dirname "$work/src/$file")
        mkdir -p "$folder"
        [[ -f $work/src/$file ]] || echo "// SPDX-License-Identifier: MIT" >"$work/src/$file"
        cp "$work/src/$file" "$work/before"
        sed -i "1a $line" "$work/src/$file"
    fi
    output=$("$check" "$work" 2>&1)
    status=$?
    [[ -n $file ]] && cp "$work/before" "$work/src/$file"
}

expect()
{
    local want=$1 file=$2 line=$3 message=$4
    run_with "$file" "$line"
    if [[ $want == pass && $status -ne 0 ]]; then
        echo "FAIL: '$line' in $file should pass; got $status: $output"
        failures=$((failures + 1))
    elif [[ $want == fail && ($status -ne 1 || $output != *"src/$file:2: $message"*) ]]; then
        echo "FAIL: '$line' in $file should fail with 'src/$file:2: $message'; got $status: $output"
        failures=$((failures + 1))
    fi
}

run_with "" ""
if [[ $status -ne 0 ]]; then
    echo "FAIL: the tree as it is should pass; got $status: $output"
    failures=$((failures + 1))
fi

# want | file under src/ | line put in | what the failure names
cases=(
    'fail|console/JsonLine.cpp|#include "stack/SearchStack.h"|console may not include stack/'
    'fail|console/JsonLine.h|#include "commands/CommandLineSearch.h"|console may not include commands/'
    'fail|run/SearchRun.h|#  include <stack/SearchStack.h>|run may not include stack/'
    'fail|text/qt/GbkText.h|#include "ui/qt/MainWindow.h"|text/qt may not include ui/qt/'
    'fail|stack/SearchStack.h|#include "commands/CommandLineSearch.h"|stack may not include commands/'
    'fail|text/Text.h|#include "scan/NextPageLink.h"|text may not include scan/'
    'fail|fetch/FetchPage.h|#include "fetch/curl/CurlHttpLayer.h"|fetch may not include fetch/curl/'
    'fail|ui/win32/MainWindow.h|#include "fetch/curl/CurlHttpLayer.h"|ui/win32 may not include fetch/curl/'
    'fail|ui/qt/MainWindow.h|#include "ui/win32/MainWindow.h"|ui/qt may not include ui/win32/'
    'fail|ui/MainWindowLayout.h|#include "ui/qt/MainWindow.h"|ui may not include ui/qt/'
    'fail|console/ConsoleFrontEnd.cpp|#include "../stack/SearchStack.h"|an include through a relative path'
    'fail|text/Text.h|#include <QString>|text is core and includes a platform header'
    'fail|scan/NextPageLink.h|#include <QtCore/QByteArray>|scan is core and includes a platform header'
    'fail|fetch/Address.cpp|#include <curl/curl.h>|fetch is core and includes a platform header'
    'fail|run/SearchRun.cpp|# include <Windows.h>|run is core and includes a platform header'
    'fail|console/JsonLine.cpp|#include <wininet.h>|console is core and includes a platform header'
    'fail|ui/MainWindowLayout.cpp|#include <QColor>|ui is core and includes a platform header'
    'pass|console/posix/LinuxConsoleText.h|#include "console/ConsoleText.h"|'
    'pass|fetch/curl/CurlTransfer.h|#include <curl/curl.h>|'
    'pass|commands/CommandLineSearch.h|#include "stack/SearchStack.h"|'
    'pass|app/linux/main.cpp|#include "app/linux/WindowProgram.h"|'
    'pass|ui/win32/ResultList.h|#include "ui/MainWindowLayout.h"|'
    'pass|text/Text.h|#include <queue>|'
    'pass|console/JsonLine.h|#include <nlohmann/json.hpp>|'
    'pass|text/Text.h|// #include "stack/SearchStack.h"|'
)
for entry in "${cases[@]}"; do
    IFS='|' read -r want file line message <<<"$entry"
    expect "$want" "$file" "$line" "$message"
done

# A folder the table does not know fails, so that a new folder is given its floor.
for file in gadgets/Gadget.h fetch/winhttp/WinHttpLayer.h; do
    run_with "$file" '#include "text/Text.h"'
    if [[ $status -ne 1 || $output != *"src/${file%/*}/: a folder with no floor"* ]]; then
        echo "FAIL: a folder without a row should fail; got $status: $output"
        failures=$((failures + 1))
    fi
done

((failures == 0)) || exit 1
echo "check-layers: every case as expected"
