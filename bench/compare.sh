#!/usr/bin/env bash
# Times two hr7413-sim executables against each other, headless, over the same sessions:
# default AUTO RUN, noise, SCAN, HOLD with a measurement and a key before every pass. The two
# run alternately, round after round (the order swapped each round), so a machine that drifts
# drifts for both; each figure is the median over the rounds of the process's CPU time (user
# and system, which a busy machine disturbs less than the wall clock), start-up taken off.
#
#   bench/compare.sh OLD_SIM NEW_SIM         e.g. a build of main against this tree's build
#   PASSES=N ROUNDS=R bench/compare.sh ...   (defaults 50000 passes, 7 rounds)
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 OLD_SIM NEW_SIM" >&2; exit 2; }
exec python3 - "$1" "$2" "${PASSES:-50000}" "${ROUNDS:-7}" <<'PY'
import os, statistics, subprocess, sys

old, new, passes, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
# One key token runs one pass; a cycle that ends where it started (Y.POS, measurement, line).
cycle = "PLUS PLUS MINUS MINUS RIGHT PLUS MINUS LEFT M M "
hammer = min(passes, 20000) // 10 * 10  # one argument stays well below the kernel's limit
sessions = [
    ("default", [], passes),
    ("noise", ["--signal", "noise"], passes),
    ("SCAN", ["--keys", "LEFT LEFT LEFT MINUS"], passes),
    ("HOLD+measure", ["--keys", "RIGHT PLUS PLUS 3 P"], passes),
    ("key hammer", ["--keys", cycle * (hammer // 10)], 0),
]
startup = ("start-up", [], 0)

def cpu(sim, args, n):
    cmd = [sim, "--headless", "--clock", "0", *args, "--passes", str(n)]
    child = subprocess.Popen(cmd, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        sys.exit(f"{cmd} failed")
    return usage.ru_utime + usage.ru_stime

times = {(name, sim): [] for name, _, _ in [startup] + sessions for sim in (old, new)}
for r in range(rounds):
    order = (old, new) if r % 2 == 0 else (new, old)
    for name, args, n in [startup] + sessions:
        for sim in order:
            times[(name, sim)].append(cpu(sim, args, n))

def med(name, sim):
    return statistics.median(times[(name, sim)])

print(f"{rounds} rounds, old {old}, new {new}")
print(f"{'session':<14}{'old us/pass':>13}{'new us/pass':>13}{'new passes/s':>14}{'ratio':>8}")
s_old, s_new = med("start-up", old), med("start-up", new)
print(f"{'start-up':<14}{s_old * 1e3:>11.2f}ms{s_new * 1e3:>11.2f}ms{'':>14}{s_old / s_new:>7.2f}x")
for name, args, n in sessions:
    count = n if n else hammer
    o = (med(name, old) - s_old) / count
    w = (med(name, new) - s_new) / count
    print(f"{name:<14}{o * 1e6:>13.2f}{w * 1e6:>13.2f}{1 / w:>14,.0f}{o / w:>7.2f}x")
PY
