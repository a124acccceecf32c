#!/usr/bin/env bash
# Makes a release from a clean checkout (or from an unpacked release) into build-release/:
#
#   chromafall-<version>.tar.gz              the tree's files in one folder, chromafall-<version>/
#   chromafall_<version>_<arch>.deb          the Debian package, built from that tarball
#   chromafall-<version>-win64.zip           the Windows downloads, built from that tarball by
#   chromafall-<version>-win64-setup.exe     its tools/windows/build.sh
#   SHA256SUMS                               their checksums, for sha256sum -c
#
# Usage: tools/release.sh [--no-windows]
#   --no-windows  the tarball, the package and their checksums only, where the Windows tools
#                 (MinGW-w64, NSIS, Wine) cannot be installed
# CMAKE_BUILD_PARALLEL_LEVEL sets the package build's jobs (by default one per core).
#
# The version and the date come from the first line of NEWS. The same sources give the same
# bytes in any folder and at any time: every date inside is the release's (SOURCE_DATE_EPOCH
# when it is set), the tarball's owners, modes and order are fixed, and what is built is built
# from the unpacked tarball, which knows nothing of git or of the folder it came from.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$here/build-release"

windows=yes
for arg in "$@"; do
    case $arg in
        --no-windows) windows=no ;;
        *)
            echo "usage: $0 [--no-windows]" >&2
            exit 2
            ;;
    esac
done

log() { printf '== %s\n' "$*" >&2; }
die() {
    printf 'release.sh: %s\n' "$*" >&2
    exit 1
}

read -r name version release_date <"$here/NEWS" || true
release_date=${release_date//[()]/}
[[ $name == Chromafall && $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ &&
    $release_date =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] ||
    die "NEWS does not begin with 'Chromafall <version> (<yyyy-mm-dd>)'"
# The package's default, midnight UTC of the release date; the Windows build keeps its own.
epoch=${SOURCE_DATE_EPOCH:-$(TZ=UTC date -d "$release_date 00:00" +%s)}
[[ $epoch =~ ^[0-9]+$ ]] || die "SOURCE_DATE_EPOCH is not a number of seconds: '$epoch'"

# A release is what was committed: changes to tracked files would go into the tarball and
# into no commit.
if [[ $(git -C "$here" rev-parse --show-toplevel 2>/dev/null) == "$here" ]]; then
    changes=$(git -C "$here" status --porcelain --untracked-files=no)
    [[ -z $changes ]] || die "the checkout has changes not committed; commit or stash them first:
$changes"
fi

. "$here/tools/packages.sh"
. "$here/tools/tree-files.sh"
# dpkg-dev: the package's dependencies come from dpkg-shlibdeps on every machine alike.
install_packages "${build_packages[@]}" dpkg-dev file

rm -rf "$out"
work="$out/work"
top="chromafall-$version"
mkdir -p "$work/stage/$top"
# Nothing built below looks for a git checkout above the unpacked tree.
export GIT_CEILING_DIRECTORIES="$work"

# --- The tarball ----------------------------------------------------------------------------------
log "packing $top.tar.gz"
tree_files "$here" | (cd "$here" && xargs -0 cp -P --parents -t "$work/stage/$top")
[[ -f $work/stage/$top/NEWS ]] || die "no files of the tree found in $here"
tarball="$top.tar.gz"
(cd "$work/stage" && find "$top" -print0 | LC_ALL=C sort -z |
    TZ=UTC tar --create --format=gnu --null --no-recursion --files-from=- \
        --owner=0 --group=0 --numeric-owner --mode='u=rwX,go=rX' --mtime="@$epoch" |
    gzip -9n >"$out/$tarball")
rm -rf "$work/stage"

# --- The package, from the unpacked tarball ---------------------------------------------------------
tar -xzf "$out/$tarball" -C "$work"
src="$work/$top"
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
log "building the package in $src/build"
cmake -S "$src" -B "$src/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHROMAFALL_TESTS=OFF \
    >"$work/configure.log" 2>&1 || die "configuring failed: see $work/configure.log"
cmake --build "$src/build" -j"$jobs" >"$work/build.log" 2>&1 ||
    die "building failed: see $work/build.log"
(cd "$src/build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 ||
    die "cpack failed: see $work/cpack.log"
debs=("$work"/package/chromafall_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || die "cpack made no single chromafall_*.deb"
cp "${debs[0]}" "$out/"
outputs=("$tarball" "$(basename "${debs[0]}")")

# --- The Windows downloads, from the unpacked tarball -------------------------------------------------
if [[ $windows == yes ]]; then
    log "building the Windows zip and setup in $src/build-win64"
    # Allegro's source, once fetched and checked here, is checked again by the build and not
    # fetched a second time.
    if [[ -d $here/build-win64/download ]]; then
        mkdir -p "$src/build-win64"
        cp -R "$here/build-win64/download" "$src/build-win64/"
    fi
    "$src/tools/windows/build.sh" || die "tools/windows/build.sh failed"
    for file in "chromafall-$version-win64.zip" "chromafall-$version-win64-setup.exe"; do
        [[ -f $src/build-win64/$file ]] || die "tools/windows/build.sh made no $file"
        cp "$src/build-win64/$file" "$out/"
        outputs+=("$file")
    done
fi

rm -rf "$work"
(cd "$out" && printf '%s\n' "${outputs[@]}" | LC_ALL=C sort | xargs -d '\n' sha256sum >SHA256SUMS)
log "made in $out:"
(cd "$out" && ls -l "${outputs[@]}" SHA256SUMS >&2)
