#!/usr/bin/env bash
# Compares two builds of the processor benchmark, A (before) and B (after), on
# one pinned core: the two programs run in turn, round after round (A first,
# then B first), so that whatever else the machine does falls on both alike;
# the report gives each benchmark's median CPU time per program and B's change
# against A.
#
#   tools/bench-ab.sh OLD_BENCH NEW_BENCH [ROUNDS] [CORE] [FILTER]
#
# ROUNDS defaults to 7, CORE to the last processor, FILTER to the cases the
# engines answer for: BM_Idle, BM_Pattern and every BM_Algorithm at 48 kHz
# with 512-sample blocks. Each round runs every benchmark once per program
# (one process each, three repetitions inside it); the medians are taken over
# all rounds' repetitions. The load average before and after is printed: on a
# busy machine, compare several runs.
set -euo pipefail
old="${1:?old benchmark binary}"
new="${2:?new benchmark binary}"
rounds="${3:-7}"
core="${4:-$(( $(nproc) - 1 ))}"
filter="${5:-BM_Idle/.*/48000/512|BM_Pattern/48000/512|BM_Algorithm/.*/48000/512}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); core $core; $rounds rounds"
for ((r = 1; r <= rounds; ++r)); do
    # A first in odd rounds, B first in even ones: a load that grows or falls
    # during a round falls on both alike.
    order="A B"
    (( r % 2 == 0 )) && order="B A"
    for side in $order; do
        bin="$old"
        [[ $side == B ]] && bin="$new"
        taskset -c "$core" "$bin" --benchmark_filter="$filter" --benchmark_repetitions=3 \
            --benchmark_report_aggregates_only=false --benchmark_format=json \
            > "$out/$side-$r.json" 2> /dev/null
    done
    echo "round $r done, load $(cut -d' ' -f1 /proc/loadavg)"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$out" <<'EOF'
import glob, json, statistics, sys
folder = sys.argv[1]
times = {"A": {}, "B": {}}
order = []
for side in ("A", "B"):
    for name in sorted(glob.glob(f"{folder}/{side}-*.json")):
        with open(name) as f:
            data = json.load(f)
        for b in data["benchmarks"]:
            if b.get("run_type") != "iteration":
                continue
            key = b["run_name"]
            if key not in order:
                order.append(key)
            times[side].setdefault(key, []).append(b["cpu_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]])
print(f"{'benchmark':44} {'A ms':>9} {'B ms':>9} {'B/A':>7} {'spread A':>9} {'spread B':>9}")
for key in order:
    a, b = times["A"].get(key, []), times["B"].get(key, [])
    if not a or not b:
        continue
    ma, mb = statistics.median(a), statistics.median(b)
    # Spread: the interquartile range relative to the median.
    def spread(v, m):
        if len(v) < 4:
            return 0.0
        q = statistics.quantiles(v, n=4)
        return (q[2] - q[0]) / m
    print(f"{key:44} {ma:9.3f} {mb:9.3f} {mb / ma:7.3f} {spread(a, ma):9.1%} {spread(b, mb):9.1%}")
EOF
