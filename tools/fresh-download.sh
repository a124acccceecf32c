#!/usr/bin/env bash
# The Linux download in a fresh Debian system that has no Allegro: unpacked there, it plays to
# the title screen under Xvfb with its own library, ends with 0 on SIGTERM, and its menu scripts
# add and remove exactly their files (tests/e2e/test_linux_download.py, run in that system by
# tests/package/download_inside.sh). The system is tools/fresh-debian.sh's, with nothing but
# Xvfb, the libraries the README names for the download, and the test's Python. As root.
# Usage: tools/fresh-download.sh [--log DIR] [RELEASE [TARBALL]]
#   RELEASE   trixie (Debian 13, by default) or bookworm (Debian 12)
#   TARBALL   the download to try, such as build-release/chromafall-<version>-linux-x86_64.tar.gz;
#             by default one built here, as tools/release.sh builds it, in a folder of its own
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
logs=()
if [[ ${1:-} == --log ]]; then
    logs=(--log "$(realpath -m "${2:?usage: $0 [--log DIR] [RELEASE [TARBALL]]}")")
    shift 2
fi
release=${1:-trixie}
tarball=${2:+$(realpath "$2")}
die() {
    printf 'fresh-download.sh: %s\n' "$*" >&2
    exit 1
}
[[ -x $here/tools/fresh-debian.sh ]] || die "no tools/fresh-debian.sh in $here"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/chromafall-fresh-download.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# The test reads the colours and places of the game's screen from the table the build writes.
targets=(screen_table)
[[ -n $tarball ]] || targets+=(linux_download)
echo "== building ${targets[*]} in $scratch/build" >&2
(cmake -S "$here" -B "$scratch/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHROMAFALL_TESTS=OFF &&
    cmake --build "$scratch/build" -j"$(nproc)" --target "${targets[@]}") >"$scratch/build.log" 2>&1 ||
    die "building ${targets[*]} failed: $(tail -5 "$scratch/build.log")"
[[ -n $tarball ]] || tarball=$(echo "$scratch"/build/chromafall-*-linux-*.tar.gz)
[[ -f $tarball ]] || die "no download at $tarball"

# The tree's copy that the fresh system receives, with the download in it: a plain folder, whose
# every file fresh-debian.sh copies.
. "$here/tools/tree-files.sh"
copy="$scratch/tree"
mkdir -p "$copy/download"
tree_files "$here" --untracked | (cd "$here" && xargs -0 cp -P --parents -t "$copy")
cp "$tarball" "$scratch/build/tests/screen_table.txt" "$copy/download/"
"$copy/tools/fresh-debian.sh" "${logs[@]}" "$release" -- \
    bash tests/package/download_inside.sh "download/$(basename "$tarball")"
