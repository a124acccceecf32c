#!/usr/bin/env bash
# The Windows game as a player gets it, under Wine on a private Xvfb: the zip unpacked into a
# folder whose name holds a space and letters of three scripts. The title screen; a game whose
# piece falls and lands; Escape back to the title and out; Alt+F4 and the window manager's close
# request on the title and in a game; the end of the session in a game; a damaged, a missing and a
# directory ku32.dat, each shown in a message box in one line, exit code 1.
#
# The zip's one folder and the program's version resource. The setup run silently into such a
# folder: the files, the uninstall entry, the game started from its Start-menu shortcut, and the
# silent uninstall, which leaves nothing behind.
#
# First, Allegro's drawing with pixels above 4 GB (tools/windows/high_memory.c), which the patch
# mends for 64-bit Windows.
#
# Usage: tools/windows/test.sh [ZIP ART-FOLDER ALLEGRO-PREFIX SETUP]. Without arguments it runs
# tools/windows/build.sh (quick once built) and tests build-win64/chromafall-<version>-win64.zip
# and its setup with the artwork the native build drew and the Allegro it built.
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
if [ $# -eq 0 ]; then
    "$here/tools/windows/build.sh" || exit 1
    zip=$(ls "$here"/build-win64/chromafall-*-win64.zip | head -n 1)
    art="$here/build-win64/native/art"
    allegro="$here/build-win64/allegro"
    setup=${zip%.zip}-setup.exe
else
    zip=$1 art=${2:-} allegro=${3:-} setup=${4:-}
fi
source "$here/tests/e2e/lib.sh"

for tool in Xvfb xdotool xwininfo unzip x86_64-w64-mingw32-g++ g++ /usr/lib/wine/wine64 wineboot \
    wineserver "$E2E_CONVERT" "$E2E_IMPORT"; do
    command -v "$tool" >/dev/null || e2e_abort "missing tool: $tool"
done
[ -f "$zip" ] || e2e_abort "no zip at '$zip'"
[ -f "$setup" ] || e2e_abort "no setup at '$setup'"
version=${zip##*/chromafall-}
version=${version%-win64.zip}
[ -f "$art/obj67.bmp" ] || e2e_abort "no generated artwork in '$art'"
[ -f "$allegro/lib/liballeg.a" ] || e2e_abort "no Allegro built for Windows in '$allegro'"
wine=/usr/lib/wine/wine64

E2E_TMP=$(realpath "$(mktemp -d /tmp/chromafall-wine-XXXXXX)")
export WINEPREFIX="$E2E_TMP/prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono, no Gecko: nothing to install
wine_cleanup() {
    local status=$?
    if e2e_game_running; then kill -9 "$E2E_GAME_PID" 2>/dev/null; fi
    [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null
    (exit "$status")
    e2e_cleanup
}
trap wine_cleanup EXIT
trap 'exit 130' INT TERM

# The folder a player might pick; the zip unpacks into one folder of its own there.
picked="$E2E_TMP/Spiele Ørsted Ключ 游戏"
mkdir -p "$picked"
unzip -q "$zip" -d "$picked" || e2e_abort "cannot unpack $zip"
tops=$(unzip -Z1 "$zip" | cut -d/ -f1 | sort -u | tr '\n' ' ')
loose=$(unzip -Z1 "$zip" | grep -v / || true)
if [ "$tops" = "Chromafall-$version " ] && [ -z "$loose" ]; then
    e2e_pass "the zip unpacks into the one folder Chromafall-$version"
else
    e2e_fail "the zip's top level is '$tops' (loose files: '$loose'), not the one folder Chromafall-$version"
fi
folder="$picked/Chromafall-$version"
for file in chromafall.exe ku32.dat README.txt LICENSE.txt; do
    [ -f "$folder/$file" ] || e2e_fail "the zip lacks $file"
done

# The helpers: one that reads a message box, one that sends the close request, one that ends the
# session; and the drawing above 4 GB.
x86_64-w64-mingw32-gcc -O2 -static -DALLEGRO_STATICLINK -I"$allegro/include" \
    -o "$E2E_TMP/high_memory.exe" "$here/tools/windows/high_memory.c" "$allegro/lib/liballeg.a" \
    -lkernel32 -luser32 -lgdi32 -lcomdlg32 -lole32 -ldinput -lddraw -ldxguid -lwinmm -ldsound ||
    e2e_abort "cannot build high_memory.exe"
for helper in read_box end_session probe; do
    x86_64-w64-mingw32-g++ -municode -O2 -static -o "$E2E_TMP/$helper.exe" \
        "$here/tools/windows/$helper.cpp" -lole32 -luuid -lversion -lshell32 ||
        e2e_abort "cannot build $helper.exe"
done
probe() { "$wine" "$E2E_TMP/probe.exe" "$@" | tr -d '\r'; }
E2E_WM_DELETE="$E2E_TMP/wm_delete"
g++ -O2 -o "$E2E_WM_DELETE" "$here/tests/e2e/wm_delete.cpp" -lX11 || e2e_abort "cannot build wm_delete"

# Allegro's windowed DirectX driver wants a desktop larger than its window.
e2e_start_xvfb 24 800x600
started=$SECONDS
wineboot -i >"$E2E_TMP/wineboot.log" 2>&1 && wineserver -w ||
    e2e_abort "no Wine prefix: $(tail -3 "$E2E_TMP/wineboot.log")"
# DirectDraw through GDI: Wine's OpenGL path takes more than a core on a software renderer.
$wine reg add 'HKCU\Software\Wine\Direct3D' /v renderer /t REG_SZ /d gdi /f >/dev/null 2>&1 ||
    e2e_abort "cannot set Wine's renderer"
e2e_log "Wine prefix ready in $((SECONDS - started)) s"

# --- Allegro's drawing with pixels above 4 GB. ---
timeout 30 "$wine" "$E2E_TMP/high_memory.exe" >"$E2E_TMP/high_memory.out" 2>&1
status=$?
drawn=$(tr -d '\r' <"$E2E_TMP/high_memory.out" | tr '\n' ' ')
if [ "$status" -eq 0 ]; then
    e2e_pass "Allegro's drawing with pixels above 4 GB: $drawn"
else
    e2e_fail "Allegro's drawing with pixels above 4 GB: exit code $status: $drawn"
fi

# Wine opens small helper windows with the program's title: the game's is the 640x480 one.
e2e_find_window() {
    local id
    E2E_WINDOW=""
    for id in $(xdotool search --name '^Chromafall$' 2>/dev/null); do
        if xwininfo -id "$id" 2>/dev/null | grep -q 'Width: 640' &&
            xwininfo -id "$id" 2>/dev/null | grep -q 'Height: 480'; then
            E2E_WINDOW=$id
            return 0
        fi
    done
    return 1
}

# Screenshots are of the game's window itself, wherever Wine put it.
e2e_screenshot() {
    local file=$1
    [ -n "$E2E_WINDOW" ] || return 1
    "$E2E_IMPORT" -window "$E2E_WINDOW" "$file" 2>/dev/null || return 1
    if [ -n "${E2E_SAVE_DIR:-}" ]; then cp "$file" "$E2E_SAVE_DIR/"; fi
    "$E2E_CONVERT" "$file" -depth 8 "rgb:$file.rgb" 2>/dev/null
}

# The pointer over the game's window, then KEY held down for SECONDS (0.1).
e2e_key() {
    local key=$1 seconds=${2:-0.1}
    xdotool mousemove --window "$E2E_WINDOW" 320 240
    xdotool keydown "$key"
    sleep "$seconds"
    xdotool keyup "$key"
}

# start_game [FOLDER [PROGRAM]]: the game, started as Explorer does, in FOLDER (its own);
# PROGRAM (./chromafall.exe) may be a Windows path.
start_game() {
    local where=${1:-$folder} program=${2:-./chromafall.exe}
    (cd "$where" && exec "$wine" "$program" </dev/null >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err") &
    E2E_GAME_PID=$!
}

# stop_game: after a failed check, the game is ended so that the next case starts clean.
stop_game() {
    if e2e_game_running; then kill -9 "$E2E_GAME_PID" 2>/dev/null; fi
    wait "$E2E_GAME_PID" 2>/dev/null
    E2E_GAME_PID=""
}

# check_exit SECONDS CODE STDERR WHAT: waits for the game to end and checks its exit code and that
# its stderr is exactly STDERR (a Windows program ends its lines with CR LF).
check_exit() {
    local seconds=$1 code=$2 want_err=$3 what=$4 err
    if ! e2e_wait_exit "$seconds"; then
        e2e_fail "$what: the program still runs $seconds s later"
        return 1
    fi
    err=$(tr -d '\r' <"$E2E_TMP/game.err")
    if [ "$E2E_GAME_STATUS" -eq "$code" ] && [ "$err" = "$want_err" ]; then
        e2e_pass "$what: exit code $E2E_GAME_STATUS"
    else
        e2e_fail "$what: exit code $E2E_GAME_STATUS (want $code), stderr '$err' (want '$want_err')"
    fi
}

shot="$E2E_TMP/shot.png"

# --- The title screen. ---
start_game
e2e_wait_window 30
e2e_pass "a 640x480 window $E2E_WINDOW shown"
e2e_wait_title "$shot"
e2e_check_colour "$shot" "$E2E_TITLE_GREEN" "title background" "600 400" "320 300" "2 470" \
    "630 2" "60 200"
# The colour-1 gem (object 67) at (5, 5), as the art generator drew it.
e2e_check_art "$shot" "$art/obj67.bmp" 5 5 "16 16" "0 0" "31 31" "8 24" "24 8" "10 20"

# --- A game: the playfield, a piece that lands, Escape to the title, Escape out. ---
# The four block images, as the pixels (16,16) and (20,24) of each.
block_points=()
for object in 67 78 81 86; do
    block_points+=("$(e2e_image_pixel "$art/obj$object.bmp" 16 16)|$(e2e_image_pixel "$art/obj$object.bmp" 20 24)")
done
# block_at X Y: whether some block image stands with its corner at (X, Y) of the screenshot.
block_at() {
    local a b entry
    a=$(e2e_pixel "$shot" $(($1 + 16)) $(($2 + 16)))
    b=$(e2e_pixel "$shot" $(($1 + 20)) $(($2 + 24)))
    for entry in "${block_points[@]}"; do
        e2e_near "$a" "${entry%|*}" 10 && e2e_near "$b" "${entry#*|}" 10 && return 0
    done
    return 1
}
landed() { e2e_screenshot "$shot" && block_at 224 416; }

e2e_start_a_game "$shot"
e2e_pass "a key on the title screen starts a game: the playfield shows"
# The piece enters column 7 from the top; the bottom of the column is empty until it lands.
if e2e_screenshot "$shot" && ! block_at 224 416; then
    e2e_pass "the bottom of column 7 is empty while the piece falls"
else
    e2e_fail "a block at the bottom of column 7 before the piece could land"
fi
xdotool mousemove --window "$E2E_WINDOW" 320 240 keydown Down
e2e_wait_until 5 landed
xdotool keyup Down
if e2e_wait_until 10 landed; then
    e2e_pass "held Down lands the piece at the bottom of column 7"
else
    e2e_fail "no block at the bottom of column 7"
fi
e2e_key Escape
if e2e_wait_until 10 e2e_on_title "$shot"; then
    e2e_pass "Escape in a game returns to the title screen"
else
    e2e_fail "Escape in a game did not return to the title screen"
fi
e2e_key Escape
check_exit 15 0 "" "Escape on the title screen"

# --- The close request and Alt+F4, on the title and in a game. ---
alt_f4() {
    xdotool mousemove --window "$E2E_WINDOW" 320 240 keydown Alt_L keydown F4
    sleep 0.1
    xdotool keyup F4 keyup Alt_L
}
for how in e2e_close_window alt_f4; do
    start_game
    e2e_wait_window 30
    e2e_wait_title "$shot"
    $how
    check_exit 15 0 "" "$how on the title screen" || stop_game

    start_game
    e2e_wait_window 30
    e2e_wait_title "$shot"
    e2e_start_a_game "$shot"
    $how
    check_exit 15 0 "" "$how in a game" || stop_game
done

# --- A log-off or shut-down in a game: the window is asked, and the game ends in order. ---
start_game
e2e_wait_window 30
e2e_wait_title "$shot"
e2e_start_a_game "$shot"
answer=$("$wine" "$E2E_TMP/end_session.exe" Chromafall | tr -d '\r')
[ "$answer" = "may end" ] && e2e_pass "the session may end: '$answer'" ||
    e2e_fail "the query to end the session got '$answer'"
check_exit 15 0 "" "the end of the session in a game" || stop_game

# --- The program's version resource, as Explorer's Details and Task Manager read it. ---
# check_fields WHAT FILE NAME=VALUE...: each "NAME: VALUE" line is in FILE.
check_fields() {
    local what=$1 file=$2 pair
    shift 2
    for pair in "$@"; do
        if grep -qxF "${pair%%=*}: ${pair#*=}" "$file"; then
            e2e_pass "$what: ${pair%%=*} is '${pair#*=}'"
        else
            e2e_fail "$what: no '${pair%%=*}: ${pair#*=}' in: $(tr '\n' '|' <"$file")"
        fi
    done
}
copyright=$(grep -m1 '^Copyright ' "$folder/LICENSE.txt" | tr -d '\r')
probe version "Z:$(printf '%s' "$folder/chromafall.exe" | tr / '\\')" >"$E2E_TMP/version.txt"
check_fields "the version resource" "$E2E_TMP/version.txt" "ProductName=Chromafall" \
    "FileDescription=Chromafall" "ProductVersion=$version" "FileVersion=$version" \
    "FixedFileVersion=$version.0" "FixedProductVersion=$version.0" \
    "LegalCopyright=$copyright" "OriginalFilename=chromafall.exe"

# --- The setup, silently into a folder with a space and letters of three scripts. ---
install_dir='C:\Spiele Ørsted Ключ 游戏\Chromafall'
installed="$WINEPREFIX/drive_c/Spiele Ørsted Ключ 游戏/Chromafall"
start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Chromafall'
# Every file and folder on C: but the temporary ones, before and after.
drive_files() {
    (cd "$WINEPREFIX/drive_c" && find . -path './users/*/Temp' -prune -o -print | sort)
}
drive_files >"$E2E_TMP/drive_before.txt"
setup_windows="Z:$(printf '%s' "$setup" | tr / '\\')"
"$wine" "$E2E_TMP/probe.exe" run "$setup_windows" "/S /D=$install_dir" >"$E2E_TMP/setup.out" 2>&1
status=$?
missing_files=""
for file in chromafall.exe ku32.dat README.txt LICENSE.txt uninstall.exe; do
    [ -f "$installed/$file" ] || missing_files="$missing_files $file"
done
if [ "$status" -eq 0 ] && [ -z "$missing_files" ] && cmp -s "$installed/ku32.dat" "$folder/ku32.dat" &&
    cmp -s "$installed/chromafall.exe" "$folder/chromafall.exe"; then
    e2e_pass "the silent setup installs the game into '$install_dir'"
else
    e2e_fail "the silent setup: exit code $status, missing:${missing_files:- none}, $(cat "$E2E_TMP/setup.out")"
fi

# The entry of "Apps & features".
probe registry "$uninstall_key" >"$E2E_TMP/entry.txt"
check_fields "the uninstall entry" "$E2E_TMP/entry.txt" "DisplayName=Chromafall" \
    "DisplayVersion=$version" "Publisher=Chromafall" "DisplayIcon=\"$install_dir\\chromafall.exe\",0" \
    "InstallLocation=$install_dir" "UninstallString=\"$install_dir\\uninstall.exe\"" \
    "QuietUninstallString=\"$install_dir\\uninstall.exe\" /S"
size_kb=$(sed -n 's/^EstimatedSize: //p' "$E2E_TMP/entry.txt")
files_kb=$(($(cat "$installed"/{chromafall.exe,ku32.dat,README.txt,LICENSE.txt} 2>/dev/null | wc -c) / 1024))
if [ -n "$size_kb" ] && [ "$size_kb" -ge "$files_kb" ] && [ "$size_kb" -le $((files_kb + 4)) ]; then
    e2e_pass "the uninstall entry: EstimatedSize $size_kb KiB for $files_kb KiB of files"
else
    e2e_fail "the uninstall entry: EstimatedSize '$size_kb' KiB for $files_kb KiB of files"
fi

# The Start-menu shortcut, and the game started as it starts it.
probe shortcut 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Chromafall.lnk' >"$E2E_TMP/shortcut.txt"
check_fields "the Start-menu shortcut" "$E2E_TMP/shortcut.txt" "Target=$install_dir\\chromafall.exe" \
    "WorkingDirectory=$install_dir" "Icon=$install_dir\\chromafall.exe,0"
target=$(sed -n 's/^Target: //p' "$E2E_TMP/shortcut.txt")
workdir=$(sed -n 's/^WorkingDirectory: //p' "$E2E_TMP/shortcut.txt")
# windows_to_unix PATH: where a path on C: lies in the prefix. Written out rather than asked of
# winepath, which starts a Wine of its own and once failed so here, on a busy machine.
windows_to_unix() {
    local rest=${1#[Cc]:\\}
    [ "$rest" != "$1" ] || return 1
    printf '%s/drive_c/%s\n' "$WINEPREFIX" "${rest//\\//}"
}
if [ -n "$target" ] && [ -n "$workdir" ] && workdir_unix=$(windows_to_unix "$workdir") &&
    [ -d "$workdir_unix" ]; then
    start_game "$workdir_unix" "$target"
    e2e_wait_window 30
    e2e_wait_title "$shot"
    e2e_check_colour "$shot" "$E2E_TITLE_GREEN" "the installed game's title" "600 400" "320 300"
    e2e_key Escape
    check_exit 15 0 "" "the installed game, Escape on the title screen" || stop_game
else
    e2e_fail "the shortcut's target '$target' in '$workdir' cannot be started"
fi

# The silent uninstall: it runs on from a copy of itself, so what it leaves is awaited.
"$wine" "$E2E_TMP/probe.exe" run "$install_dir\\uninstall.exe" "/S" >"$E2E_TMP/uninstall.out" 2>&1
status=$?
all_gone() {
    [ ! -e "$installed" ] && [ ! -e "$start_menu/Chromafall.lnk" ] &&
        { "$wine" "$E2E_TMP/probe.exe" registry "$uninstall_key" >/dev/null 2>&1; [ $? -eq 3 ]; }
}
if [ "$status" -eq 0 ] && e2e_wait_until 30 all_gone; then
    e2e_pass "the silent uninstall takes away the folder, the shortcut and the entry"
else
    e2e_fail "the silent uninstall (exit code $status) left: $(ls -d "$installed" "$start_menu/Chromafall.lnk" 2>/dev/null) $(probe registry "$uninstall_key" | head -2 | tr '\n' ' ')"
fi
drive_files >"$E2E_TMP/drive_after.txt"
if diff "$E2E_TMP/drive_before.txt" "$E2E_TMP/drive_after.txt" >"$E2E_TMP/drive.diff"; then
    e2e_pass "after the uninstall C: holds the same files as before the setup"
else
    e2e_fail "the setup and uninstall changed C:: $(tr '\n' ' ' <"$E2E_TMP/drive.diff" | head -c 600)"
fi

# --- A datafile that cannot be used: a message box with the one line, exit code 1. ---
# bad_case NAME PROBLEM SETUP: a copy of the game beside what SETUP leaves as ku32.dat.
bad_case() {
    local name=$1 problem=$2 setup=$3
    local where="$folder/$name"
    mkdir -p "$where"
    cp "$folder/chromafall.exe" "$where/"
    (cd "$where" && $setup) || e2e_abort "$name: cannot set up the case"
    local windows_path="Z:$(printf '%s' "$where/ku32.dat" | tr / '\\')"
    local line="chromafall: $windows_path: $problem"
    start_game "$where"
    local text
    text=$("$wine" "$E2E_TMP/read_box.exe" Chromafall 30 | tr -d '\r')
    if [ "$text" = "$line" ]; then
        e2e_pass "$name: the box says '$text'"
    else
        e2e_fail "$name: the box says '$text', expected '$line'"
    fi
    check_exit 15 1 "$line" "$name: after the box" || stop_game
}
damaged() { head -c 20000 "$folder/ku32.dat" >ku32.dat; }
missing() { :; }
directory() { mkdir ku32.dat; }
# --- Paths counted as Windows counts them: in UTF-16 units, up to MAX_PATH with the null. ---
# long_name UNITS: a chain of folders under $folder, whose ku32.dat has a path of UNITS UTF-16
# units as Windows names it (Z:\...), in letters of three scripts (one unit each, two or three
# bytes in UTF-8).
long_name() {
    local left=$(($1 - 2 - ${#folder} - 9)) part="Ørsted-Ключ-游戏-" name chain="" size
    while [ "$left" -gt 0 ]; do
        size=60
        [ "$left" -gt 80 ] || size=$((left - 1))
        name=""
        while [ $((${#name} + ${#part})) -le "$size" ]; do name+=$part; done
        while [ "${#name}" -lt "$size" ]; do name+=k; done
        chain+=${chain:+/}$name
        left=$((left - 1 - size))
    done
    printf '%s' "$chain"
}
deep="$folder/$(long_name 250)"
mkdir -p "$deep" && cp "$folder/chromafall.exe" "$folder/ku32.dat" "$deep/" ||
    e2e_abort "cannot make the folder for a path of 250 characters"
deep_windows="Z:$(printf '%s' "$deep/ku32.dat" | tr / '\\')"
start_game "$deep"
e2e_wait_window 30
e2e_wait_title "$shot"
e2e_pass "ku32.dat by a path of ${#deep_windows} characters ($(printf '%s' "$deep_windows" | wc -c) bytes in UTF-8) is found"
e2e_key Escape
check_exit 15 0 "" "a path of ${#deep_windows} characters, Escape on the title screen" || stop_game
bad_case "$(long_name 260)" "path longer than 259 characters" missing

bad_case damaged "truncated in object 0" damaged
bad_case missing "cannot open: No such file or directory" missing
bad_case directory "is a directory, not a regular file" directory

e2e_log "whole run: $SECONDS s"
e2e_finish
