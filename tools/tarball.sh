#!/usr/bin/env bash
# A folder packed the same way whatever the machine, the folder it lies in or the clock: the
# entries in byte order, owned by root, the modes of the owner's bits alone (read for all,
# executable where the owner's is), every date EPOCH, gzip without a name or time. Sourced by
# the release script and the Linux download's build:
#   . "$here/tools/tarball.sh"
#   pack_folder PARENT TOP EPOCH OUT     PARENT/TOP packed as TOP/ into OUT (a .tar.gz)

pack_folder() {
    local parent=$1 top=$2 epoch=$3 out=$4
    (cd "$parent" && find "$top" -print0 | LC_ALL=C sort -z |
        TZ=UTC tar --create --format=gnu --null --no-recursion --files-from=- \
            --owner=0 --group=0 --numeric-owner --mode='u=rwX,go=rX' --mtime="@$epoch" |
        gzip -9n) >"$out"
}
