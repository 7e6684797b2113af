#!/usr/bin/env bash
# Compares two builds of the processor benchmark, A (before) and B (after), on
# one pinned core. Each case runs in A and in B right after one another (A
# first in odd rounds, B first in even ones), round after round, so that
# whatever else the machine does at the time falls on both alike; each such
# pair gives one ratio B/A. The report gives, per case, the median CPU time of
# each build, the median of the pairs' ratios and how far the ratios spread
# (their interquartile range): a change smaller than that spread is not seen.
#
#   tools/bench-ab.sh OLD_BENCH NEW_BENCH [ROUNDS] [CORE] [FILTER]
#
# ROUNDS defaults to 9, CORE to the last processor, FILTER to the cases the
# engines answer for: BM_Idle, BM_Pattern and every BM_Algorithm at 48 kHz
# with 512-sample blocks. The load average is printed as it goes: on a busy
# machine, prefer more rounds.
set -euo pipefail
old="${1:?old benchmark binary}"
new="${2:?new benchmark binary}"
rounds="${3:-9}"
core="${4:-$(( $(nproc) - 1 ))}"
filter="${5:-BM_Idle/.*/48000/512|BM_Pattern/48000/512|BM_Algorithm/.*/48000/512}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

mapfile -t cases < <("$old" --benchmark_list_tests --benchmark_filter="$filter")
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); core $core; $rounds rounds of ${#cases[@]} cases"
for ((r = 1; r <= rounds; ++r)); do
    order="A B"
    (( r % 2 == 0 )) && order="B A"
    for c in "${cases[@]}"; do
        for side in $order; do
            bin="$old"
            [[ $side == B ]] && bin="$new"
            taskset -c "$core" "$bin" --benchmark_filter="^${c}\$" --benchmark_format=json \
                > "$out/$side-$r-${c//\//_}.json" 2> /dev/null
        done
    done
    echo "round $r done, load $(cut -d' ' -f1 /proc/loadavg)"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$out" "$rounds" "${cases[@]}" <<'EOF'
import json, statistics, sys
folder, rounds, cases = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}

def cpu_ms(side, r, case):
    with open(f"{folder}/{side}-{r}-{case.replace('/', '_')}.json") as f:
        b = [x for x in json.load(f)["benchmarks"] if x.get("run_type") == "iteration"][0]
    return b["cpu_time"] * unit[b["time_unit"]]

print(f"{'case':32} {'A ms':>9} {'B ms':>9} {'B/A':>7} {'ratio IQR':>10}")
for case in cases:
    a = [cpu_ms("A", r, case) for r in range(1, rounds + 1)]
    b = [cpu_ms("B", r, case) for r in range(1, rounds + 1)]
    ratios = [y / x for x, y in zip(a, b)]
    q = statistics.quantiles(ratios, n=4) if len(ratios) >= 4 else [min(ratios), 0, max(ratios)]
    print(f"{case:32} {statistics.median(a):9.3f} {statistics.median(b):9.3f} {statistics.median(ratios):7.3f} "
          f"{q[0]:.3f}-{q[2]:.3f}")
EOF
