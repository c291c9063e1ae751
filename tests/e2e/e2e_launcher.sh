#!/usr/bin/env bash
# The launcher (the .desktop file's Exec line), started as a desktop starts it for folders
# dropped on it: each folder starts one KTR whose search window has that folder, spaces and all,
# as its root, and nothing else in its boxes. A search typed into that window then finds the
# folder's lines, which proves the root arrived whole.
#
#   e2e_launcher.sh KTR DESKTOP_FILE
set -euo pipefail
ktr=$1
desktop=$2
. "$(dirname "$0")/e2e_lib.sh"

exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ -n "$exec_line" ] || fail "$desktop has no Exec line"

# The commands a desktop runs for the dropped files (the freedesktop.org field codes of an Exec
# line: %f and %u once per file, %F and %U once with every file; the Exec line holds no
# quoting). One command per line, its arguments separated by tabs.
expand() {
  local token file per_file=0
  read -r -a tokens <<<"$exec_line"
  for token in "${tokens[@]}"; do
    case $token in %f|%u) per_file=1 ;; esac
  done
  if [ "$per_file" = 1 ]; then
    for file in "$@"; do expand_one "$file"; done
  else
    expand_one "$@"
  fi
}
expand_one() {
  local token out=()
  for token in "${tokens[@]}"; do
    case $token in
      %f|%u|%F|%U) out+=("$@") ;;
      %i|%c|%k) ;;
      *) out+=("$token") ;;
    esac
  done
  (IFS=$'\t'; echo "${out[*]}")
}

first="$e2e_tmp/my docs"
second="$e2e_tmp/other 'folder'"
mkdir -p "$first" "$second"
printf 'a needle\nno\nneedle needle\n' >"$first/a.txt"
printf 'needle\n' >"$second/b.txt"

mapfile -t commands < <(expand "$first" "$second")
[ ${#commands[@]} = 2 ] || fail "two dropped folders give ${#commands[@]} command(s): ${commands[*]}"
[ "${commands[0]}" = "ktr"$'\t'"$first" ] || fail "the first folder starts '${commands[0]}', not ktr with it alone"
[ "${commands[1]}" = "ktr"$'\t'"$second" ] || fail "the second folder starts '${commands[1]}', not ktr with it alone"

# The command as the desktop runs it, ktr found on PATH.
start_display
IFS=$'\t' read -r -a command <<<"${commands[0]}"
PATH="$(dirname "$ktr"):$PATH" start_app "${command[@]}"
search=$(wait_window '^KTR \[W 1\]$')
wait_window '^KTR 1\.0\.4$' >/dev/null
# Focus order: root, wildcard, keyword, search button. The wildcard stays empty (every file).
xdotool windowfocus --sync "$search"
sleep 0.3
xdotool key --clearmodifiers Tab Tab
xdotool type --delay 20 needle
xdotool key --clearmodifiers Tab space
wait_caption_end "$search" " [3]" >/dev/null
echo "PASS"
