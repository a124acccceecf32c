#!/usr/bin/env bash
# The scalable icon the icon tool writes beside the PNG ones, which a desktop scales to the size it
# shows: rsvg-convert renders it at 128 and 256 px close to the PNG icons of those sizes, each laid
# out for its own size (a mean difference below 8 in every channel, opacity included).
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
: "${CHROMAFALL_APP_ID:?the application id of the build}"
command -v rsvg-convert >/dev/null || e2e_abort "missing tool: rsvg-convert"

icons="$E2E_BUILD/icons/hicolor"
svg="$icons/scalable/apps/$CHROMAFALL_APP_ID.svg"
[ -f "$svg" ] || e2e_abort "no scalable icon at $svg"

# channel_differences SIZE A B: "mean R G B A", each the mean absolute difference of that channel
# between two raw RGBA pictures of SIZE x SIZE pixels; "size N" when they hold N bytes between
# them.
channel_differences() {
    paste <(od -An -v -tu1 -w1 "$2") <(od -An -v -tu1 -w1 "$3") | awk -v size="$1" '
        NF == 2 { d = $1 - $2; if (d < 0) d = -d; sum[n % 4] += d; n++ }
        END {
            if (n != size * size * 4) { print "size", n; exit }
            q = n / 4
            printf "mean %.2f %.2f %.2f %.2f\n", sum[0] / q, sum[1] / q, sum[2] / q, sum[3] / q
        }'
}

for size in 128 256; do
    png="$icons/${size}x$size/apps/$CHROMAFALL_APP_ID.png"
    rsvg-convert -w "$size" -h "$size" "$svg" -o "$E2E_TMP/svg.png" 2>"$E2E_TMP/rsvg.err" ||
        e2e_abort "rsvg-convert cannot render $svg: $(cat "$E2E_TMP/rsvg.err")"
    "$E2E_CONVERT" "$E2E_TMP/svg.png" -depth 8 "rgba:$E2E_TMP/svg.rgba" &&
        "$E2E_CONVERT" "$png" -depth 8 "rgba:$E2E_TMP/png.rgba" || e2e_abort "cannot decode the icons"
    read -r mean r g b a < <(channel_differences "$size" "$E2E_TMP/svg.rgba" "$E2E_TMP/png.rgba")
    if [ "$mean" != mean ]; then
        e2e_fail "the icon rendered at $size px has $r bytes, not $size x $size RGBA"
    elif awk -v r="$r" -v g="$g" -v b="$b" -v a="$a" 'BEGIN { exit !(r < 8 && g < 8 && b < 8 && a < 8) }'; then
        e2e_pass "scalable icon at $size px against the PNG: mean differences $r $g $b $a"
    else
        e2e_fail "scalable icon at $size px is too far from the PNG: mean differences $r $g $b $a"
    fi
done
e2e_finish
