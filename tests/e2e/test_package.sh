#!/usr/bin/env bash
# The Debian package `cpack -G DEB` makes: lintian finds nothing in it but the missing mail
# address (malformed-contact); it depends on Allegro's runtime, installs under /usr what
# `cmake --install` installs there, the command in /usr/games, and, unpacked into a scratch
# folder, starts the game from another folder to the title screen; Escape ends it with code 0.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
source "$(dirname "$0")/installed.sh"

out="$E2E_TMP/package"
(cd "$E2E_BUILD" && cpack -G DEB -B "$out") >"$E2E_TMP/cpack.log" 2>&1 ||
    e2e_abort "cpack -G DEB failed: $(tail -5 "$E2E_TMP/cpack.log")"
debs=("$out"/chromafall_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || e2e_abort "no single chromafall_*.deb in $out"
deb=${debs[0]}
e2e_pass "made $(basename "$deb")"

[ "$(dpkg-deb -f "$deb" Package)" = chromafall ] || e2e_fail "the package is not named chromafall"
depends=$(dpkg-deb -f "$deb" Depends)
if [[ ", $depends," =~ ,\ liballegro4\.4[\ ,] ]]; then
    e2e_pass "Depends: $depends"
else
    e2e_fail "Depends does not name liballegro4.4: '$depends'"
fi
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./usr/' &&
    e2e_fail "the package installs outside /usr"

# Every tag, the pedantic and informational ones too. The project has no mail address to give, so
# the Maintainer field stays malformed; the one override the package carries is the same reason
# for the changelog's trailer, and it is the one in the source tree.
if command -v lintian >/dev/null; then
    lintian --pedantic --display-info "$deb" 2>"$E2E_TMP/lintian.err" >"$E2E_TMP/lintian.out"
    tags=$(grep -E '^[A-Z]: ' "$E2E_TMP/lintian.out" | grep -v '^N: ' | grep -v '^E: chromafall: malformed-contact ')
    if [ -z "$tags" ] && grep -q '^E: chromafall: malformed-contact ' "$E2E_TMP/lintian.out"; then
        e2e_pass "lintian --pedantic: malformed-contact alone"
    else
        e2e_fail "lintian --pedantic reports: $tags $(grep -v 'root privileges' "$E2E_TMP/lintian.err")"
    fi
else
    e2e_fail "missing tool: lintian"
fi

root="$E2E_TMP/root"
dpkg-deb -x "$deb" "$root" || e2e_abort "dpkg-deb -x failed"
check_installed_tree "$root/usr" games
cmp -s "$root/usr/share/lintian/overrides/chromafall" "$(dirname "$0")/../../dist/lintian-overrides" ||
    e2e_fail "the package's lintian overrides are not those of dist/lintian-overrides"

e2e_start_xvfb
run_from_elsewhere "$root/usr/games/chromafall"
e2e_finish
