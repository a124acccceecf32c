#!/usr/bin/env bash
# The desktop can tell the game's window apart: under a real window manager (openbox), wmctrl
# lists it with the game's own class and process id; its WM_CLASS is the one the desktop entry's
# StartupWMClass names; _NET_WM_PID and WM_CLIENT_MACHINE say which process it is; its icons,
# the full-colour _NET_WM_ICON ones and the WM_HINTS pixmap, are the desktop icon's pixels.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}" "${2:-}"
: "${CHROMAFALL_APP_ID:?the application id of the build}"
for tool in xprop wmctrl openbox; do
    command -v "$tool" >/dev/null || e2e_abort "missing tool: $tool"
done
icon_pixmap="$(dirname "$E2E_WM_DELETE")/icon_pixmap"  # built beside wm_delete
[ -x "$icon_pixmap" ] || e2e_abort "no icon_pixmap helper at $icon_pixmap"
icons="$E2E_BUILD/icons/hicolor"
desktop="$E2E_BUILD/dist/$CHROMAFALL_APP_ID.desktop"

e2e_start_xvfb
# openbox keeps its settings and caches in a home of its own here; it ends with the X server.
mkdir -p "$E2E_TMP/home"
HOME="$E2E_TMP/home" openbox >"$E2E_TMP/openbox.log" 2>&1 &
wm_pid=$!
e2e_wait_until 15 wmctrl -m >/dev/null 2>&1 ||
    e2e_abort "openbox did not start: $(tail -5 "$E2E_TMP/openbox.log")"
e2e_pass "openbox manages the screen"

e2e_start_game "$E2E_GAME"
e2e_wait_window 20
e2e_wait_title "$E2E_TMP/title.png"

# The game sets these just after its window opens.
pid_set() { xprop -id "$E2E_WINDOW" _NET_WM_PID 2>/dev/null | grep -q '= [0-9]'; }
e2e_wait_until 10 pid_set || e2e_fail "no _NET_WM_PID on window $E2E_WINDOW"

wm_class=$(xprop -id "$E2E_WINDOW" WM_CLASS)
class=$(sed -n 's/^WM_CLASS(STRING) = "\([^"]*\)", "\([^"]*\)"$/\1.\2/p' <<<"$wm_class")
startup=$(sed -n 's/^StartupWMClass=//p' "$desktop")
if [ "$class" = chromafall.Chromafall ] && [ "$startup" = Chromafall ]; then
    e2e_pass "WM_CLASS $class, StartupWMClass=$startup"
else
    e2e_fail "WM_CLASS is '$wm_class', the desktop entry's StartupWMClass '$startup'"
fi

listed=$(wmctrl -l -x -p)
if awk -v pid="$E2E_GAME_PID" '$3 == pid && $4 == "chromafall.Chromafall" && $NF == "Chromafall" { found = 1 }
    END { exit !found }' <<<"$listed"; then
    e2e_pass "wmctrl lists the window as chromafall.Chromafall of process $E2E_GAME_PID"
else
    e2e_fail "wmctrl -l -x -p does not list chromafall.Chromafall of $E2E_GAME_PID: $listed"
fi

pid=$(xprop -id "$E2E_WINDOW" _NET_WM_PID | sed -n 's/^_NET_WM_PID(CARDINAL) = //p')
machine=$(xprop -id "$E2E_WINDOW" WM_CLIENT_MACHINE | sed -n 's/^WM_CLIENT_MACHINE(STRING) = "\(.*\)"$/\1/p')
if [ "$pid" = "$E2E_GAME_PID" ] && [ "$machine" = "$(hostname)" ]; then
    e2e_pass "_NET_WM_PID $pid on $machine"
else
    e2e_fail "_NET_WM_PID is '$pid' (the game is $E2E_GAME_PID), WM_CLIENT_MACHINE '$machine'"
fi

# argb_of PNG: the icon's pixels as _NET_WM_ICON gives them, A R G B in one number, a line each.
argb_of() {
    "$E2E_CONVERT" "$1" -depth 8 rgba:- | od -An -v -tu1 -w4 |
        awk '{ printf "%.0f\n", $4 * 16777216 + $1 * 65536 + $2 * 256 + $3 }'
}

# Every picture _NET_WM_ICON holds (width, height, then the pixels) is square and the very
# desktop icon of its size.
xprop -id "$E2E_WINDOW" -notype 32c _NET_WM_ICON | sed 's/^_NET_WM_ICON = //' | tr ',' '\n' |
    tr -d ' ' | grep . >"$E2E_TMP/net_icon.txt"
entries=0
at=1
total=$(wc -l <"$E2E_TMP/net_icon.txt")
while [ "$at" -lt "$total" ]; do
    width=$(sed -n "${at}p" "$E2E_TMP/net_icon.txt")
    height=$(sed -n "$((at + 1))p" "$E2E_TMP/net_icon.txt")
    png="$icons/${width}x$height/apps/$CHROMAFALL_APP_ID.png"
    if [ "$width" != "$height" ] || [ ! -f "$png" ]; then
        e2e_fail "_NET_WM_ICON holds a $width x $height picture, which is no desktop icon size"
        break
    fi
    sed -n "$((at + 2)),$((at + 1 + width * height))p" "$E2E_TMP/net_icon.txt" >"$E2E_TMP/entry.txt"
    if argb_of "$png" | cmp -s - "$E2E_TMP/entry.txt"; then
        e2e_pass "_NET_WM_ICON at $width px is the desktop icon"
    else
        e2e_fail "_NET_WM_ICON at $width px differs from $png"
    fi
    entries=$((entries + 1))
    at=$((at + 2 + width * height))
done
[ "$entries" -ge 2 ] || e2e_fail "_NET_WM_ICON holds $entries pictures, not several sizes"

# The WM_HINTS pixmap has a mask, no partial opacity: the desktop icon of its size, with the
# pixels of at least half opacity shown.
if "$icon_pixmap" "$E2E_WINDOW" "$E2E_TMP/hint.pam" 2>"$E2E_TMP/hint.err"; then
    size=$("$E2E_CONVERT" "$E2E_TMP/hint.pam" -format '%w' info: 2>/dev/null)
    png="$icons/${size}x$size/apps/$CHROMAFALL_APP_ID.png"
    if [ -f "$png" ]; then
        differ=$(paste <("$E2E_CONVERT" "$E2E_TMP/hint.pam" -depth 8 rgba:- | od -An -v -tu1 -w4) \
            <("$E2E_CONVERT" "$png" -depth 8 rgba:- | od -An -v -tu1 -w4) | awk '
            NF == 8 { n++
                      if ($8 >= 128) { if ($4 != 255 || $1 != $5 || $2 != $6 || $3 != $7) bad++ }
                      else if ($4 != 0) bad++ }
            END { print n == 0 ? "none read" : bad + 0 }')
        if [ "$differ" = 0 ]; then
            e2e_pass "the WM_HINTS icon is the desktop icon at $size px"
        else
            e2e_fail "the WM_HINTS icon differs from $png in $differ pixels"
        fi
    else
        e2e_fail "the WM_HINTS icon is $size px wide, no desktop icon size"
    fi
else
    e2e_fail "no WM_HINTS icon: $(cat "$E2E_TMP/hint.err")"
fi

e2e_escape_ends_game
kill "$wm_pid" 2>/dev/null
wait "$wm_pid" 2>/dev/null
e2e_finish
