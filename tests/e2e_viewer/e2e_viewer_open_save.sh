#!/usr/bin/env bash
# "ktr /q ROOT *.txt needle b" lists one row per line of a CR LF file; a real double-click on
# a row opens the viewer with that row's occurrence selected; typing replaces the selection;
# File > Save (by its access keys) and Yes write the file back. The file then differs from
# the original only in that one occurrence: same encoding, same CR LF line ends.
set -euo pipefail
ktr=$1
. "$(dirname "$0")/../e2e/e2e_lib.sh"

root="$e2e_tmp/viewer root"
mkdir -p "$root"
file="$root/hits.txt"
original="$e2e_tmp/original.txt"
# Characters outside the BMP before each hit: each is two characters of the text.
for i in $(seq -w 1 60); do
  printf 'line %s: \xf0\x9f\x98\x80 \xc3\xa9 before needle after\r\n' "$i"
done >"$original"
cp "$original" "$file"

start_display
start_app "$ktr" /q "$root" '*.txt' needle b

search=$(wait_window '^KTR \[W 1\]')
caption=""
for _ in $(seq 300); do
  caption=$(xdotool getwindowname "$search")
  [[ $caption == *"[60]" ]] && break
  sleep 0.1
done
[[ $caption == *"[60]" ]] || fail "search window caption: '$caption'"

# The result list fills the search window below its three input rows: a point three
# quarters down is on one of the rows, whichever it is.
eval "$(xdotool getwindowgeometry --shell "$search")"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT * 3 / 4))
xdotool click --repeat 2 --delay 60 1

viewer=$(wait_window 'hits\.txt$' 10)
[ "$(xdotool getwindowname "$viewer")" = "$file" ] || fail "viewer caption: '$(xdotool getwindowname "$viewer")'"
xdotool windowfocus --sync "$viewer"
sleep 0.3
screenshot
# The selection is the occurrence: typing replaces exactly the keyword.
xdotool type --delay 20 CHANGED

xdotool key --delay 100 alt+f s
question=$(wait_window '^KTR$' 10)
xdotool windowfocus --sync "$question"
xdotool key y

saved=""
for _ in $(seq 100); do
  if ! cmp -s "$file" "$original"; then saved=1; break; fi
  sleep 0.1
done
[ -n "$saved" ] || fail "the file was not saved"

# Exactly one line changed, and only the keyword in it.
for i in $(seq 1 60); do
  if sed "${i}s/needle/CHANGED/" "$original" | cmp -s - "$file"; then
    echo "PASS: line $i saved with its occurrence replaced, every other byte kept"
    exit 0
  fi
done
diff <(od -c "$original") <(od -c "$file") | head -20
fail "the saved file differs from the original elsewhere than in one occurrence"
