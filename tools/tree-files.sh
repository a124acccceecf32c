#!/usr/bin/env bash
# The files of the project's tree, one path a line relative to ROOT, NUL-terminated, in byte
# order. Sourced by the release script and the package tests:
#   . "$here/tools/tree-files.sh"
#   tree_files ROOT [--untracked]
# In a git checkout whose top is ROOT, the files git tracks (with --untracked, also those it
# would track, not ignored, so that work not yet committed is counted). Anywhere else, an
# unpacked release or a checkout inside another one's folder, every file on disk but the build
# folders at the top (build/, build-*/).

tree_files() {
    local root=$1 untracked=${2:-} top
    top=$(git -C "$root" rev-parse --show-toplevel 2>/dev/null) || top=""
    if [[ -n $top && $(realpath "$top") == $(realpath "$root") ]]; then
        local listing=(ls-files -z --cached)
        [[ $untracked == --untracked ]] && listing+=(--others --exclude-standard)
        # A file deleted but not yet committed is not in the tree.
        (cd "$root" && git "${listing[@]}" | while IFS= read -r -d '' f; do
            [[ -f $f || -L $f ]] && printf '%s\0' "$f"
        done) | LC_ALL=C sort -zu
    else
        (cd "$root" && find . -mindepth 1 \( -path ./.git -o -path './build' -o -path './build-*' \) \
            -prune -o \( -type f -o -type l \) -printf '%P\0') | LC_ALL=C sort -z
    fi
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    set -euo pipefail
    tree_files "$@"
fi
