#!/usr/bin/env bash
# The tree's floors: a folder under src/ includes itself and the folders its row lists, nothing else,
# and the core folders include no Qt, libcurl or Windows header. Prints each include that breaks a rule
# as FILE:LINE and fails if there is one. The tree checked is the project's, or the one given.
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

# What each folder may include besides itself; a folder missing here fails, so a new one gets a floor.
declare -A may_include=(
    [text]=""
    [scan]="text"
    [fetch]="text"
    [run]="text scan fetch"
    [console]="text fetch run"
    [platform]="text fetch console"
    [winplatform]="text fetch console"
    [stack]="text fetch run platform winplatform"
    [commands]="text fetch run console stack"
    [ui]="text fetch run platform stack"
    [winui]="text fetch run winplatform stack"
    [app]="text scan fetch run console platform stack commands ui"
    [winapp]="text scan fetch run console winplatform stack commands winui"
    [wincli]="text scan fetch run console winplatform stack commands"
)

# Standard C++ only, for both builds.
core="text scan fetch run console"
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

folders=()
for path in src/*/; do
    folders+=("$(basename "$path")")
done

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
        [[ $text =~ $include[\"\<]([^/\">]+)/ ]] || continue
        target=${BASH_REMATCH[1]}
        if [[ $target == . || $target == .. ]]; then
            fail "$file:$line: an include through a relative path; name the folder under src/"
            continue
        fi
        [[ -d src/$target ]] || continue
        [[ $allowed == *" $target "* ]] && continue
        fail "$file:$line: $folder may not include $target/ (it may include: ${may_include[$folder]:-nothing})"
    done < <(grep -rnE "$include[\"<][^/\">]+/" "src/$folder" \
        --include='*.h' --include='*.cpp' || true)
done

for folder in $core; do
    while IFS= read -r hit; do
        file=${hit%%:*}
        rest=${hit#*:}
        fail "${file}:${rest%%:*}: $folder is core and includes a platform header: $(sed -E 's/^[^<]*//' <<<"$rest")"
    done < <(
        grep -rnE "$qt_or_curl" "src/$folder" --include='*.h' --include='*.cpp' || true
        grep -rniE "$windows" "src/$folder" --include='*.h' --include='*.cpp' || true
    )
done

if ((failures > 0)); then
    echo "check-layers: $failures include(s) break the floors" >&2
    exit 1
fi
echo "check-layers: every include keeps to its floor"
