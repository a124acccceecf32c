#!/usr/bin/env bash
# The rules of the tree that a script can check (HACKING.md gives them all). Usage:
#   tools/check-tree.sh [--build DIR]... [ROOT]
# ROOT is the project's folder (by default the one this script is in). In a git checkout whose top
# is ROOT the files git knows are checked; elsewhere (an export, a release tarball) every file on
# disk under src, tests, art, bench and tools, build trees aside.
#
# The includes of src/ are judged as the compiler resolves them (tools/tree_includes.py), with the
# flags of a configured build tree: each DIR given, else ROOT/build when it holds a compile
# database, else one configured for the check alone in a temporary folder. A build compiles only
# its own system's file: give the Windows build's tree too (build-win64/game) to judge that one.
# Exit status 1 with one line per fault, "FILE:LINE: what is wrong", when a rule is broken.
set -euo pipefail
builds=()
while (($#)); do
    case $1 in
        --build)
            builds+=("$(cd "$2" && pwd)")
            shift 2
            ;;
        *) break ;;
    esac
done
root="$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd)"
cd "$root"

# The layers of src/ and what each may use: the one table, which CMake and HACKING.md follow too.
declare -A uses=()
layers=()
while IFS=: read -r layer used; do
    layers+=("$layer")
    uses[$layer]=$(echo $used)
done < <(grep -E '^[a-z]+:' src/layers.txt)

is_layer() {
    local name
    for name in "${layers[@]}"; do
        [[ $name == "$1" ]] && return 0
    done
    return 1
}

if [[ $(git -C "$root" rev-parse --show-toplevel 2>/dev/null) == "$root" ]]; then
    mapfile -t sources < <(git ls-files --cached --others --exclude-standard \
        'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'art/*.cpp' 'art/*.h' 'bench/*.cpp' \
        'bench/*.h' 'tools/*.c' 'tools/*.cpp' | while read -r f; do [[ -f $f ]] && echo "$f"; done)
else
    mapfile -t sources < <(find src tests art bench tools \( -name 'build' -o -name 'build-*' \) \
        -prune -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print 2>/dev/null |
        LC_ALL=C sort)
fi

status=0
fault() {
    echo "$1" >&2
    status=1
}
# flag REGEX MESSAGE FILE...: a fault for each line of the files that matches, one grep for all.
flag() {
    local regex=$1 message=$2 file line
    shift 2
    (($#)) || return 0
    while IFS=: read -r file line _; do
        fault "$file:$line: $message"
    done < <(grep -HnE "$regex" "$@" || true)
}

# The names that tell one system from another: the compilers' own spellings (this compiler's and
# the Windows cross compiler's predefined ones among them), and the ALLEGRO_ names Allegro's
# platform headers define for the system it was built for.
system_names="_WIN32 _WIN64 WIN32 WIN64 __WIN32 __WIN64 __WIN32__ __WIN64__ _WINDOWS __WINDOWS__
    WINNT __WINNT __WINNT__ __MINGW32__ __MINGW64__ __MSVCRT__ _MSC_VER _UCRT __CYGWIN__
    __CYGWIN32__ __linux__ __linux linux __gnu_linux__ __unix__ __unix unix __APPLE__ __MACH__
    __FreeBSD__ __NetBSD__ __OpenBSD__ __DragonFly__ __sun __sun__ __ANDROID__ __HAIKU__
    __EMSCRIPTEN__ __GLIBC__ _POSIX_VERSION __ELF__"
for compiler in c++ g++ clang++ x86_64-w64-mingw32-g++; do
    command -v "$compiler" >/dev/null || continue
    system_names+=" $("$compiler" -dM -E -x c++ /dev/null | awk '{print $2}' |
        grep -iE 'linux|unix|win|mingw|msvc|apple|mach|bsd|cygwin|elf' | grep -v WINT | tr '\n' ' ')"
done
for folder in /usr/include /usr/local/include; do
    [[ -d $folder/allegro/platform ]] || continue
    system_names+=" $(grep -hoE '#\s*define\s+ALLEGRO_[A-Z0-9_]+' "$folder"/allegro/platform/*.h |
        awk '{print $NF}' | tr '\n' ' ')"
done
system_pattern=$(tr -s ' \n' '\n' <<<"$system_names" | grep . | LC_ALL=C sort -u | paste -sd'|')

# system_tests FILE...: each preprocessor line (continuations joined, comments cut) that names one
# of the system's names, or asks whether a header exists, as "FILE LINE NAME".
system_tests() {
    (($#)) || return 0
    awk -v names="^($system_pattern)\$" '
        FNR == 1 { joined = "" }
        {
            if (joined == "") start = FNR
            text = $0
            sub(/\/\/.*/, "", text)
            if (text ~ /\\$/) { joined = joined substr(text, 1, length(text) - 1) " "; next }
            joined = joined text
            if (joined ~ /^[ \t]*#[ \t]*(if|ifdef|ifndef|elif|elifdef|elifndef|define|undef)([^A-Za-z0-9_]|$)/) {
                n = split(joined, words, /[^A-Za-z0-9_]+/)
                for (i = 1; i <= n; i++)
                    if (words[i] ~ names) { print FILENAME, start, words[i]; break }
            }
            if (joined ~ /__has_include/) print FILENAME, start, "__has_include"
            joined = ""
        }' "$@"
}

