#!/usr/bin/env bash
# Builds the datafile fuzzer (tests/fuzz/) with clang's libFuzzer (the system's clang++, any
# version that has it), AddressSanitizer and UndefinedBehaviorSanitizer into build-fuzz/, and
# runs it for FUZZ_SECONDS seconds (60 unless set) from the kept corpus, tests/fuzz/corpus/. What
# it finds on its way is kept in build-fuzz/corpus/, and the next run starts from there too.
# FUZZ_BUILD names another folder in place of build-fuzz/ (a long run beside short ones).
#
# The first crash, leak, hang (an input that takes over FUZZ_TIMEOUT seconds, 25 unless set) or
# refusal without a reason ends the run: the input is saved in build-fuzz/findings/, its name
# printed, and the script fails. Run it again on that file alone with
#   build-fuzz/tests/fuzz/datafile_fuzzer FILE
# tests/fuzz/make_corpus.py writes the kept corpus again from a built ku32.dat.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$(realpath -m "${FUZZ_BUILD:-$here/build-fuzz}")"
kept="$here/tests/fuzz/corpus"
seconds=${FUZZ_SECONDS:-60}
timeout=${FUZZ_TIMEOUT:-25}
# The longest input: the built datafile with room to grow. Every kept input must fit, or the
# fuzzer would silently cut it.
max_len=$((1024 * 1024))

die() {
    printf 'fuzz.sh: %s\n' "$*" >&2
    exit 1
}

[[ $seconds =~ ^[1-9][0-9]*$ ]] || die "FUZZ_SECONDS must be a whole number of seconds, not '$seconds'"
[[ $timeout =~ ^[1-9][0-9]*$ ]] || die "FUZZ_TIMEOUT must be a whole number of seconds, not '$timeout'"
for f in "$kept"/*; do
    [[ -f $f ]] || die "no kept corpus in $kept"
    (($(stat -c %s "$f") <= max_len)) || die "$f is over the fuzzer's $max_len bytes"
done

# A clang++ of the system whose libFuzzer links: CXX when set, else clang++, else the newest
# clang++-N on PATH. Where none has it, Debian's clang and its compiler-rt are installed.
has_fuzzer() {
    local probe status=0
    probe=$(mktemp -d)
    printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
        'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' >"$probe/p.cpp"
    "$1" -fsanitize=fuzzer,address "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1 || status=1
    rm -rf "$probe"
    return $status
}
find_clang() {
    local c
    for c in ${CXX:+"$CXX"} clang++ $(compgen -c clang++- | grep -E '^clang\+\+-[0-9]+$' | sort -t- -k2 -rn -u); do
        if command -v "$c" >/dev/null && has_fuzzer "$c"; then
            command -v "$c"
            return 0
        fi
    done
    return 1
}

. "$here/tools/packages.sh"
install_packages "${build_packages[@]}"
if ! cxx=$(find_clang); then
    install_packages clang libclang-rt-dev
    cxx=$(find_clang) || die "no clang++ whose libFuzzer links (CXX, clang++ or clang++-N)"
fi

mkdir -p "$out"
# The fuzz preset of CMakePresets.json, in build-fuzz/ or the folder FUZZ_BUILD names, with the
# clang found.
(cd "$here" && cmake --preset fuzz -B "$out" -DCMAKE_CXX_COMPILER="$cxx") >"$out/configure.log" 2>&1 ||
    die "configuring $out failed: $(tail -5 "$out/configure.log")"
cmake --build "$out" -j"$(nproc)" --target datafile_fuzzer >"$out/build.log" 2>&1 ||
    die "building the fuzzer failed: $(grep -m5 -E 'error|Error' "$out/build.log")"

mkdir -p "$out/corpus" "$out/findings"
echo "== fuzzing the datafile for $seconds s (log: $out/fuzz.log)" >&2
status=0
# New inputs go to the first folder; the kept corpus is only read.
"$out/tests/fuzz/datafile_fuzzer" -max_total_time="$seconds" -timeout="$timeout" \
    -max_len="$max_len" -dict="$here/tests/fuzz/datafile.dict" -print_final_stats=1 -artifact_prefix="$out/findings/" \
    "$out/corpus" "$kept" >"$out/fuzz.log" 2>&1 || status=$?
grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|stat::(number_of_executed_units|peak_rss_mb|new_units_added)|Done )' \
    "$out/fuzz.log" >&2 || true
if ((status != 0)); then
    grep -E -A30 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|datafile_fuzzer: ' \
        "$out/fuzz.log" | head -60 >&2 || true
    finding=$(grep -o "Test unit written to [^ ]*" "$out/fuzz.log" | tail -1 | cut -d' ' -f5)
    die "a finding (exit $status): ${finding:-see $out/fuzz.log}"
fi
echo "== no finding" >&2
