#!/usr/bin/env bash
# The tree's floors: a folder under src/ includes itself and the folders its row lists, nothing else,
# and the core folders include no Qt, libcurl or Windows header. A platform's subfolder (fetch/curl)
# is a folder of its own here: the capability above it (fetch) may not include it, and it lists the
# capability it implements. Prints each include that breaks a rule as FILE:LINE and fails if there is
# one. The tree checked is the project's, or the one given.
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

# What each folder may include besides itself; a folder missing here fails, so a new one gets a floor.
declare -A may_include=(
    [text]=""
    [text/iconv]="text"
    [text/qt]="text"
    [text/win32]="text"
    [scan]="text"
    [fetch]="text"
    [fetch/curl]="text fetch"
    [fetch/wininet]="text fetch system/win32"
    [run]="text scan fetch"
    [store]="text run"
    [store/sqlite]="text run store"
    [track]="text run store"
    [chart]="text run store track"
    [system/posix]=""
    [system/win32]=""
    [console]="text fetch run"
    [console/posix]="text console text/iconv system/posix"
    [console/qt]="text console text/qt"
    [console/windows]="text console text/win32"
    [stack]="text fetch run store track fetch/curl fetch/wininet store/sqlite system/win32"
    [commands]="text fetch run store track console stack"
    [ui]="text run store track chart"
    [ui/qt]="text fetch run store track chart ui text/qt"
    [ui/win32]="text fetch run store track chart ui text/win32 system/win32"
    [app/linux]="text scan fetch run store track chart console console/posix console/qt system/posix stack commands ui/qt text/qt"
    [app/windows]="text scan fetch run store track chart console console/windows system/win32 stack commands ui/win32 text/win32"
)

# Standard C++ only, for both builds: the files directly in these folders, not their platform halves.
core="text scan fetch run store track chart console ui"
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*'
qt_or_curl="$include<(Q[A-Za-z0-9_]*|Qt[A-Za-z]+/[^>]*|curl/[^>]*)>"
# Windows's own headers, in any case, as the file system there takes them.
windows="$include<(windows|win[a-z0-9]*|ws2[a-z0-9]*|commctrl|commdlg|shellapi|shlobj|shlwapi|objbase|ole2|oleauto|urlmon|gdiplus|uxtheme|dwmapi|iphlpapi)\.h>"

failures=0
fail()
{
    echo "$1" >&2
    failures=$((failures + 1))
}

# The table's folder that holds PATH (a folder under src/, or an included file's path): its longest row.
folder_of()
{
    local path=$1
    while [[ $path == */* ]]; do
        path=${path%/*}
        [[ -v may_include[$path] ]] && { echo "$path"; return; }
    done
    return 0
}

# Every folder under src/ that holds code.
mapfile -t folders < <(find src -name '*.h' -o -name '*.cpp' | sed -E 's|^src/||; s|/[^/]*$||' | sort -u)

for folder in "${folders[@]}"; do
    if [[ ! -v may_include[$folder] ]]; then
        fail "src/$folder/: a folder with no floor; give it a row in scripts/check-layers.sh"
        continue
    fi
    allowed=" $folder ${may_include[$folder]} "
    # FILE:LINE:TEXT of every include of a project folder, quoted or in angle brackets.
    while IFS= read -r hit; do
        file=${hit%%:*}
        rest=${hit#*:}
        line=${rest%%:*}
        text=${rest#*:}
        [[ $text =~ $include[\"\<]([^\">]+)[\"\>] ]] || continue
        target=${BASH_REMATCH[1]}
        if [[ $target == ./* || $target == ../* ]]; then
            fail "$file:$line: an include through a relative path; name the folder under src/"
            continue
        fi
        [[ -d src/${target%%/*} ]] || continue
        target_folder=$(folder_of "$target")
        target_folder=${target_folder:-${target%/*}}
        [[ $allowed == *" $target_folder "* ]] && continue
        fail "$file:$line: $folder may not include $target_folder/ (it may include: ${may_include[$folder]:-nothing})"
    done < <(find "src/$folder" -maxdepth 1 \( -name '*.h' -o -name '*.cpp' \) -exec \
        grep -nHE "$include[\"<][^/\">]+/" {} + || true)
done

for folder in $core; do
    while IFS= read -r hit; do
        file=${hit%%:*}
        rest=${hit#*:}
        fail "${file}:${rest%%:*}: $folder is core and includes a platform header: $(sed -E 's/^[^<]*//' <<<"$rest")"
    done < <(
        find "src/$folder" -maxdepth 1 \( -name '*.h' -o -name '*.cpp' \) -exec grep -nHE "$qt_or_curl" {} + || true
        find "src/$folder" -maxdepth 1 \( -name '*.h' -o -name '*.cpp' \) -exec grep -niHE "$windows" {} + || true
    )
done

if ((failures > 0)); then
    echo "check-layers: $failures include(s) break the floors" >&2
    exit 1
fi
echo "check-layers: every include keeps to its floor"
