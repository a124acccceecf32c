#!/usr/bin/env bash
# The zip and the setup are the same bytes when built from another folder at another clock: the
# tree's files (as they are now) copied into a folder of another name and length, and built there
# with the clock 400 days ahead and another time zone, against the build of tools/windows/build.sh
# here. Allegro's source download is shared; everything else is built afresh.
# Usage: tools/windows/reproducible.sh. Exit code 1 when a file differs.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

"$here/tools/windows/build.sh"
command -v faketime >/dev/null || { echo "reproducible.sh: no faketime" >&2; exit 1; }

scratch=$(mktemp -d /tmp/chromafall-reproducible-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
other="$scratch/an other folder, deeper/Chromafall"
mkdir -p "$other/build-win64"
(cd "$here" && git ls-files -z | xargs -0 cp --parents -t "$other")
cp -r "$here/build-win64/download" "$other/build-win64/"
echo "== the same sources in '$other', 400 days later" >&2
# Only the clock is shifted: the times of files are read as they are (faketime would shift them
# too, as no other clock does).
TZ=Pacific/Kiritimati NO_FAKE_STAT=1 faketime -f +400d "$other/tools/windows/build.sh" \
    2>"$scratch/build.log" ||
    { tail -5 "$scratch/build.log" >&2; exit 1; }

status=0
for file in "$here"/build-win64/chromafall-*-win64.zip "$here"/build-win64/chromafall-*-win64-setup.exe; do
    name=${file##*/}
    if cmp -s "$file" "$other/build-win64/$name"; then
        echo "ok: $name is the same bytes ($(sha256sum <"$file" | cut -c1-16)...)"
    else
        echo "FAIL: $name differs when built from another folder at another clock"
        status=1
    fi
done
exit "$status"
