#!/usr/bin/env bash
# tools/packages.sh, against a stand-in dpkg, apt-get and sudo: it installs only what is missing,
# with one update per run before the first install, waiting for apt's lock, through sudo unless
# run as root, and fails with a message, installing nothing, where it has neither.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source "$root/tests/support/checks.sh"

# A bin folder that is the whole PATH: the stand-ins and the few real tools the helper uses.
bin="$scratch/bin"
mkdir "$bin"
for tool in bash env grep cat; do
    ln -s "$(command -v "$tool")" "$bin/$tool"
done
# dpkg-query -W -f=... NAME: installed when NAME is a line of $scratch/installed.
cat >"$bin/dpkg-query" <<'STAND_IN'
#!/bin/bash
name=${!#}
if grep -qx -- "$name" "$SCRATCH/installed"; then echo "install ok installed"; else exit 1; fi
STAND_IN
# apt-get logs how it was called; install adds the names, or fails when FAIL_INSTALL is set.
cat >"$bin/apt-get" <<'STAND_IN'
#!/bin/bash
echo "apt-get $* (DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-})" >>"$SCRATCH/log"
if [[ " $* " == *" install "* ]]; then
    [[ -z ${FAIL_INSTALL:-} ]] || exit 100
    for a in "$@"; do [[ $a == -* || $a == install ]] || echo "$a" >>"$SCRATCH/installed"; done
fi
STAND_IN
cat >"$bin/sudo" <<'STAND_IN'
#!/bin/bash
echo "sudo" >>"$SCRATCH/log"
exec "$@"
STAND_IN
cat >"$bin/id" <<'STAND_IN'
#!/bin/bash
echo "$FAKE_UID"
STAND_IN
chmod +x "$bin"/*

# A failed check, with what apt was asked to do.
fail() {
    e2e_fail "$1"
    [[ ! -f $scratch/log ]] || sed 's/^/    log: /' "$scratch/log" >&2
}

# run UID INSTALLED SCRIPT: runs SCRIPT (bash, with the helper sourced) as user UID on a machine
# where INSTALLED (space-separated) are installed; leaves the apt log in $scratch/log and what
# was printed in $scratch/out, and answers with the script's exit status.
run() {
    : >"$scratch/log"
    tr ' ' '\n' <<<"$2" >"$scratch/installed"
    local status=0
    env -i PATH="$bin" SCRATCH="$scratch" FAKE_UID="$1" FAIL_INSTALL="${FAIL_INSTALL:-}" \
        "$bin/bash" -c "set -euo pipefail; . '$root/tools/packages.sh'; $3" \
        >"$scratch/out" 2>&1 || status=$?
    return $status
}

lock="-o DPkg::Lock::Timeout=600"
noninteractive="(DEBIAN_FRONTEND=noninteractive)"

# Everything there: apt is not called, nothing is said.
run 1000 "g++ cmake" "install_packages g++ cmake" || fail "all installed: failed"
[[ ! -s $scratch/log && ! -s $scratch/out ]] || fail "all installed: apt called or something said"

# As a user: through sudo, one update, then only the missing ones.
run 1000 "cmake" "install_packages g++ cmake zip" || fail "as a user: failed"
expected="sudo
apt-get $lock update -qq $noninteractive
sudo
apt-get $lock install -y -qq --no-install-recommends g++ zip $noninteractive"
[[ $(cat "$scratch/log") == "$expected" ]] || fail "as a user: not one update and the two missing"
grep -qx "Installing: g++ zip" "$scratch/out" || fail "as a user: does not name what it installs"

# As root: no sudo.
run 0 "" "install_packages zip" || fail "as root: failed"
expected="apt-get $lock update -qq $noninteractive
apt-get $lock install -y -qq --no-install-recommends zip $noninteractive"
[[ $(cat "$scratch/log") == "$expected" ]] || fail "as root: sudo used, or not update then install"

# Two calls in one run that both install: one update before the first.
run 0 "" "install_packages zip; install_packages unzip" || fail "two calls: failed"
[[ $(grep -c " update " "$scratch/log") == 1 ]] || fail "two calls: not exactly one update"
[[ $(grep -c " install " "$scratch/log") == 2 ]] || fail "two calls: not two installs"

# A user without sudo: a message naming the packages, and apt is not called.
rm "$bin/sudo"
if run 1000 "" "install_packages zip unzip"; then
    fail "no sudo: succeeded"
fi
grep -q "needs root or sudo" "$scratch/out" && grep -q "zip unzip" "$scratch/out" ||
    fail "no sudo: the message does not say why and what"
[[ ! -s $scratch/log ]] || fail "no sudo: apt was called"

# A failed install fails the caller, which stops there.
if FAIL_INSTALL=yes run 0 "" "install_packages zip; echo went on"; then
    fail "failed install: the caller succeeded"
fi
! grep -q "went on" "$scratch/out" || fail "failed install: the caller went on"

# Run as a command, not sourced.
run 0 "" "'$root/tools/packages.sh' zip" || fail "as a command: failed"
grep -q " install .* zip " "$scratch/log" || fail "as a command: zip not installed"

e2e_finish
