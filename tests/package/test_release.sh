#!/usr/bin/env bash
# tools/release.sh --no-windows in two copies of the sources, side by side, in folders of
# different names, with files dated differently, in two time zones, the second 400 days later
# (with faketime): one copy a fresh git checkout, the other a plain folder without git, as an
# unpacked release is. Both give the same SHA256SUMS (of the tarball, the package and the Linux
# download), which sha256sum -c accepts; the tarball holds the tree's files, and nothing else,
# in one folder chromafall-<version>/; every entry of it and of the Linux download is dated by
# the release in NEWS and owned by root; the build made from it has no package_source target.
# A checkout with a change not committed is refused, and so is a commit other than the one the
# release's tag names; the last release is kept.
# Usage: test_release.sh SOURCE_DIR [JOBS]
set -euo pipefail
source_dir=$(realpath "${1:?usage: $0 <source folder> [jobs]}")
export CMAKE_BUILD_PARALLEL_LEVEL=${2:-4}
unset SOURCE_DATE_EPOCH
scratch=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/chromafall-release-XXXXXX")")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM
source "$source_dir/tests/support/checks.sh"
source "$source_dir/tools/tree-files.sh"
e2e_needs dpkg-deb "a release holds the Debian package"
e2e_needs dpkg-shlibdeps "a release holds the Debian package"

version=$(sed -n '1s/^Chromafall \([^ ]*\) (.*)$/\1/p' "$source_dir/NEWS")
release_date=$(sed -n '1s/^Chromafall [^ ]* (\(.*\))$/\1/p' "$source_dir/NEWS")
[ -n "$version" ] || e2e_abort "NEWS names no release"

# The tree's files, with the work not yet committed, as the release will take them.
tree_files "$source_dir" --untracked | tr '\0' '\n' >"$scratch/tree"
copy_to() {
    mkdir -p "$1"
    tr '\n' '\0' <"$scratch/tree" | (cd "$source_dir" && xargs -0 cp -P --parents -t "$1")
    find "$1" -exec touch -h -d "$2" {} +
}
checkout="$scratch/one/chromafall"
plain="$scratch/second folder/chromafall-copy"
copy_to "$checkout" "2001-02-03 04:05:06 UTC"
copy_to "$plain" "2019-07-08 09:10:11 UTC"
git_here() { git -C "$checkout" -c user.name=release-test -c user.email=release-test@invalid "$@"; }
if command -v git >/dev/null; then
    (git_here init -q && git_here add -A && git_here commit -qm "the tree") >"$scratch/git.log" 2>&1 ||
        e2e_abort "cannot make a git checkout: $(tail -3 "$scratch/git.log")"
else
    e2e_log "no git on this machine: both copies are plain folders"
fi

# release FOLDER TZ LOG [CLOCK...]: tools/release.sh in FOLDER, its output in LOG (outside:
# without git, every file in the folder belongs to the tree), run under CLOCK.
release() { (cd "$1" && TZ=$2 "${@:4}" tools/release.sh --no-windows >"$3" 2>&1) ||
    { tail -20 "$3" >&2; return 1; }; }
# The second 400 days later where faketime is there; only the clock moves, the files' times are
# read as they are.
later=()
if command -v faketime >/dev/null; then
    later=(env NO_FAKE_STAT=1 faketime -f +400d)
else
    e2e_log "no faketime on this machine: both releases are made now"
fi
release "$checkout" UTC "$scratch/release-checkout.log" &
first=$!
sleep 1
release "$plain" Pacific/Kiritimati "$scratch/release-plain.log" "${later[@]}" ||
    e2e_fail "the release without git failed"
wait "$first" || e2e_fail "the release from the git checkout failed"

sums_checkout="$checkout/build-release/SHA256SUMS"
sums_plain="$plain/build-release/SHA256SUMS"
if cmp -s "$sums_checkout" "$sums_plain"; then
    e2e_pass "the same SHA256SUMS in both folders: $(awk '{print $2}' "$sums_plain" | tr '\n' ' ')"
else
    e2e_fail "the checksums differ: $(diff "$sums_checkout" "$sums_plain" | tr '\n' ' ')"
