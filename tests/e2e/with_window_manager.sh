#!/usr/bin/env bash
# Runs a command on the current X display with a window manager (openbox)
# managing its windows, as on a desktop, then stops the window manager.
set -euo pipefail
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT
# Wait until the window manager has taken over the screen.
managed() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
for _ in $(seq 100); do
  managed && break
  sleep 0.1
done
if ! managed; then
  echo "the window manager did not start" >&2
  exit 1
fi
"$@"
