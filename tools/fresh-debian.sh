#!/usr/bin/env bash
# Runs a command in a fresh Debian system: a bare one made by mmdebstrap (the apt variant, nothing
# else installed) in a temporary folder, with a clean copy of this tree (the files git tracks or
# would track; none of this machine's build folders) in /root/chromafall. As root.
# Usage: tools/fresh-debian.sh [--log DIR] [--from TARBALL] [--own-network] RELEASE
#                              [-- COMMAND [ARG...]]
#   RELEASE         bookworm (Debian 12) or trixie (Debian 13)
#   COMMAND         what runs in the tree's copy there; ./test.sh unless given
#   --log DIR       where the logs go (made if missing); else a new folder under
#                   ${TMPDIR:-/tmp}, named on the first line printed
#   --from TARBALL  the system unpacked from a tarball mmdebstrap made earlier, in place of a new
#                   one (quicker when trying something again; CI always makes a new one)
#   --own-network   tools/setup.sh --tests --packages-only first, with the network; then the
#                   command in a network namespace of its own, without one. X servers listen on
#                   abstract sockets, which belong to the network namespace and not to the file
#                   system: without this, a program in this system may reach another system's
#                   (or this machine's) X server of the same number, where suites run side by
#                   side.
# FRESH_MIRROR names another Debian mirror (http://deb.debian.org/debian unless set).
# The command's output goes to DIR/RELEASE.log, mmdebstrap's to DIR/RELEASE-mmdebstrap.log. The
# last line printed says whether it passed, and the exit code is the command's (or 1 when the
# system could not be made). proc, sys, /dev, a tmpfs on /tmp and the host's resolv.conf are
# mounted or copied in; whatever happens (an error, Ctrl-C, a TERM), every process left in the
# system is ended, the mounts are undone and the folder removed.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
usage() {
    echo "usage: $0 [--log DIR] [--from TARBALL] bookworm|trixie [-- COMMAND [ARG...]]" >&2
    exit 2
}

logs="" from="" release="" network=shared
while (($#)); do
    case $1 in
        --log) (($# >= 2)) || usage; logs=$2; shift 2 ;;
        --from) (($# >= 2)) || usage; from=$(realpath "$2"); shift 2 ;;
        --own-network) network=own; shift ;;
        bookworm | trixie) [[ -z $release ]] || usage; release=$1; shift ;;
        --) shift; break ;;
        *) usage ;;
    esac