fi
for folder in "$checkout" "$plain"; do
    (cd "$folder/build-release" && sha256sum --quiet -c SHA256SUMS) >"$scratch/check.out" 2>&1 &&
        e2e_pass "sha256sum -c passes in $folder" ||
        e2e_fail "sha256sum -c in $folder: $(cat "$scratch/check.out")"
done
held=$(cd "$plain/build-release" && LC_ALL=C ls -A | tr "\n" " ")
expected="SHA256SUMS chromafall-$version-linux-$(uname -m).tar.gz chromafall-$version.tar.gz chromafall_${version}_$(dpkg --print-architecture).deb "
[ "$held" = "$expected" ] || e2e_fail "build-release holds '$held', expected '$expected'"

tarball="$plain/build-release/chromafall-$version.tar.gz"
top="chromafall-$version"
# The files listed, without the folders' own entries.
tar -tzf "$tarball" | awk -v top="$top/" 'index($0, top) == 1 && $0 !~ /\/$/ {
    print substr($0, length(top) + 1) }' | LC_ALL=C sort >"$scratch/listed"
outside=$(tar -tzf "$tarball" | grep -v "^$top/" || true)
if [ -z "$outside" ] && cmp -s "$scratch/tree" "$scratch/listed"; then
    e2e_pass "the tarball holds the tree's $(wc -l <"$scratch/tree") files in $top/ alone"
else
    e2e_fail "the tarball is not the tree in $top/: outside '$outside', $(diff "$scratch/tree" "$scratch/listed" | head -5 | tr '\n' ' ')"
fi
download="$plain/build-release/chromafall-$version-linux-$(uname -m).tar.gz"
for packed in "$tarball" "$download"; do
    stamps=$(tar -tvzf "$packed" --full-time | awk '{print $2, $4}' | sort -u | tr '\n' ' ')
    [ "$stamps" = "0/0 $release_date " ] &&
        e2e_pass "every entry of $(basename "$packed") is owned by 0/0 and dated $release_date" ||
        e2e_fail "the owners and dates in $(basename "$packed"): $stamps"
done

# The package's build, from the unpacked tarball, had no package_source; one configured here
# neither.
cmake -S "$plain" -B "$scratch/configured" -DCHROMAFALL_TESTS=OFF >"$scratch/configure.log" 2>&1 ||
    e2e_abort "cannot configure: $(tail -5 "$scratch/configure.log")"
if cmake --build "$scratch/configured" --target help | grep -q package_source; then
    e2e_fail "the build still has a package_source target"
else
    e2e_pass "the build has no package_source target"
fi

# A change not committed: refused, the last release kept.
if [ -d "$checkout/.git" ]; then
    echo "a change" >>"$checkout/README.md"
    status=0
    (cd "$checkout" && tools/release.sh --no-windows) >"$scratch/refused.log" 2>&1 || status=$?
    if [ "$status" -eq 1 ] && grep -q 'not committed' "$scratch/refused.log" &&
        cmp -s "$sums_checkout" "$sums_plain"; then
        e2e_pass "a checkout with a change not committed is refused, its last release kept"
    else
        e2e_fail "with a change not committed: status $status, $(head -3 "$scratch/refused.log")"
    fi
    # The release's tag on one commit, the script run on a later one: refused before anything
    # is made.
    git_here checkout -q -- README.md
    git_here tag -a "v$version" -m "Chromafall $version"
    echo "a later change" >>"$checkout/README.md"
    git_here commit -qam "a later change"
    status=0
    (cd "$checkout" && tools/release.sh --no-windows) >"$scratch/tagged.log" 2>&1 || status=$?
    if [ "$status" -eq 1 ] && grep -q "the tag v$version names .*, not this commit" "$scratch/tagged.log" &&
        cmp -s "$sums_checkout" "$sums_plain"; then
        e2e_pass "a commit after the tag v$version is refused, the last release kept"
    else
        e2e_fail "a commit after the tag v$version: status $status, $(head -3 "$scratch/tagged.log")"
    fi
fi
e2e_finish
