#!/usr/bin/env bash
# Counts the instructions two builds of the processor benchmark, A (before)
# and B (after), execute in the measured part of each case (callgrind,
# counting inside the benchmark's measure() only, one iteration: one second
# of audio). Unlike timings, the counts do not depend on what else the
# machine runs, so they compare builds on a busy machine; they do not see
# cache misses or how well instructions overlap, so confirm with
# tools/bench-ab.sh on a quiet machine.
#
#   tools/bench-instructions.sh OLD_BENCH NEW_BENCH [FILTER...]
#
# Without filters: BM_Idle, BM_Pattern, every BM_Algorithm and BM_Finished at
# 48 kHz with 512-sample blocks. Runs four cases at a time (KORVALDA_JOBS).
# KORVALDA_IR_CACHE names a folder that keeps A's counts from one run to the
# next (A is usually the same build every time).
set -euo pipefail
old="${1:?old benchmark binary}"
new="${2:?new benchmark binary}"
shift 2
cases=("$@")
if [[ ${#cases[@]} -eq 0 ]]; then
    cases=(BM_Idle/0/48000/512 BM_Idle/1/48000/512 BM_Pattern/48000/512 BM_Pattern/48000/64)
    for a in $(seq 0 15); do cases+=("BM_Algorithm/$a/48000/512"); done
    for a in $(seq 0 15); do cases+=("BM_Finished/$a/48000/512"); done
fi
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

count() # side binary case
{
    local file="$out/$1-${3//\//_}"
    local cached="${KORVALDA_IR_CACHE:-}/A-${3//\//_}.ir"
    if [[ $1 == A && -n ${KORVALDA_IR_CACHE:-} && -s $cached ]]; then
        cp "$cached" "$file.ir"
        return
    fi
    valgrind --tool=callgrind --toggle-collect='*measure*' --callgrind-out-file="$file.cg" \
        "$2" --benchmark_filter="^$3\$" --benchmark_min_time=0.000001 > /dev/null 2> "$file.log"
    grep -o 'Collected : [0-9]*' "$file.log" | grep -o '[0-9]*' > "$file.ir"
    if [[ $1 == A && -n ${KORVALDA_IR_CACHE:-} ]]; then
        mkdir -p "$KORVALDA_IR_CACHE"
        cp "$file.ir" "$cached"
    fi
}
export -f count
export out
for c in "${cases[@]}"; do
    echo "A $old $c"
    echo "B $new $c"
done | xargs -P "${KORVALDA_JOBS:-4}" -L 1 bash -c 'count "$0" "$1" "$2"'

printf '%-28s %14s %14s %8s\n' case A B B/A
for c in "${cases[@]}"; do
    a=$(cat "$out/A-${c//\//_}.ir")
    b=$(cat "$out/B-${c//\//_}.ir")
    printf '%-28s %14s %14s %8s\n' "$c" "$a" "$b" "$(python3 -c "print(f'{$b / $a:.4f}')")"
done
