# Sourced by the scripts that run the Windows build: Wine with a prefix of its own in the
# Windows build folder, a wine server kept up while the script runs (Wine's start-up cost is
# paid once), and an Xvfb among the displays :150 to :199. Needs $win_build (absolute).
# Sets wine, wineserver, display and exports WINEPREFIX and WINEDEBUG; stops both at exit.
# Call wine_env_display, then wine_env_prefix.
wine=$(dpkg -L wine64 | awk '/\/wine64$/ && !found { print; found = 1 }')
wineserver=$(dirname "$wine")/wineserver
export WINEPREFIX=$win_build/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=
wine_env_cleanup() {
  "$wineserver" -k 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}
trap wine_env_cleanup EXIT

# After wine_env_display: Wine's desktop process, which stays up with the server, belongs to
# the display it was started on. fresh: a new prefix even when one is there.
wine_env_prefix() {
  local start
  start=$(date +%s)
  [ ! -d "$WINEPREFIX" ] || "$wineserver" -k 2>/dev/null || true
  if [ "${1:-}" = fresh ]; then rm -rf "$WINEPREFIX"; fi
  mkdir -p "$WINEPREFIX"
  "$wineserver" -p
  DISPLAY=$display "$wine" wineboot -i >/dev/null 2>&1 || true
  echo "wine prefix ready in $(($(date +%s) - start)) s"
}

wine_env_display() {
  display=
  local n
  for n in $(seq 150 199); do
    if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then continue; fi
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
      display=":$n"
      return 0
    fi
    xvfb_pid=
  done
  echo "hr7413: no free X display in :150..:199" >&2
  return 1
}

# A program that execs the .exe (or the one given) under Wine, for tools that start one
# program and look for the window of its process id (exec keeps it).
wine_env_wrapper() {
  wrapper=$win_build/hr7413-sim-wine
  printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$wine" "${1:-$win_build/hr7413-sim.exe}" > "$wrapper"
  chmod +x "$wrapper"
}