# The files each rule applies to.
game_files=() outside_sys=() headers=() code=() numbered_ok=() text_ok=() message_ok=()
for f in "${sources[@]}"; do
    case $f in
        *.cpp | *.c) code+=("$f") ;;
    esac
    [[ $f == art/* ]] || numbered_ok+=("$f")
    case $f in
        src/*.cpp | src/*.h) ;;
        *) continue ;;
    esac
    rel=${f#src/}
    folder=${rel%%/*}
    [[ $rel == */* ]] || folder=main
    if ! is_layer "$folder"; then
        fault "$f: src/$folder/ is not one of the layers (src/layers.txt: ${layers[*]})"
        continue
    fi
    game_files+=("$f")
    [[ $folder == sys ]] || outside_sys+=("$f")
    [[ $f == *.h ]] && headers+=("$f")
    [[ $f == src/frame/text.cpp ]] || text_ok+=("$f")
    [[ $folder == sys || $f == src/lifecycle/fatal_error.cpp ]] || message_ok+=("$f")
done

# An include names its header, so that a reader (and every tool) sees where it points.
flag '^\s*#\s*include\s*[^"<[:space:]]' "an include names its header: no include through a macro" \
    "${game_files[@]}"
# The rest of src/ has no test of the system.
while read -r file line name; do
    fault "$file:$line: tests the system ($name): what differs between systems belongs in src/sys/"
done < <(system_tests "${outside_sys[@]}")
# Allegro's deprecated text calls are reached through frame/text alone.
flag '\b(text_mode|textprintf|textprintf_centre|textout|textout_centre)\s*\(' \
    "Allegro's text calls go through frame/text.h" "${text_ok[@]}"
# Every message of ours goes through fatal_error (lifecycle/fatal_error) or the system's report.
flag '\b(std::)?v?fprintf\s*\(\s*stderr|\b(std::)?(fputs|fputc|putc|fwrite)\s*\(.*\bstderr\b|\b(std::)?perror\s*\(|\bstd::(cerr|clog)\b|\ballegro_message\s*\(' \
    "messages go through fatal_error" "${message_ok[@]}"
# A header declares (extern) just the variables its own .cpp defines.
while IFS=: read -r f line text; do
    cpp=${f%.h}.cpp
    name=$(sed -E 's/\s*(\[[^]]*\])*\s*;.*$//; s/.*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*)$/\1/' <<<"$text")
    if [[ ! -f $cpp ]] || ! grep -vE '^\s*extern\b' "$cpp" |
        grep -E "(^|[^A-Za-z0-9_])$name\s*(\[[^]]*\])*\s*(=|\{|;)" >/dev/null; then
        fault "$f:$line: $name is declared here but not defined in $cpp"
    fi
