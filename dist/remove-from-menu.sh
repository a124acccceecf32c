#!/bin/sh
# Takes Chromafall out of your desktop menu again: the launcher and the icons that
# add-to-menu.sh, beside this script, put there, and the folders that leaves empty; nothing else.
# A launcher of another install of the game (cmake --install, a package) is left alone.
exec sh "$(dirname -- "$0")/add-to-menu.sh" --remove "$@"
