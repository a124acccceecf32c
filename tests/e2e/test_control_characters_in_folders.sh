#!/usr/bin/env bash
# The program copied without its datafile into folders whose names hold a newline, a tab or an
# escape character, a C1 control, a line or paragraph separator or bytes that are not UTF-8: the
# message that the datafile is missing is one line, with the folder's control characters written
# as \n, \t and \x1b, the C1 controls and the separators as \u009b and \u2028, the stray bytes
# as \x9b, and the exit code is 1.
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
e2e_start_xvfb

for name in $'x\ny' $'tab\there' $'esc\e[31mred' $'all\n\t\e\x01\x7f'; do
    folder="$E2E_TMP/$name"
    mkdir -p "$folder"
    cp "$E2E_GAME" "$folder/"
    shown=$(printf '%s' "$folder" | sed -e 's/\t/\\t/g' -e 's/\x1b/\\x1b/g' -e 's/\x01/\\x01/g' \
        -e 's/\x7f/\\x7f/g' | sed -e ':a' -e 'N' -e '$!ba' -e 's/\n/\\n/g')
    expected="chromafall: $shown/ku32.dat: cannot open: No such file or directory"
    e2e_start_game "$folder/chromafall"
    e2e_check_exit 20 1 "$expected" "folder '$shown', no datafile"
done

# Beyond ASCII: each name, then how the line shows it.
while read -r name shown; do
    name=$(printf '%b' "$name")
    folder="$E2E_TMP/$name"
    mkdir -p "$folder"
    cp "$E2E_GAME" "$folder/"
    e2e_start_game "$folder/chromafall"
    e2e_check_exit 20 1 "chromafall: $E2E_TMP/$shown/ku32.dat: cannot open: No such file or directory" \
        "folder '$shown', no datafile"
done <<'CASES'
csi\xc2\x9b31m csi\u009b31m
nel\xc2\x85 nel\u0085
lone\x9b31m lone\x9b31m
line\xe2\x80\xa8sep line\u2028sep
para\xe2\x80\xa9sep para\u2029sep
bad\xff\xfe bad\xff\xfe
CASES
e2e_finish