done < <(((${#headers[@]})) && grep -HnE '^\s*extern\s+[^"(]*[A-Za-z_][A-Za-z0-9_]*\s*(\[[^]]*\])*\s*;' "${headers[@]}" || true)

# Declarations belong in the owner's header (a block of C names is no declaration).
flag '^\s*extern(\s+[^"[:space:]]|\s*$)' "extern belongs in the owner's header, not in a source file" \
    "${code[@]}"
flag '^\s*goto\b|[;{]\s*goto\s' "no goto: a loop or a function says it better" "${sources[@]}"
# The datafile's objects are named (data/objects.h); only the art tool numbers them.
flag '\b(data_rle|data_bitmap)\s*\(\s*[0-9]|\bgame_data\s*\[\s*[0-9]' \
    "a datafile object by its number: name it (data/objects.h)" "${numbered_ok[@]}"

# HACKING.md's table of the layers says what src/layers.txt says: a row per layer, each naming
# the folders it may use.
declare -A told=()
while IFS= read -r row; do
    line=${row%%:*}
    row=${row#*:}
    IFS='|' read -r _ who may _ <<<"$row"
    names=$({ grep -oE '`[a-z]+(/|\.cpp)`' <<<"$may" || true; } | tr -d '`' | sed -E 's#/$##' | LC_ALL=C sort | paste -sd' ')
    for layer in $(grep -oE '`[a-z]+(/|\.cpp)`' <<<"$who" | tr -d '`' | sed -E 's#/$##; s#\.cpp$##'); do
        told[$layer]=1
        want=$(tr ' ' '\n' <<<"${uses[$layer]:-}" | { grep . || true; } | LC_ALL=C sort | paste -sd' ')
        if ! is_layer "$layer"; then
            fault "HACKING.md:$line: $layer is not one of the layers of src/layers.txt"
        elif [[ $names != "$want" ]]; then
            fault "HACKING.md:$line: $layer may use ${want:-nothing of the game} (src/layers.txt), not ${names:-nothing}"
        fi
    done
done < <(grep -nE '^\| `[a-z]+(/|\.cpp)`' HACKING.md || true)
for layer in "${layers[@]}"; do
    [[ -n ${told[$layer]:-} ]] || fault "HACKING.md: the table of the layers has no row for $layer (src/layers.txt)"
done

# The includes as the compiler resolves them, with a build's own flags.
if ((${#builds[@]} == 0)); then
    if [[ -f $root/build/compile_commands.json ]]; then
        builds=("$root/build")
    else
        own_build=$(mktemp -d)
        trap 'rm -rf "$own_build"' EXIT
        if ! cmake -S "$root" -B "$own_build" -DCHROMAFALL_TESTS=OFF >"$own_build/log" 2>&1 ||
            ! cmake --build "$own_build" --target datafile_objects window_icon >>"$own_build/log" 2>&1; then
            cat "$own_build/log" >&2
            fault "no build tree to read the compiler's flags from, and none could be configured"
        fi
        builds=("$own_build")
    fi
fi
for build in "${builds[@]}"; do
    if ! out=$(python3 "$root/tools/tree_includes.py" "$root" "$build"); then
        [[ -n $out ]] && echo "$out" >&2
        status=1
    fi
done

# Formatted as the root .clang-format says.
if ((${#sources[@]})); then
    if ! command -v clang-format >/dev/null; then
        fault "clang-format is not installed: the format cannot be checked"
    elif ! out=$(clang-format --dry-run --Werror "${sources[@]}" 2>&1); then
        grep -E 'warning|error' <<<"$out" | sed -E 's/^([^:]+:[0-9]+):[0-9]+: (warning|error): .*/\1: not formatted as .clang-format says (clang-format -i)/' | sort -u >&2
        # The tree is kept so that the clang-format of Debian 12 and of Debian 13 agree on it.
        major=$(clang-format --version | grep -oE 'version [0-9]+' | grep -oE '[0-9]+' || true)
        if [[ $major != 14 && $major != 19 ]]; then
            echo "clang-format ${major:-of unknown version} is neither 14 (Debian 12) nor 19 (Debian 13), which this tree is formatted for: it may lay some lines out otherwise" >&2
        fi
        status=1
    fi
fi

exit $status
