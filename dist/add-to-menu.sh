#!/bin/sh
# Adds Chromafall, as it lies in this folder, to your own desktop menu: its launcher into
# $XDG_DATA_HOME/applications and its icons into $XDG_DATA_HOME/icons/hicolor (XDG_DATA_HOME is
# ~/.local/share unless set). Nothing outside those two folders is written, and no root is
# needed. Run it again after moving the folder. remove-from-menu.sh (the same as this script
# with --remove) takes out exactly those files again, and the folders that it leaves empty.
# Usage: add-to-menu.sh [--remove]
set -eu

app=org.chromafall.Chromafall
# The line that tells this script's launcher from another install's, which it leaves alone.
mark="X-Chromafall-Download=true"

say() { printf '%s: %s\n' "$name" "$*"; }
die() {
    printf '%s: %s\n' "$name" "$*" >&2
    exit 1
}

name=$(basename -- "$0")
remove=no
case ${1-} in
    --remove) remove=yes name=remove-from-menu.sh ;;
    "") ;;
    *)
        echo "usage: $0 [--remove]" >&2
        exit 2
        ;;
esac

# The folder as the system names it, links resolved: the launcher names the program by it.
here=$(cd -- "$(dirname -- "$0")" && pwd -P) || die "cannot find the folder of $0"
case ${XDG_DATA_HOME-} in
    /*) data=$XDG_DATA_HOME ;;
    *)
        [ -n "${HOME-}" ] || die "HOME is not set: no folder for the menu"
        data=$HOME/.local/share
        ;;
esac
launcher=$data/applications/$app.desktop

# The icons this folder brings, as paths below icons/hicolor, one a line.
icons=$(cd "$here/icons/hicolor" && find . -type f -name "$app.*" | sed 's|^\./||' | LC_ALL=C sort) ||
    die "no icons in $here/icons/hicolor"

ours() { grep -qx "$mark" "$launcher"; }

# leave_empty_folders FOLDER: FOLDER and the folders above it, up to the data folder itself, each
# removed while it is empty.
leave_empty_folders() {
    folder=$1
    while [ "$folder" != "$data" ] && [ "${folder#"$data"/}" != "$folder" ] &&
        rmdir -- "$folder" 2>/dev/null; do
        folder=$(dirname -- "$folder")
    done
}

if [ "$remove" = yes ]; then
    if [ ! -e "$launcher" ]; then
        say "Chromafall is not in the menu ($launcher does not exist): nothing to remove"
        exit 0
    fi
    ours || die "$launcher was not written by add-to-menu.sh (another install's launcher): nothing removed"
    rm -f -- "$launcher"
    leave_empty_folders "$data/applications"
    printf '%s\n' "$icons" | while IFS= read -r icon; do
        rm -f -- "$data/icons/hicolor/$icon"
        leave_empty_folders "$(dirname -- "$data/icons/hicolor/$icon")"
    done
    say "removed Chromafall from the menu"
    exit 0
fi

[ -x "$here/chromafall" ] && [ -f "$here/ku32.dat" ] && [ -f "$here/$app.desktop" ] ||
    die "$here is not a whole Chromafall folder (chromafall, ku32.dat, $app.desktop)"
# A launcher's line holds no control character: such a folder cannot be named in one.
case $here in
    *[[:cntrl:]]*) die "the folder's name holds a control character, which a launcher cannot name: move the folder" ;;
esac
if [ -e "$launcher" ] && ! ours; then
    die "$launcher belongs to another install of Chromafall (cmake --install or a package): remove that one first; nothing changed"
fi

# The program's path as a launcher's values: TryExec a string (\ doubled); Exec a command line,
# quoted where the shell's characters need it, with ", `, $ and \ escaped inside the quotes and
# % doubled, then written as a string.
program=$here/chromafall
try_exec=$(printf '%s' "$program" | sed 's/\\/\\\\/g')
command=$program
if printf '%s' "$program" | grep -q '[] 	"'"'"'\\><~|&;$*?#()`[]'; then
    command="\"$(printf '%s' "$program" | sed 's/[\\"`$]/\\&/g')\""
fi
command=$(printf '%s' "$command" | sed -e 's/%/%%/g' -e 's/\\/\\\\/g')

mkdir -p -- "$data/applications"
written=$data/applications/.$app.desktop.new
while IFS= read -r line; do
    case $line in
        Exec=*) printf 'Exec=%s\n' "$command" ;;
        TryExec=*) printf 'TryExec=%s\n' "$try_exec" ;;
        *) printf '%s\n' "$line" ;;
    esac
done <"$here/$app.desktop" >"$written"
printf '%s\n' "$mark" >>"$written"
printf '%s\n' "$icons" | while IFS= read -r icon; do
    target=$data/icons/hicolor/$icon
    mkdir -p -- "$(dirname -- "$target")"
    cp -- "$here/icons/hicolor/$icon" "$target.new"
    mv -f -- "$target.new" "$target"
done
# The launcher last: the menu shows the game once its icons are there.
mv -f -- "$written" "$launcher"
say "added Chromafall to the menu: $launcher"
