#!/usr/bin/env bash
# The rules of the tree that a script can check (HACKING.md gives them all). Usage:
#   tools/check-tree.sh [ROOT]
# ROOT is the project's folder (by default the one this script is in); in a git checkout the
# files git knows are checked, elsewhere every file under src, tests, art, bench and tools.
# Exit status 1 with one line per fault when a rule is broken.
set -euo pipefail
root="$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd)"
cd "$root"

# The layers of src/, from the bottom up. An include may name a header of its own folder or of
# a folder lower down, never one higher up or beside it.
layers=(sys data core state "effects panels" game screens)

rank_of() {
    local folder=$1 i
    for i in "${!layers[@]}"; do
        for name in ${layers[$i]}; do
            [[ $name == "$folder" ]] && { echo "$i"; return; }
        done
    done
    echo -1
}

if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t sources < <(git ls-files --cached --others --exclude-standard \
        'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'art/*.cpp' 'art/*.h' 'bench/*.cpp' \
        'bench/*.h' 'tools/*.c' 'tools/*.cpp' | while read -r f; do [[ -f $f ]] && echo "$f"; done)
else
    mapfile -t sources < <(find src tests art bench tools -type f \
        \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) 2>/dev/null | sort)
fi

status=0
fault() {
    echo "$1" >&2
    status=1
}
# flag FILE REGEX MESSAGE: a fault for each line of FILE that matches.
flag() {
    local line
    while IFS=: read -r line _; do
        fault "$1:$line: $3"
    done < <(grep -nE "$2" "$1" || true)
}

# Headers of the operating system or of a window system: the system folder alone includes them.
system_headers='^\s*#\s*include\s*<(signal\.h|csignal|unistd\.h|fcntl\.h|pthread\.h|dlfcn\.h|poll\.h|termios\.h|dirent\.h|sys/[^>]*|X11/[^>]*|xalleg\.h|windows\.h|winalleg\.h|io\.h|direct\.h|process\.h)>'

for f in "${sources[@]}"; do
    case $f in
        src/*.cpp | src/*.h) ;;
        *) continue ;;
    esac
    rel=${f#src/}
    folder=${rel%%/*}
    [[ $rel == */* ]] || folder=main
    if [[ $folder == main ]]; then
        own=${#layers[@]}
    else
        own=$(rank_of "$folder")
        if ((own < 0)); then
            fault "$f: src/$folder/ is not one of the layers (${layers[*]})"
            continue
        fi
    fi
    while IFS=: read -r line target; do
        to=${target%%/*}
        [[ $target == */* ]] || continue  # a header beside it, or one made by the build
        [[ $to == "$folder" ]] && continue
        r=$(rank_of "$to")
        if ((r < 0)); then
            fault "$f:$line: includes \"$target\", which is not in a layer of src/"
        elif ((r >= own)); then
            fault "$f:$line: includes \"$target\": $folder may use only the layers below it"
        fi
    done < <(grep -nE '^\s*#\s*include\s*"' "$f" | sed -E 's/^([0-9]+):\s*#\s*include\s*"([^"]+)".*/\1:\2/')
    if [[ $folder != sys ]]; then
        flag "$f" "$system_headers" "system headers belong in src/sys/"
        # The rest of src/ has no test of the system.
        flag "$f" '^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|__linux__|__unix__|ALLEGRO_WINDOWS|ALLEGRO_UNIX|ALLEGRO_LINUX)\b' "what differs between systems belongs in src/sys/"
    fi
    # The null system stands on standard C++ and Allegro alone (<csignal> is standard C++).
    if [[ $f == src/sys/os_null.cpp ]]; then
        flag "$f" "${system_headers/csignal|/}" "the null system uses standard C++ and Allegro alone"
    fi
    # Allegro's deprecated text calls are reached through core/text alone.
    if [[ $f != src/core/text.cpp ]]; then
        flag "$f" '\b(text_mode|textprintf|textprintf_centre|textout|textout_centre)\s*\(' "Allegro's text calls go through core/text.h"
    fi
    # Every message of ours goes through fatal_error (core/fatal_error) or the system's report.
    if [[ $folder != sys && $f != src/core/fatal_error.cpp ]]; then
        flag "$f" '\b(std::)?(fprintf|fputs|fputc|perror)\s*\(\s*stderr|\bstd::cerr\b|\ballegro_message\s*\(' "messages go through fatal_error"
    fi
    # A header declares (extern) just the variables its own .cpp defines.
    if [[ $f == *.h ]]; then
        cpp=${f%.h}.cpp
        while IFS=: read -r line text; do
            name=$(sed -E 's/\s*(\[[^]]*\])*\s*;.*$//; s/.*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*)$/\1/' <<<"$text")
            if [[ ! -f $cpp ]] || ! grep -vE '^\s*extern\b' "$cpp" |
                grep -E "(^|[^A-Za-z0-9_])$name\s*(\[[^]]*\])*\s*(=|\{|;)" >/dev/null; then
                fault "$f:$line: $name is declared here but not defined in $cpp"
            fi
        done < <(grep -nE '^\s*extern\s+[^"(]*[A-Za-z_][A-Za-z0-9_]*\s*(\[[^]]*\])*\s*;' "$f" || true)
    fi
done

for f in "${sources[@]}"; do
    case $f in
        *.cpp | *.c)
            # Declarations belong in the owner's header (a block of C names is no declaration).
            flag "$f" '^\s*extern(\s+[^"[:space:]]|\s*$)' "extern belongs in the owner's header, not in a source file"
            ;;
    esac
    flag "$f" '^\s*goto\b|[;{]\s*goto\s' "no goto: a loop or a function says it better"
    # The datafile's objects are named (data/objects.h); only the art tool numbers them.
    if [[ $f != art/* ]]; then
        flag "$f" '\b(data_rle|data_bitmap)\s*\(\s*[0-9]|\bgame_data\s*\[\s*[0-9]' "a datafile object by its number: name it (data/objects.h)"
    fi
done

# Formatted as the root .clang-format says.
if ((${#sources[@]})); then
    if ! command -v clang-format >/dev/null; then
        fault "clang-format is not installed: the format cannot be checked"
    elif ! out=$(clang-format --dry-run --Werror "${sources[@]}" 2>&1); then
        grep -E 'warning|error' <<<"$out" | sed -E 's/^([^:]+:[0-9]+):[0-9]+: (warning|error): .*/\1: not formatted as .clang-format says (clang-format -i)/' | sort -u >&2
        status=1
    fi
fi

exit $status
