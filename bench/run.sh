#!/usr/bin/env bash
# Builds Release, runs the benchmarks with the real host and with the null host (the floor),
# prints the per-pass figures of both side by side, then times headless main-loop passes end
# to end and reports passes per second and peak RSS. bench/compare.sh sets two builds
# against each other.
#
#   bench/run.sh                 build in build-bench, 200000 passes
#   BUILD_DIR=/path PASSES=N BENCH_ARGS="--benchmark_filter=Pass" bench/run.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
passes=${PASSES:-200000}
bench_args=${BENCH_ARGS:---benchmark_repetitions=5 --benchmark_report_aggregates_only=true}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target hr7413-sim hr7413_bench hr7413_bench_floor \
  hr7413_bench_record

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

echo
echo "== benchmarks, real host (bitmap store under screen_lock)"
# shellcheck disable=SC2086
"$build/bench/hr7413_bench" $bench_args --benchmark_out="$tmp/real.json"
echo
echo "== benchmarks, null host (no store, no lock): the floor"
# shellcheck disable=SC2086
"$build/bench/hr7413_bench_floor" $bench_args --benchmark_out="$tmp/null.json"

echo
echo "== per pass, real host and null host side by side (mean)"
python3 - "$tmp/real.json" "$tmp/null.json" <<'PY'
import json, sys
def means(path):
    out = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name", "mean") == "mean" and b["name"].startswith("BM_Pass"):
            out[b["name"].split("/")[0].removesuffix("_mean")] = b
    return out
real, null = means(sys.argv[1]), means(sys.argv[2])
print(f"{'session':<16}{'real host us':>14}{'null host us':>14}{'pixel path':>12}"
      f"{'changed px':>12}")
for name, b in real.items():
    t = b["real_time"]
    changed = f"{b['changed_px']:.0f}" if "changed_px" in b else "-"
    if name in null:
        n = null[name]["real_time"]
        print(f"{name.removeprefix('BM_Pass'):<16}{t:>14.2f}{n:>14.2f}{(t - n) / t:>11.0%}"
              f"{changed:>12}")
    else:  # a real-host benchmark only (the probe)
        print(f"{name.removeprefix('BM_Pass'):<16}{t:>14.2f}{'-':>14}{'-':>12}{changed:>12}")
PY

echo
echo "== a pass with and without the session recorder"
# shellcheck disable=SC2086
"$build/bench/hr7413_bench_record" $bench_args

sim="$build/hr7413-sim"
run=("$sim" --headless --clock 0 --passes "$passes")

echo
echo "== headless, $passes passes after start-up: ${run[*]}"
/usr/bin/time -v "${run[@]}" >/dev/null 2>"$tmp/time.txt"
rss_kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$tmp/time.txt")
echo "peak RSS: $rss_kb kB"

if ! command -v hyperfine >/dev/null 2>&1 && [ "$(id -u)" = 0 ]; then
    apt-get install -y hyperfine >/dev/null 2>&1 || true
fi

if command -v hyperfine >/dev/null 2>&1; then
    hyperfine --warmup 1 --runs "${RUNS:-10}" --export-json "$tmp/hf.json" \
        "${run[*]} >/dev/null"
    mean=$(python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]; print(r["mean"], r["stddev"])' "$tmp/hf.json")
    read -r seconds stddev <<<"$mean"
else
    echo "hyperfine not found: one timed run"
    start=$(date +%s.%N)
    "${run[@]}" >/dev/null
    end=$(date +%s.%N)
    seconds=$(python3 -c "print($end - $start)")
    stddev=0
fi
python3 - "$passes" "$seconds" "$stddev" <<'PY'
import sys
passes, s, sd = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
print(f"headless: {passes / s:,.0f} passes/s, {s / passes * 1e6:.2f} us a pass "
      f"(wall {s:.3f} s +- {sd:.3f}, start-up included)")
PY

# The probe's cost end to end: the same passes without and with --probe sine, side by side.
probe_passes=${PROBE_PASSES:-20000}
plain=("$sim" --headless --clock 0 --passes "$probe_passes")
if command -v hyperfine >/dev/null 2>&1; then
    echo
    echo "== headless, $probe_passes passes, without and with --probe sine"
    hyperfine --warmup 1 --runs "${RUNS:-10}" "${plain[*]} >/dev/null" \
        "${plain[*]} --probe sine >/dev/null"
fi
