#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
# Usage: scripts/deps.sh PACKAGE...   (called by the other scripts)
# Says in one line what it installs and where the log goes; apt's own chatter goes to that
# log, whose tail is shown only when the installation fails.
set -euo pipefail

missing=()
for pkg in "$@"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  echo "hr7413: cannot install ${missing[*]}: not root and no sudo" >&2
  exit 1
fi
log=${TMPDIR:-/tmp}/hr7413-apt.log
echo "hr7413: installing ${missing[*]} (log: $log)" >&2
export DEBIAN_FRONTEND=noninteractive
if ! { "${SUDO[@]}" apt-get update -qq &&
  "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  echo "hr7413: installing ${missing[*]} failed; the end of $log:" >&2
  tail -n 20 "$log" >&2
  exit 1
fi
