#!/usr/bin/env bash
# Sets two hr7413-sim executables against each other with every kind of probe, headless.
# First the frames, where a third executable draws as the new one must (a build of the same
# drawing; an older build may draw a probe otherwise): each kind but noise, over key scripts
# that change the mode, T/div, V/div and Y.POS, must give the same LCD dump and state
# document from it and the new one. Without it the frames are not compared. Then the speed: the
# two run alternately, round after round (the order swapped each round), so a machine that
# drifts drifts for both; each figure is the median over the rounds of the process's CPU time
# (user and system), the same probe's start-up (--passes 0: reading its file included) taken
# off. The recordings are tests/host/fixtures/square-1khz.csv and a WAV written here, 440 Hz
# at 48 kHz for one second, 16-bit, in each loop (an old build that refuses the loop= key
# plays its own loop for those; one that takes it gets it).
#
#   bench/probe.sh OLD_SIM NEW_SIM [FRAMES_SIM]   e.g. main's build against this tree's build
#   PASSES=N ROUNDS=R bench/probe.sh ...          (defaults 20000 passes, 5 rounds)
set -euo pipefail
[ $# -eq 2 ] || [ $# -eq 3 ] || { echo "usage: $0 OLD_SIM NEW_SIM [FRAMES_SIM]" >&2; exit 2; }
for sim in "$@"; do
  [ -x "$sim" ] || { echo "$0: $sim is not an executable" >&2; exit 2; }
done
root=$(cd "$(dirname "$0")/.." && pwd)
exec python3 - "$1" "$2" "${3:-}" "${PASSES:-20000}" "${ROUNDS:-5}" "$root" <<'PY'
import math, os, statistics, struct, subprocess, sys, tempfile, wave

old, new, frames_sim = sys.argv[1], sys.argv[2], sys.argv[3]
passes, rounds, root = int(sys.argv[4]), int(sys.argv[5]), sys.argv[6]
tmp = tempfile.mkdtemp()
csv = os.path.join(root, "tests/host/fixtures/square-1khz.csv")
wav = os.path.join(tmp, "tone-440hz.wav")
with wave.open(wav, "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(48000)
    w.writeframes(b"".join(struct.pack("<h", round(26000 * math.sin(2 * math.pi * 440 * i / 48000)))
                           for i in range(48000)))

kinds = [
    ("sine", "sine"), ("square", "square"), ("triangle", "triangle"), ("sawtooth", "sawtooth"),
    ("pulse", "pulse"), ("dc", "dc"), ("noise", "noise"), ("sine+noise", "sine:noise=50m"),
    ("csv", "csv:" + csv), ("csv whole", "csv:" + csv + ",loop=whole"),
    ("csv off", "csv:" + csv + ",loop=off"), ("wav", "wav:" + wav),
    ("wav whole", "wav:" + wav + ",loop=whole"), ("wav off", "wav:" + wav + ",loop=off"),
]

def takes_loop_key(sim):
    probe = "csv:" + csv + ",loop=off"
    return subprocess.run([sim, "--headless", "--probe", probe, "--passes", "0"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

old_takes_loop = takes_loop_key(old)

def for_old(probe):
    return probe if old_takes_loop else probe.split(",loop=")[0]
# Frames: no noise, so the two must agree pixel for pixel. Off-grid frequencies too, whose
# phase does not come round within a capture.
frame_probes = [probe for name, probe in kinds if "noise" not in name] + [
    "sine:freq=1234.5,vpp=3,offset=0.2", "square:freq=777,duty=30", "triangle:freq=987,vpp=4",
    "sawtooth:freq=50k", "pulse:freq=3.3k", "csv:" + csv + ",offset=0.3",
]
scripts = [
    "12",                                                        # AUTO at power-on
    "RIGHT P 12",                                                # HOLD
    "LEFT MINUS 10 RIGHT RIGHT P 12",                            # a faster T/div
    "LEFT PLUS PLUS PLUS 10 200",                                # slower T/div
    "LEFT MINUS MINUS MINUS MINUS MINUS MINUS 10 200",           # much faster T/div
    "LEFT LEFT MINUS MINUS MINUS MINUS 10 RIGHT RIGHT RIGHT PLUS PLUS PLUS P 12",  # 20mV/Div
    "LEFT LEFT PLUS PLUS PLUS PLUS 10 200",                      # coarse V/div
    "LEFT LEFT LEFT PLUS PLUS PLUS 10 RIGHT RIGHT RIGHT 20",     # NONE, free running
    "LEFT LEFT LEFT PLUS 10 200",                                # the next mode
    "PLUS PLUS PLUS PLUS PLUS PLUS 100",                         # Y.POS up
    "MINUS MINUS MINUS MINUS 100",                               # Y.POS down
]

def run(sim, args, out=None):
    cmd = [sim, "--headless", "--clock", "1700000000", *args]
    done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit(f"{cmd} failed: {done.stderr.decode().strip()}")

def frame(sim, probe, keys):
    dump, state = os.path.join(tmp, "lcd.bin"), os.path.join(tmp, "state.json")
    run(sim, ["--probe", probe, "--keys", keys, "--lcd-dump", dump, "--state-json", state])
    with open(dump, "rb") as a, open(state, "rb") as b:
        return a.read(), b.read()

sessions = len(frame_probes) * len(scripts)
if frames_sim:
    differ = [(p, k) for p in frame_probes for k in scripts
              if frame(frames_sim, p, k) != frame(new, p, k)]
    if differ:
        for p, k in differ:
            print(f"frames differ: --probe {p} --keys '{k}'")
        sys.exit(f"{len(differ)} of {sessions} sessions differ")
    print(f"frames: {sessions} sessions ({len(frame_probes)} probes x {len(scripts)} key scripts), "
          f"LCD dump and state document identical to {frames_sim}")
else:
    print("frames: not compared (no FRAMES_SIM given)")

def cpu(sim, args, n):
    cmd = [sim, "--headless", "--clock", "0", *args, "--passes", str(n)]
    child = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        sys.exit(f"{cmd} failed")
    return usage.ru_utime + usage.ru_stime

sessions = [("no probe", [])] + [(name, ["--probe", probe]) for name, probe in kinds]
times = {}
for r in range(rounds):
    order = (old, new) if r % 2 == 0 else (new, old)
    for name, args in sessions:
        for sim in order:
            given = [for_old(a) for a in args] if sim == old else args
            times.setdefault((name, sim, 0), []).append(cpu(sim, given, 0))
            times.setdefault((name, sim, passes), []).append(cpu(sim, given, passes))

def rate(name, sim):
    spent = statistics.median(times[(name, sim, passes)]) - statistics.median(times[(name, sim, 0)])
    return passes / spent

print(f"{rounds} rounds of {passes:,} passes, load {os.getloadavg()[0]:.1f}; old {old}, new {new}")
print(f"{'probe':<12}{'old passes/s':>14}{'new passes/s':>14}{'ratio':>8}")
for name, _ in sessions:
    o, w = rate(name, old), rate(name, new)
    print(f"{name:<12}{o:>14,.0f}{w:>14,.0f}{w / o:>7.1f}x")
PY
