#!/usr/bin/env bash
# "ktr /q ...": the window the user works in while the search runs keeps the keyboard when
# the bar window appears at the search's end. Needs a window manager that focuses windows
# (openbox); skipped (77) without one.
set -euo pipefail
ktr=$1
. "$(dirname "$0")/e2e_lib.sh"
for tool in openbox python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done

# Enough files for a search that runs while the window manager focuses its window.
root="$e2e_tmp/many"
python3 - "$root" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(300):
    os.makedirs(f"{root}/d{d:03}")
    for i in range(500):
        with open(f"{root}/d{d:03}/f{i:03}.txt", "w") as f:
            f.write("x\n" * 20 + "a needle here\n")
PY

start_display
openbox >"$e2e_tmp/openbox.log" 2>&1 &
wm_pid=$!
trap 'set +e; stop_process "$wm_pid"; e2e_cleanup; true' EXIT
sleep 0.5

start_app "$ktr" /q "$root" '*.txt' needle
search=$(wait_window '^KTR \[W 1\]')
# The search window has the keyboard while its search runs.
focused=""
for _ in $(seq 100); do
  focused=$(xdotool getwindowfocus 2>/dev/null || true)
  [ "$focused" = "$search" ] && break
  sleep 0.05
done
[ "$focused" = "$search" ] || { echo "SKIP: the search ended before its window was focused"; exit 77; }
wait_window '^KTR 1\.0\.4$' >/dev/null
sleep 0.7
focused=$(xdotool getwindowfocus 2>/dev/null || true)
[ "$focused" = "$search" ] || fail "the bar window took the keyboard: '$(xdotool getwindowname "$focused" 2>/dev/null)'"
echo "PASS"
