#!/usr/bin/env bash
# The window's own figures on a private Xvfb (installing what is missing), with the tool of
# scripts/desktop-figures: passes a second with Tab held in the window against the same
# executable headless (--headless --clock 0 --passes N), alternately round after round, and
# the ratio; CPU idle in RUN at the default pace; peak RSS at --scale 1 and --scale 6. The
# window's passes are counted from the session file that F12 writes next to its picture under
# --record, whose header gives the passes after the start-up.
#
#   bench/window.sh [SIM]        builds build-bench (Release); SIM defaults to its hr7413-sim
#   ROUNDS=R TAB_SECONDS=S PASSES=N IDLE_SECONDS=S BUILD_DIR=DIR bench/window.sh
#                                (defaults 16 rounds, Tab held 1 s, 150000 passes, 10 s idle)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/build.sh"
"$root/scripts/deps.sh" "${HR7413_TEST_PACKAGES[@]}"
build=${BUILD_DIR:-$root/build-bench}
hr7413_build "$build" Release hr7413-sim desktop_figures -- -DHR7413_TESTS=ON
sim=${1:-$build/hr7413-sim}
uptime
exec "$build/tools/desktop/desktop_figures" "$sim" "${IDLE_SECONDS:-10}" fastforward idle scale
