#!/usr/bin/env bash
# Times hr7413-sim check: over the project's own golden folder, and over a generated folder of
# N cases (default 5000; key scripts of 1 to 40 keys and idle counts drawn from a fixed seed,
# some with a --signal, --battery or --passes options line). The generated pictures are
# recorded first with --record-new (not timed); the timed runs then check every case, all
# passing, with hyperfine.
#
#   bench/check.sh SIM                 e.g. build/hr7413-sim
#   N=500 JOBS=4 RUNS=3 bench/check.sh SIM
set -euo pipefail
[ $# -eq 1 ] && [ -x "$1" ] || { echo "usage: $0 SIM" >&2; exit 2; }
sim=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" hyperfine
n=${N:-5000}
runs=${RUNS:-5}
jobs=${JOBS:-$(nproc)}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

python3 - "$folder" "$n" <<'PY'
import os, random, sys
folder, n = sys.argv[1], int(sys.argv[2])
rng = random.Random(7413)
keys = ["P", "M", "PLUS", "MINUS", "LEFT", "RIGHT"]
signals = ["square:period=200,min=500,max=3500", "sine:period=150", "triangle:period=90"]
for i in range(n):
    sub = os.path.join(folder, "group-%02d" % (i % 50))
    os.makedirs(sub, exist_ok=True)
    options = ["--clock", str(1700000000 + rng.randrange(60))]
    if rng.random() < 0.3:
        options.append("--signal=" + rng.choice(signals))
    if rng.random() < 0.2:
        options.append("--battery=%d" % rng.randrange(5))
    if rng.random() < 0.3:
        options.append("--passes=%d" % rng.randrange(1, 60))
    script = []
    for _ in range(rng.randrange(1, 41)):
        script.append(rng.choice(keys) if rng.random() < 0.7 else str(rng.randrange(1, 12)))
    with open(os.path.join(sub, "case-%04d.keys" % i), "w") as f:
        f.write("# options: " + " ".join(options) + "\n" + " ".join(script) + "\n")
PY
"$sim" check "$folder" --record-new -j "$jobs" | tail -1

echo "check with -j $jobs on $(nproc) cores:"
hyperfine -N --warmup 1 --runs "$runs" \
  -n "golden folder ($(ls "$root"/tests/golden/*.keys | wc -l) cases)" \
  "$sim check $root/tests/golden -j $jobs" \
  -n "generated folder ($n cases)" "$sim check $folder -j $jobs" \
  -n "generated folder ($n cases), JUnit and report" \
  "$sim check $folder -j $jobs --junit $folder/results.xml --report $folder/report"
