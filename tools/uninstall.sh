#!/usr/bin/env bash
# Removes the game from a prefix it was installed into with `cmake --install --prefix PREFIX`:
# exactly the files the install put there, then the folders it made, each once it is empty, as
# the install's own record in the prefix lists them (PREFIX/lib/chromafall/install-record). The
# build folder's install_manifest.txt is never read: the next install or cpack rewrites it.
# Usage: tools/uninstall.sh PREFIX
# A prefix without a record, or with a record that names anything outside the prefix, is refused
# before anything is removed; exit status 1.
set -euo pipefail

die() {
    printf 'uninstall.sh: %s\n' "$*" >&2
    exit 1
}

[[ $# -eq 1 && -n $1 ]] || {
    echo "usage: $0 PREFIX" >&2
    exit 2
}
prefix=$1
[[ -d $prefix ]] || die "no folder $prefix"
prefix=$(cd "$prefix" && pwd && echo .)
prefix=${prefix%$'\n.'}
record="$prefix/lib/chromafall/install-record"
[[ -f $record && ! -L $record ]] ||
    die "$prefix holds no record of an install of Chromafall ($record): nothing removed"

files=()
folders=()
first=yes
while IFS= read -r line || [[ -n $line ]]; do
    if [[ $first == yes ]]; then
        [[ $line == "# Chromafall install record"* ]] ||
            die "$record is not a Chromafall install record: nothing removed"
        first=no
        continue
    fi
    kind=${line%% *}
    path=${line#* }
    # Relative, without . or .. or empty steps: every path names something inside the prefix.
    if [[ $kind != file && $kind != folder || $path == "$line" || $path == /* ||
        /$path/ == */./* || /$path/ == */../* || /$path/ == *//* ]]; then
        die "$record: not a line of a record: '$line': nothing removed"
    fi
    if [[ $kind == file ]]; then files+=("$path"); else folders+=("$path"); fi
done <"$record"
[[ $first == no ]] || die "$record is empty: nothing removed"

removed=0
kept=()
for path in "${files[@]}"; do
    target="$prefix/$path"
    if [[ -d $target && ! -L $target ]]; then
        kept+=("$path (now a folder)")
    elif [[ -e $target || -L $target ]]; then
        rm -f -- "$target"
        removed=$((removed + 1))
    fi
done
rm -f -- "$record"
# The record lists the deepest folders first; one that holds anything else stays.
for path in "${folders[@]}"; do
    target="$prefix/$path"
    if [[ -d $target && ! -L $target ]]; then
        rmdir -- "$target" 2>/dev/null || kept+=("$path/ (not empty)")
    fi
done
echo "removed $removed files of Chromafall from $prefix" >&2
if ((${#kept[@]})); then
    printf 'kept: %s\n' "${kept[@]}" >&2
fi
