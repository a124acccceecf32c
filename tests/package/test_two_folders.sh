#!/usr/bin/env bash
# The game built twice from the same sources, in two folders of different names and depths, with
# the sources' files dated differently, at two moments and in two time zones: the program and the
# Debian package are the same bytes. SOURCE_DATE_EPOCH is left unset, so the release date in NEWS
# dates what the package holds. Usage: test_two_folders.sh SOURCE_DIR [JOBS]
set -u
source_dir=$(realpath "${1:?usage: $0 <source folder> [jobs]}")
jobs=${2:-4}
unset SOURCE_DATE_EPOCH
tmp=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/chromafall-two-folders-XXXXXX")")
trap 'rm -rf "$tmp"' EXIT
trap 'exit 130' INT TERM
source "$source_dir/tests/support/checks.sh"
e2e_needs dpkg-deb "the packages cannot be compared"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# copy_sources FOLDER DATE: the tree's files (tools/tree-files.sh: with git, those it tracks or
# would; without, all files but the builds), each dated DATE.
. "$source_dir/tools/tree-files.sh"
copy_sources() {
    local to=$1 date=$2
    mkdir -p "$to"
    tree_files "$source_dir" --untracked | (cd "$source_dir" && xargs -0 cp -P --parents -t "$to")
    find "$to" -exec touch -h -d "$date" {} +
}

# build FOLDER TZ: configures and builds FOLDER/build without the tests, then packs the .deb.
build() {
    local folder=$1 zone=$2
    (cd "$folder" &&
        TZ=$zone cmake -S . -B build -DCHROMAFALL_TESTS=OFF >build.log 2>&1 &&
        TZ=$zone cmake --build build -j"$jobs" >>build.log 2>&1 &&
        cd build && TZ=$zone cpack -G DEB -B package >>../build.log 2>&1) ||
        { tail -20 "$folder/build.log" >&2; return 1; }
}

one="$tmp/one/chromafall"
two="$tmp/second-folder/with a longer name/chromafall-copy"
# Both dates lie in the past: make takes a source dated in the future for one always newer than
# what it made, and cpack's install step would build the whole tree again, one job at a time.
copy_sources "$one" "2001-02-03 04:05:06 UTC"
copy_sources "$two" "2019-07-08 09:10:11 UTC"
# Side by side, each with its own clock: the second starts a second later, on the other side
# of the date line.
build "$one" UTC &
first=$!
sleep 1
build "$two" Pacific/Kiritimati || fail "the second build failed"
wait "$first" || fail "the first build failed"
[ "$failures" -eq 0 ] || exit 1

# same WHAT FILE FILE: the two files are the same bytes.
same() {
    if cmp -s "$2" "$3"; then
        echo "ok: $1 is the same bytes in both folders ($(stat -c %s "$2") bytes)" >&2
    else
        fail "$1 differs between the two folders: $(cmp "$2" "$3" 2>&1 | head -1)"
    fi
}
same "the program" "$one/build/chromafall" "$two/build/chromafall"
same "ku32.dat" "$one/build/ku32.dat" "$two/build/ku32.dat"
debs_one=("$one"/build/package/chromafall_*.deb)
debs_two=("$two"/build/package/chromafall_*.deb)
if [ -f "${debs_one[0]}" ] && [ -f "${debs_two[0]}" ]; then
    same "the package" "${debs_one[0]}" "${debs_two[0]}"
    # Every file in it dated by the release in NEWS, not by the build.
    release=$(sed -n '1s/^Chromafall [^ ]* (\(.*\))$/\1/p' "$source_dir/NEWS")
    dates=$(dpkg-deb --fsys-tarfile "${debs_one[0]}" | tar -tv --full-time | awk '{print $4}' | sort -u | tr '\n' ' ')
    if [ "$dates" = "$release " ]; then
        echo "ok: every file in the package is dated $release, the release in NEWS" >&2
    else
        fail "the package's files are dated $dates, not only $release"
    fi
else
    fail "no package in one of the folders"
fi
if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    [ -n "${CHROMAFALL_KEEP_ON_FAILURE:-}" ] && trap - EXIT && echo "kept $tmp" >&2
    exit 1
fi
echo "all checks passed" >&2
