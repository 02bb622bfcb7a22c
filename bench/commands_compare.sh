#!/usr/bin/env bash
# Copy, move and erase beside the host's tools, in one run on one machine: the repetitions of
# each group are interleaved, and each line gives the median, the spread (min-max) and the ratio
# of the median to the first peer's.
# Usage: bench/commands_compare.sh path/to/tq_bench [large|crowd|all] [repetitions]
set -euo pipefail
bench=$(realpath "$1")
which=${2:-all}
reps=${3:-7}
out=$(mktemp)
trap 'rm -f "$out"' EXIT

case $which in
  large) filter='CopyLarge' ;;
  crowd) filter='Crowd80' ;;
  all) filter='CopyLarge|Crowd80' ;;
  *) echo "large, crowd or all" >&2; exit 2 ;;
esac

"$bench" --benchmark_filter="$filter" --benchmark_repetitions="$reps" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=false \
  --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json >/dev/null

python3 - "$out" <<'EOF'
import json, statistics, sys
runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    runs.setdefault(b["run_name"].split("/")[0], []).append(b["real_time"] * {"ms": 1, "us": 1e-3, "ns": 1e-6}[b["time_unit"]])
groups = {}
for name, times in runs.items():
    group = name.rsplit("_", 1)[0]
    groups.setdefault(group, []).append((name, times))
for group, members in groups.items():
    print(group)
    # The peers to compare against: the read/write loop for the large copy, else the tool.
    base = next((statistics.median(t) for n, t in members if n.endswith("ReadWriteLoop")), None)
    if base is None:
        base = next(statistics.median(t) for n, t in members if not n.endswith("_TQ"))
    for name, times in members:
        med = statistics.median(times)
        print(f"  {name:32s} median {med:9.1f} ms  spread {min(times):9.1f}-{max(times):9.1f} ms"
              f"  n={len(times)}  x{med / base:6.2f}")
EOF
