#!/usr/bin/env bash
# tools/uninstall.sh after a prefix install, in the order a player may well follow: the Debian
# package installed, the game installed into a prefix, cpack run again (which rewrites the build's
# install_manifest.txt with the package's paths), then the removal. Nothing of the game is left
# in the prefix, what was there before stays, and the package's files are untouched
# (dpkg --verify). The prefix's launcher names the command by a path that exists, however the
# prefix is spelled. A prefix without a sound record is refused, nothing removed.
# Usage: test_uninstall.sh BUILD_DIR
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build=$(realpath "${1:?usage: $0 <build folder>}")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/chromafall-uninstall-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
source "$root/tests/support/checks.sh"
e2e_needs dpkg "the package cannot be installed beside the prefix"
uninstall="$root/tools/uninstall.sh"

# The package goes into a dpkg database of its own, so that the machine's stays as it is and
# the test needs no root.
cpack_into() { (cd "$build" && cpack -G DEB -B "$1") >"$scratch/cpack.log" 2>&1 ||
    e2e_abort "cpack failed: $(tail -5 "$scratch/cpack.log")"; }
cpack_into "$scratch/package"
debs=("$scratch"/package/chromafall_*.deb)
system="$scratch/system"
mkdir -p "$system/var/lib/dpkg/info" "$system/var/lib/dpkg/updates"
: >"$system/var/lib/dpkg/status"
dpkg_system() { dpkg --root="$system" --force-not-root --log=/dev/null "$@"; }
dpkg_system --force-depends -i "${debs[0]}" >"$scratch/dpkg.log" 2>&1 ||
    e2e_abort "dpkg -i failed: $(tail -5 "$scratch/dpkg.log")"

# install PREFIX: the game installed into PREFIX.
install_into() {
    cmake --install "$build" --prefix "$1" >"$scratch/install.log" 2>&1 ||
        e2e_abort "cmake --install --prefix $1 failed: $(tail -5 "$scratch/install.log")"
}
# left_in PREFIX: what is in PREFIX, one path a line.
left_in() { (cd "$1" && find . -mindepth 1 | LC_ALL=C sort); }

home="$scratch/home/.local"
install_into "$home"
cpack_into "$scratch/package-again"
if "$uninstall" "$home" 2>"$scratch/out"; then
    e2e_pass "uninstall.sh: $(head -1 "$scratch/out")"
else
    e2e_fail "uninstall.sh failed: $(cat "$scratch/out")"
fi
left=$(left_in "$home")
[ -z "$left" ] && e2e_pass "nothing is left in the prefix" || e2e_fail "left in the prefix: $left"
verify=$(dpkg_system --verify chromafall 2>&1) && [ -z "$verify" ] &&
    e2e_pass "dpkg --verify chromafall finds every file of the package as installed" ||
    e2e_fail "dpkg --verify chromafall: $verify"

# exec_path VALUE: the program an Exec line runs, its string escapes and quoting undone.
exec_path() {
    python3 - "$1" <<'PY'
import re, sys
v = re.sub(r"\\(.)", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(m.group(1), m.group(1)), sys.argv[1])
if v.startswith('"') and v.endswith('"'):
    v = re.sub(r'\\([\"`$\\])', r"\1", v[1:-1])
print(v.replace("%%", "%"), end="")
PY
}

# Prefixes spelled in every way a launcher's command line must quote, each with a launcher of
# another program already there; each installed twice, as an update would, then removed.
for name in "plain" "with space" 'quote"dollar$back`tick' "per%cent and ~tilde (#1)"; do
    prefix="$scratch/$name/prefix"
    mkdir -p "$prefix/share/applications"
    echo "[Desktop Entry]" >"$prefix/share/applications/other.desktop"
    install_into "$prefix"
    install_into "$prefix"
    desktop="$prefix/share/applications/org.chromafall.Chromafall.desktop"
    program=$(exec_path "$(sed -n 's/^Exec=//p' "$desktop")")
    try_exec=$(exec_path "$(sed -n 's/^TryExec=//p' "$desktop")")
    if [ "$program" = "$prefix/bin/chromafall" ] && [ -x "$program" ] &&
        [ "$try_exec" = "$program" ]; then
        e2e_pass "'$name': Exec and TryExec name $program"
    else
        e2e_fail "'$name': Exec names '$program', TryExec '$try_exec', not $prefix/bin/chromafall"
    fi
    desktop-file-validate "$desktop" >"$scratch/validate.out" 2>&1 ||
        e2e_fail "'$name': desktop-file-validate: $(cat "$scratch/validate.out")"
    "$uninstall" "$prefix" 2>"$scratch/out" || e2e_fail "'$name': uninstall.sh: $(cat "$scratch/out")"
    left=$(left_in "$prefix")
    [ "$left" = $'./share\n./share/applications\n./share/applications/other.desktop' ] &&
        e2e_pass "'$name': removed twice installed, the other launcher kept" ||
        e2e_fail "'$name': left in the prefix: $left"
done

# refused CASE PREFIX: uninstall.sh refuses PREFIX with status 1 and removes nothing.
refused() {
    local before after status=0
    before=$(left_in "$scratch/refused")
    "$uninstall" "$2" >"$scratch/out" 2>&1 || status=$?
    after=$(left_in "$scratch/refused")
    if [ "$status" -eq 1 ] && [ "$before" = "$after" ]; then
        e2e_pass "$1: refused: $(cat "$scratch/out")"
    else
        e2e_fail "$1: status $status, expected 1 with nothing removed: $(cat "$scratch/out")"
    fi
}
prefix="$scratch/refused/prefix"
install_into "$prefix"
echo "someone else's" >"$scratch/refused/victim"
record="$prefix/lib/chromafall/install-record"
mv "$record" "$scratch/record"
refused "a prefix without a record" "$prefix"
refused "a folder that is no prefix" "$scratch/refused/victim"
# A record whose lines reach out of the prefix, or are no lines of a record.
for line in "file ../../victim" "file $scratch/refused/victim" "file lib/./../../victim" \
    "folder lib//chromafall" "file " "remove lib/chromafall/ku32.dat"; do
    { cat "$scratch/record"; echo "$line"; } >"$record"
    refused "a record with '$line'" "$prefix"
done
{ echo "# a list of someone else's"; tail -n +2 "$scratch/record"; } >"$record"
refused "a record of another program" "$prefix"
e2e_finish