done
[[ -n $release ]] || usage
command=("$@")
((${#command[@]})) || command=(./test.sh)

say() { printf '[%s] %s\n' "$release" "$*"; }
die() {
    say "FAILED: $*" >&2
    exit 1
}

[[ $(id -u) -eq 0 ]] || die "making a Debian system needs root"
[[ -z $from || -f $from ]] || die "no tarball $from"
if [[ -z $logs ]]; then
    logs=$(mktemp -d "${TMPDIR:-/tmp}/fresh-debian-logs.XXXXXX")
else
    mkdir -p "$logs"
fi
logs=$(realpath "$logs")
log="$logs/$release.log"
: >"$log"
say "logs in $logs"

# Everything lives under one folder that the traps remove; the system is its root/.
work=$(mktemp -d "${TMPDIR:-/tmp}/fresh-debian-$release.XXXXXX")
root="$work/root"
mounted=()
inside=""  # the process of the command inside while it runs

# Every process whose root is the system's, then the mounts (lazily, the last first), then the
# folder: only once nothing is mounted under it any more, and never across a file system.
cleanup() {
    local status=$? pid i
    trap - EXIT INT TERM
    set +e  # every step, whatever the one before gave
    if [[ -n $inside ]]; then
        { kill -KILL "$inside" && wait "$inside"; } 2>/dev/null || true
    fi
    for pid in /proc/[0-9]*; do
        [[ $(readlink "$pid/root" 2>/dev/null) != "$root" ]] || kill -KILL "${pid#/proc/}" 2>/dev/null || true
    done
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount -R -l "${mounted[i]}" 2>/dev/null || true
    done
    if grep -qF " $work/" /proc/self/mountinfo; then
        say "FAILED: still mounted under $work; left in place" >&2
    else
        rm -rf --one-file-system "$work"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'say "FAILED: stopped by SIGINT" >&2; exit 130' INT
trap 'say "FAILED: stopped by SIGTERM" >&2; exit 143' TERM

if [[ $network == own ]] && ! command -v ip >/dev/null; then
    . "$here/tools/packages.sh"
    install_packages iproute2
fi
if [[ -n $from ]]; then
    say "unpacking $from"
    mkdir "$root"
    tar -C "$root" -xf "$from" || die "could not unpack $from"
else
    if ! command -v mmdebstrap >/dev/null; then
        . "$here/tools/packages.sh"
        install_packages mmdebstrap
    fi
    say "making a fresh system with mmdebstrap (log: $logs/$release-mmdebstrap.log)"
    # The mirror here may serve a fixed snapshot, whose Release files have expired.
    mmdebstrap --variant=apt --aptopt='Acquire::Check-Valid-Until "false"' "$release" "$root" \
        "${FRESH_MIRROR:-http://deb.debian.org/debian}" >"$logs/$release-mmdebstrap.log" 2>&1 ||
        die "mmdebstrap failed: $(tail -n 3 "$logs/$release-mmdebstrap.log")"
fi

mount_in() {
    local target="$root/$1"
    shift
    mount "$@" "$target"
    mounted+=("$target")
}
mount_in sys -t sysfs sys
mount_in dev --rbind /dev
mount --make-rslave "$root/dev"
mount_in tmp -t tmpfs -o mode=1777 tmpfs
cp -L /etc/resolv.conf "$root/etc/resolv.conf"

say "copying the tree to /root/chromafall"
. "$here/tools/tree-files.sh"
mkdir -p "$root/root/chromafall"
tree_files "$here" --untracked | (cd "$here" && tar --null -T - -cf -) |
    tar -C "$root/root/chromafall" -xf - || die "could not copy the tree"

# run_inside [UNSHARE-OPTION...] -- COMMAND...: COMMAND in the tree's copy, its output in the log.
# A process namespace of its own, with its own proc (Allegro and ps find their own process
# there): what the command leaves running ends with it. In the background, so that a signal
# to this script is handled at once; unshare itself ignores TERM, and is killed.
run_inside() {
    local options=()
    while [[ $1 != -- ]]; do
        options+=("$1")
        shift
    done
    shift
    # A network namespace of its own starts with its loopback down, where a client that falls
    # back to TCP on localhost would meet "Network is unreachable": it is brought up first.
    local up=""
    [[ " ${options[*]} " == *" --net "* ]] && up='ip link set dev lo up && '
    env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb \
        LANG=C.UTF-8 CI="${CI:-}" \
        unshare "${options[@]}" --pid --fork --kill-child --mount-proc="$root/proc" \
        /bin/sh -c "$up"'exec chroot "$0" /bin/bash -c '"'"'cd /root/chromafall && exec "$@"'"'"' bash "$@"' \
        "$root" "$@" \
        </dev/null >>"$log" 2>&1 &
    inside=$!
    local status=0
    wait "$inside" || status=$?
    inside=""
    return $status
}

started=$SECONDS
status=0
if [[ $network == own ]]; then
    say "installing what the tests need: tools/setup.sh --tests --packages-only (log: $log)"
    run_inside -- tools/setup.sh --tests --packages-only || die "tools/setup.sh could not install the packages"
    say "running ${command[*]} without the network (log: $log)"
    run_inside --net -- "${command[@]}" || status=$?
else
    say "running ${command[*]} (log: $log)"
    run_inside -- "${command[@]}" || status=$?
fi
elapsed=$((SECONDS - started))
if ((status == 0)); then
    say "passed: ${command[*]} in a fresh Debian $release system ($elapsed s; log: $log)"
else
    say "FAILED: ${command[*]} in a fresh Debian $release system, exit $status ($elapsed s; log: $log)" >&2
fi
exit "$status"
