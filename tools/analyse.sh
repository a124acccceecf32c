#!/usr/bin/env bash
# clang-tidy over the game's code: every file of src/ in a build's compile database, with the
# checks that .clang-tidy names (and the game's headers they include). Any finding fails, shown
# with its check's name; .clang-tidy says how one is silenced.
# Usage: tools/analyse.sh [BUILD [JOBS]]   (build/ and 4 by default; the build must be built, as
# the generated headers are read). The test tree.analyser runs it on build/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath "${1:-$root/build}")"
jobs=${2:-4}
die() {
    echo "analyse.sh: $*" >&2
    exit 1
}
[[ -f "$build/compile_commands.json" ]] || die "no compile database in $build (configure it first)"
command -v clang-tidy >/dev/null || die "clang-tidy is not installed (tools/setup.sh --tests installs it)"
version=$(clang-tidy --version | sed -n 's/.*LLVM version \([0-9][0-9]*\).*/\1/p' | head -n 1)

# The database's files under src/, once each.
mapfile -t files < <(/usr/bin/python3 - "$build/compile_commands.json" "$root/src/" <<'PY'
import json, os, sys
entries = json.load(open(sys.argv[1]))
seen = set()
for e in entries:
    path = os.path.realpath(os.path.join(e["directory"], e["file"]))
    if path.startswith(sys.argv[2]) and path not in seen:
        seen.add(path)
        print(path)
PY
)
((${#files[@]} > 0)) || die "no file of src/ in $build/compile_commands.json"

out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
printf '%s\0' "${files[@]}" |
    xargs -0 -P "$jobs" -n 1 clang-tidy -p "$build" --quiet --config-file="$root/.clang-tidy" \
        >"$out" 2>&1 || status=$?
if ((status != 0)) || grep -q 'warning:\|error:' "$out"; then
    grep -v -e ' warnings\? generated\.$' -e '^Suppressed [0-9]* warnings' -e '^Use -header-filter' "$out"
    echo "analyse.sh: clang-tidy $version found the above in src/ (${#files[@]} files)" >&2
    exit 1
fi
echo "analyse.sh: clang-tidy $version: nothing found in the ${#files[@]} files of src/"
