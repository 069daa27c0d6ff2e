#!/usr/bin/env bash
# Times the start of two hr7413-sim executables against each other: `--headless --passes 0`,
# the runner's whole start-up and exit with no pass run. Wall time comes from hyperfine
# without a shell (-N), the two taken alternately, round after round with the order swapped
# each round, so a machine that drifts drifts for both; the figures are over every run of
# every round. Peak RSS is /usr/bin/time's maximum resident set, the median of alternate runs.
#
#   bench/startup.sh OLD_SIM NEW_SIM            e.g. a build of main against this tree's build
#   ROUNDS=R RUNS=N bench/startup.sh ...        (defaults 5 rounds of 200 runs each)
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 OLD_SIM NEW_SIM" >&2; exit 2; }
for sim in "$@"; do
  [ -x "$sim" ] || { echo "$0: $sim is not an executable" >&2; exit 2; }
done
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" hyperfine time
exec python3 - "$1" "$2" "${ROUNDS:-5}" "${RUNS:-200}" <<'PY'
import json, os, shlex, statistics, subprocess, sys, tempfile

old, new, rounds, runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
args = ["--headless", "--passes", "0"]

def command(sim):
    return " ".join(shlex.quote(word) for word in [sim, *args])

wall = {old: [], new: []}
with tempfile.TemporaryDirectory() as tmp:
    out = os.path.join(tmp, "round.json")
    for r in range(rounds):
        order = (old, new) if r % 2 == 0 else (new, old)
        # Its notes on outliers are for a quiet machine; only a failure's words are shown.
        done = subprocess.run(["hyperfine", "-N", "--style", "none", "--warmup", "20", "--runs",
                               str(runs), "--export-json", out, *map(command, order)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            sys.exit(done.stderr.strip())
        with open(out) as f:
            for sim, result in zip(order, json.load(f)["results"]):
                wall[sim] += result["times"]

def peak_kib(sim):
    done = subprocess.run(["/usr/bin/time", "-f", "%M", sim, *args], check=True,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(done.stderr.strip().splitlines()[-1])

rss = {old: [], new: []}
for r in range(15):
    for sim in ((old, new) if r % 2 == 0 else (new, old)):
        rss[sim].append(peak_kib(sim))

print(f"`{' '.join(args)}`, {rounds} rounds of {runs} runs each, load {os.getloadavg()[0]:.2f}")
print(f"{'':<5}{'median ms':>10}{'mean ms':>9}{'sd ms':>7}{'min ms':>8}{'peak RSS KiB':>14}  executable")
for name, sim in (("old", old), ("new", new)):
    t = [x * 1e3 for x in wall[sim]]
    print(f"{name:<5}{statistics.median(t):>10.2f}{statistics.mean(t):>9.2f}"
          f"{statistics.stdev(t):>7.2f}{min(t):>8.2f}{statistics.median(rss[sim]):>14.0f}  {sim}")
print(f"ratio old/new: wall (median) {statistics.median(wall[old]) / statistics.median(wall[new]):.2f}x, "
      f"peak RSS {statistics.median(rss[old]) / statistics.median(rss[new]):.2f}x")
PY
