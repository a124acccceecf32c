# Checks of an installed tree, for the tests that install the game (source it after lib.sh).
# CHROMAFALL_APP_ID and CHROMAFALL_ICON_SIZES come from the build, through CTest; the release is
# the one NEWS names first.

: "${CHROMAFALL_APP_ID:?the application id of the build}"
: "${CHROMAFALL_ICON_SIZES:?the icon sizes of the build}"
for tool in desktop-file-validate appstreamcli identify readelf groff; do
    command -v "$tool" >/dev/null || e2e_abort "missing tool: $tool"
done
E2E_VERSION=$(sed -n '1s/^Chromafall \([^ ]*\) .*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../../NEWS")
[ -n "$E2E_VERSION" ] || e2e_abort "NEWS names no release"
if [ -x /usr/bin/identify ]; then E2E_IDENTIFY=/usr/bin/identify; else E2E_IDENTIFY=identify; fi

# icon_pixel RAW SIZE X Y: prints "R G B A" of a pixel of a SIZE-wide raw RGBA image.
icon_pixel() {
    od -An -tu1 -j $((($4 * $2 + $3) * 4)) -N 4 "$1" | awk '{print $1, $2, $3, $4}'
}

# check_icon FILE SIZE: a valid SIZE x SIZE RGBA PNG, clear in the corner, with the red, yellow,
# blue and aqua gems in its four quarters.
check_icon() {
    local file=$1 size=$2 format raw="$E2E_TMP/icon.rgba"
    format=$("$E2E_IDENTIFY" -format '%m %w %h %[channels]' "$file" 2>"$E2E_TMP/icon.err")
    if [ "$format" != "PNG $size $size srgba" ] || [ -s "$E2E_TMP/icon.err" ]; then
        e2e_fail "$file reads as '$format', expected 'PNG $size $size srgba' $(cat "$E2E_TMP/icon.err")"
        return
    fi
    # A full decode: libpng and zlib check every CRC and the Adler-32 sum.
    if ! "$E2E_CONVERT" "$file" -depth 8 "rgba:$raw" 2>"$E2E_TMP/icon.err" ||
        [ -s "$E2E_TMP/icon.err" ]; then
        e2e_fail "$file does not decode cleanly: $(cat "$E2E_TMP/icon.err")"
        return
    fi
    local corner quarter x y r g b a ok=yes
    corner=$(icon_pixel "$raw" "$size" 0 0)
    [ "${corner##* }" -eq 0 ] || { e2e_fail "$file: corner is not clear ($corner)"; ok=no; }
    # "name X Y test": the test of r g b at X and Y per cent of the icon, well inside each gem.
    for quarter in "red 30 30 r>g+60&&r>b+60" "yellow 80 30 r>b+60&&g>b+60" \
        "blue 30 80 b>r+60&&b>g+40" "aqua 80 80 g>r+60&&b>r+60"; do
        set -- $quarter
        x=$(($2 * size / 100)) y=$(($3 * size / 100))
        read -r r g b a <<<"$(icon_pixel "$raw" "$size" "$x" "$y")"
        if ! [ "$a" -eq 255 ] || ! awk -v r="$r" -v g="$g" -v b="$b" "BEGIN { exit !($4) }"; then
            e2e_fail "$file: ($x,$y) is $r $g $b $a, not an opaque $1"
            ok=no
        fi
    done
    if [ $ok = yes ]; then e2e_pass "icon $size: valid PNG, four gems"; fi
}

# check_installed_tree ROOT COMMAND_DIR: the program, stripped, with its datafile, the command
# in ROOT/COMMAND_DIR linking to it, and the desktop entry, AppStream entry, icons, manual page,
# changelog and licence in their standard places under ROOT (a prefix).
check_installed_tree() {
    local root=$1 id=$CHROMAFALL_APP_ID
    local program="$root/lib/chromafall/chromafall" command="$root/$2/chromafall"
    [ -x "$program" ] || e2e_abort "no program at $program"
    local sections
    sections=$(readelf -SW "$program" | grep -oE '\.(debug[a-z_]*|symtab|comment)' | sort -u | tr '\n' ' ')
    if [ -z "$sections" ]; then
        e2e_pass "the program is stripped ($(stat -c %s "$program") bytes)"
    else
        e2e_fail "the installed program keeps $sections"
    fi
    cmp -s "$root/lib/chromafall/ku32.dat" "$E2E_BUILD/ku32.dat" ||
        e2e_fail "$root/lib/chromafall/ku32.dat is missing or not the build's datafile"
    local target
    target=$(readlink "$command") || e2e_abort "$command is not a link"
    if [[ $target != /* ]] && [ "$(realpath "$command")" = "$(realpath "$program")" ]; then
        e2e_pass "$command links to the program relatively ($target)"
    else
        e2e_fail "$command links to $target, not relatively to $program"
    fi

    local desktop="$root/share/applications/$id.desktop"
    local metainfo="$root/share/metainfo/$id.metainfo.xml"
    if desktop-file-validate "$desktop" >"$E2E_TMP/validate.out" 2>&1; then
        e2e_pass "desktop-file-validate passes $desktop"
    else
        e2e_fail "desktop-file-validate $desktop: $(cat "$E2E_TMP/validate.out")"
    fi
    grep -qx "Icon=$id" "$desktop" || e2e_fail "$desktop does not name the icon $id"
    grep -qx "Exec=chromafall" "$desktop" || e2e_fail "$desktop does not run chromafall"
    if appstreamcli validate --no-net "$metainfo" >"$E2E_TMP/validate.out" 2>&1; then
        e2e_pass "appstreamcli validate --no-net passes $metainfo"
    else
        e2e_fail "appstreamcli validate $metainfo: $(cat "$E2E_TMP/validate.out")"
    fi
    grep -q "<id>$id</id>" "$metainfo" && grep -q ">$id.desktop</launchable>" "$metainfo" ||
        e2e_fail "$metainfo does not name $id and its launcher"

    local size
    for size in $CHROMAFALL_ICON_SIZES; do
        check_icon "$root/share/icons/hicolor/${size}x$size/apps/$id.png" "$size"
    done
    local man="$root/share/man/man6/chromafall.6.gz"
    if ! gzip -t "$man" 2>/dev/null; then
        e2e_fail "no compressed manual page at $man"
    elif zcat "$man" | groff -man -ww -z 2>"$E2E_TMP/groff.err" && [ ! -s "$E2E_TMP/groff.err" ]; then
        e2e_pass "the manual page renders without a warning"
    else
        e2e_fail "groff -man -ww warns on $man: $(cat "$E2E_TMP/groff.err")"
    fi
    local doc="$root/share/doc/chromafall"
    zcat "$doc/changelog.gz" 2>/dev/null | head -n 1 | grep -q "^chromafall ($E2E_VERSION) " ||
        e2e_fail "$doc/changelog.gz does not begin with the release $E2E_VERSION"
    grep -q '^License: Expat$' "$doc/copyright" 2>/dev/null ||
        e2e_fail "$doc/copyright does not give the licence"

    cmp -s "$root/share/icons/hicolor/scalable/apps/$id.svg" \
        "$E2E_BUILD/icons/hicolor/scalable/apps/$id.svg" ||
        e2e_fail "the scalable icon is missing under $root or not the build's"
}

# run_from_elsewhere COMMAND: the command starts the game, from a folder of its own, to the title
# screen, and Escape ends it with code 0.
run_from_elsewhere() {
    e2e_start_game "$1"
    e2e_wait_window 20
    e2e_pass "$1 shows its window"
    e2e_wait_title "$E2E_TMP/title.png"
    e2e_escape_ends_game
}
