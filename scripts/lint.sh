#!/usr/bin/env bash
# The floors first (which folder may include which, scripts/check-layers.sh, both builds' sources);
# then clang-tidy over the sources the Linux build compiles, with the checked-in .clang-tidy. Any
# finding fails. The Windows-only sources are held to the cross compiler's warnings instead:
# clang-tidy does not find mingw-w64's headers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/check-layers.sh
database=build/compile_commands.json
files=()
for file in $(git ls-files 'src/*.cpp'); do
    grep -q "\"file\": \"$PWD/$file\"" "$database" && files+=("$file")
done
# The flags are GCC's; those clang does not know are left to GCC.
clang-tidy -p build --quiet --extra-arg=-Wno-unknown-warning-option "${files[@]}"
