#!/usr/bin/env bash
# The fuzz targets of a Clang sanitizer build (tools/run-sanitizers.sh makes one): the
# state and preset readers and the preset names of each edition (fuzz_state_x2,
# fuzz_preset_x2, fuzz_name_x2, fuzz_state_single, fuzz_preset_single,
# fuzz_name_single), and the reader of the VST3 wrapper's private data
# (fuzz_trailer), and sequences of host calls on both built bundles, loaded through the
# project's own VST3 host (fuzz_hostcalls).
#
#   tools/fuzz.sh replay BUILD_DIR        writes each edition's seed corpus (states and presets
#                                         the plug-in writes itself, and the crafted inputs that
#                                         crashed or froze it before) and runs every seed once
#                                         through each of the edition's targets
#   tools/fuzz.sh run SECONDS BUILD_DIR   replays, then fuzzes each target for SECONDS (the
#                                         targets run side by side); new inputs are kept in
#                                         BUILD_DIR/fuzz/corpus, crashing ones in BUILD_DIR/fuzz/artifacts
#
# Exits non-zero when a target crashes, a sanitizer reports, a check fails or an
# input takes longer than 10 seconds.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode="${1:-}"
case "$mode" in
    replay) [ $# -eq 2 ] || { echo "usage: $0 replay BUILD_DIR" >&2; exit 2; }; build="$2" ;;
    run) [ $# -eq 3 ] || { echo "usage: $0 run SECONDS BUILD_DIR" >&2; exit 2; }; seconds="$2"; build="$3" ;;
    *) echo "usage: $0 replay BUILD_DIR | $0 run SECONDS BUILD_DIR" >&2; exit 2 ;;
esac
build="$(cd "$build" && pwd)"
editions="x2 single"
targets="state_x2 preset_x2 name_x2 state_single preset_single name_single trailer hostcalls"
seeds="$build/fuzz/seeds"

for target in $targets; do
    if [ ! -x "$build/tests/fuzz/fuzz_$target" ]; then
        echo "no fuzz target $build/tests/fuzz/fuzz_$target: configure with tools/run-sanitizers.sh" >&2
        exit 2
    fi
done

if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]; then
    export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

for edition in $editions; do
    "$build/tests/fuzz/korvalda_fuzz_seeds_$edition" "$seeds/$edition"
done

# The seeds of a target: seeds/<edition>/<kind> for target <kind>_<edition>; the
# edition-independent trailer and hostcalls targets take the two-module edition's.
seedsOf() {
    case "$1" in
        *_*) echo "$seeds/${1#*_}/${1%_*}" ;;
        *) echo "$seeds/x2/$1" ;;
    esac
}

mkdir -p "$build/fuzz"
for target in $targets; do
    log="$build/fuzz/replay-$target.log"
    if "$build/tests/fuzz/fuzz_$target" -timeout=60 "$(seedsOf "$target")"/* > "$log" 2>&1; then
        echo "== fuzz_$target: every one of $(ls "$(seedsOf "$target")" | wc -l) seeds passes"
    else
        echo "== fuzz_$target FAILED on a seed; its log ($log) ends:" >&2
        tail -n 60 "$log" >&2
        exit 1
    fi
done

[ "$mode" = run ] || exit 0

pids=()
for target in $targets; do
    corpus="$build/fuzz/corpus/$target"
    artifacts="$build/fuzz/artifacts/$target"
    mkdir -p "$corpus" "$artifacts"
    # XML words help the state and preset targets; names and private data are not XML.
    dict=()
    case "$target" in state_*|preset_*) dict=(-dict="$root/tests/fuzz/xml.dict") ;; esac
    "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
        "${dict[@]}" -artifact_prefix="$artifacts/" -print_final_stats=1 \
        "$corpus" "$(seedsOf "$target")" > "$build/fuzz/$target.log" 2>&1 &
    pids+=("$!")
done

status=0
set -- $targets
for pid in "${pids[@]}"; do
    if wait "$pid"; then
        echo "== fuzz_$1: no failure in $seconds s ($(grep -ao 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz/$1.log" | grep -o '[0-9]*$') inputs)"
    else
        echo "== fuzz_$1 FAILED; its log ($build/fuzz/$1.log) ends:" >&2
        tail -n 60 "$build/fuzz/$1.log" >&2
        status=1
    fi
    shift
done
exit $status
