#!/usr/bin/env bash
# Quit through the bar window's menu with real key presses: Return takes the default answer
# No and the program goes on; Y answers Yes and the program ends at once, with a search
# window still open.
set -euo pipefail
ktr=$1
. "$(dirname "$0")/e2e_lib.sh"

start_display
start_app "$ktr" /nowhere '*.txt' word

wait_window '^KTR \[W 1\]$' >/dev/null
bar=$(wait_window '^KTR 1\.0\.4$')

ask_quit() {
  xdotool windowfocus --sync "$bar"
  xdotool key --clearmodifiers alt+q
  wait_window '^KTR$' 10
}

box=$(ask_quit)
screenshot
xdotool windowfocus --sync "$box"
xdotool key Return
wait_no_window '^KTR$'
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || fail "No ended the program"
wait_window '^KTR 1\.0\.4$' 5 >/dev/null

box=$(ask_quit)
xdotool windowfocus --sync "$box"
xdotool key y
wait_app_end 10
[ "$app_status" = 0 ] || fail "exit status $app_status"
echo "PASS"
