#!/usr/bin/env bash
# "ktr /q ROOT WILDCARD KEYWORD": the first window's search runs at start, its caption shows
# the number of rows, and the bar window appears after it. The root holds a space and the
# keyword's letter case differs in one file ("t": letter case does not count).
set -euo pipefail
ktr=$1
. "$(dirname "$0")/e2e_lib.sh"

root="$e2e_tmp/search root"
mkdir -p "$root/sub dir"
printf 'one needle\r\ntwo NEEDLE needle\r\n' >"$root/a.txt"
printf 'needle\n' >"$root/sub dir/b.txt"
printf 'needle needle\n' >"$root/c.dat"

start_display
start_app "$ktr" /q "$root" '*.txt' needle t

search=$(wait_window '^KTR \[W 1\]')
caption=""
for _ in $(seq 300); do
  caption=$(xdotool getwindowname "$search")
  [[ $caption == *"[4]" ]] && break
  sleep 0.1
done
[[ $caption == "KTR [W 1] "?" [4]" ]] || fail "search window caption: '$caption'"
bar=$(wait_window '^KTR 1\.0\.4$')
[ -n "$bar" ] || fail "no bar window"
screenshot
echo "PASS: caption '$caption'"
