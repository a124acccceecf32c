#!/usr/bin/env bash
# Makes a release from a clean checkout (or from an unpacked release) into build-release/:
#
#   chromafall-<version>.tar.gz              the tree's files in one folder, chromafall-<version>/
#   chromafall_<version>_<arch>.deb          the Debian package, built from that tarball
#   chromafall-<version>-linux-x86_64.tar.gz the Linux download for any distribution, from the
#                                            same build (dist/linux-download.sh)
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

# The newest C and C++ library versions the Linux download may ask for: Debian 12's (glibc 2.36,
# GCC 12's libstdc++), so that it runs there and on every newer system.
oldest_glibc=2.36
oldest_glibcxx=3.4.30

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
# into no commit. Its commit is the one the tag v<version> names (HACKING.md, "Making a
# release"): another commit under that version would be another release of the same name.
if [[ $(git -C "$here" rev-parse --show-toplevel 2>/dev/null) == "$here" ]]; then
    changes=$(git -C "$here" status --porcelain --untracked-files=no)
    [[ -z $changes ]] || die "the checkout has changes not committed; commit or stash them first:
$changes"
    head=$(git -C "$here" rev-parse HEAD)
    if tagged=$(git -C "$here" rev-parse -q --verify "refs/tags/v$version^{commit}"); then
        [[ $tagged == "$head" ]] || die "the tag v$version names ${tagged:0:12}, not this commit ${head:0:12}: a new release needs a new entry at the top of NEWS"
    else
        log "no tag v$version on this commit yet: a published release is made from its tag"
    fi
fi

. "$here/tools/packages.sh"
. "$here/tools/tree-files.sh"
. "$here/tools/tarball.sh"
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
pack_folder "$work/stage" "$top" "$epoch" "$out/$tarball"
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

# --- The Linux download, from the same build ------------------------------------------------------
log "packing the Linux download in $src/build"
cmake --build "$src/build" --target linux_download -j"$jobs" >"$work/download.log" 2>&1 ||
    die "packing the Linux download failed: see $work/download.log"
download="chromafall-$version-linux-$(uname -m).tar.gz"
[[ -f $src/build/$download ]] || die "the build made no $download"
# It runs where the C and C++ libraries are at least as new as those it was built against: made
# on Debian 12, on Debian 12 and every newer system. Made on a newer one, it would not.
tar -xzf "$src/build/$download" -C "$work" --wildcards '*/chromafall' '*/liballeg.so.*'
newest() { objdump -T "$work/${download%.tar.gz}"/{chromafall,liballeg.so.*} |
    grep -oE "\b$1_[0-9]+(\.[0-9]+)+" | sort -uV | tail -1; }
glibc=$(newest GLIBC) glibcxx=$(newest GLIBCXX)
[[ -n $glibc && -n $glibcxx ]] || die "cannot read which C and C++ libraries the Linux download needs"
[[ $(printf '%s\n' "$glibc" GLIBC_$oldest_glibc | sort -V | tail -1) == "GLIBC_$oldest_glibc" &&
    $(printf '%s\n' "$glibcxx" GLIBCXX_$oldest_glibcxx | sort -V | tail -1) == "GLIBCXX_$oldest_glibcxx" ]] ||
    die "the Linux download needs $glibc and $glibcxx, newer than Debian 12's GLIBC_$oldest_glibc and GLIBCXX_$oldest_glibcxx: make the release on Debian 12"
log "the Linux download needs $glibc and $glibcxx at least"
cp "$src/build/$download" "$out/"
outputs+=("$download")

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
