#!/usr/bin/env bash
# Each argument the shell gives reaches its box as it is: quotes, spaces, empty arguments,
# Japanese text and words that look like Qt's own options. Each "/q" case runs the real
# program; the row count of its search tells that root, wildcard, keyword and letter case
# arrived whole (a mangled one finds other rows, or fails an input check with a message).
set -euo pipefail
ktr=$1
. "$(dirname "$0")/e2e_lib.sh"

start_display

# Runs ktr with the arguments after $1 and expects its search window to report $1 rows,
# without a message box.
expect_rows() {
  local rows=$1 search caption
  shift
  start_app "$ktr" "$@"
  search=$(wait_window '^KTR \[W 1\]')
  caption=$(wait_caption_end "$search" " [$rows]")
  wait_window '^KTR 1\.0\.4$' >/dev/null
  [ -z "$(xdotool search --onlyvisible --name '^KTR$' 2>/dev/null || true)" ] || fail "a message box for: $*"
  stop_process "$app_pid" || true
  app_pid=""
  echo "ok: $caption for: $*"
}

# A root named with quotes and a space; a keyword with both; letter case counts ("b").
quoted="$e2e_tmp/\"my docs\""
mkdir -p "$quoted"
printf 'printf("a b") printf("a b")\nPRINTF("A B") printf("\n' >"$quoted/a.txt"
printf 'printf("a b")\n' >"$quoted/b.dat"
expect_rows 2 /q "$quoted" '*.txt' 'printf("a b")' b
expect_rows 3 /q "$quoted" '*.txt' 'printf("a b")' t
printf 'say "hello world", not hello world\n' >"$quoted/c.txt"
expect_rows 1 /q "$quoted" '*.txt' '"hello world"'

# Japanese root and keyword, an empty wildcard (every file).
japanese="$e2e_tmp/日本 語"
mkdir -p "$japanese/下"
printf '検索 語\n検索語\n' >"$japanese/x.txt"
printf '検索 語 検索 語\n' >"$japanese/下/y.md"
expect_rows 3 /q "$japanese" '' '検索 語'

# Words that Qt would take as its own options stay the program's arguments.
options="$e2e_tmp/opts"
mkdir -p "$options"
printf -- '-reverse -REVERSE\n-style\n' >"$options/a.txt"
expect_rows 2 /q "$options" '*.txt' -reverse t
expect_rows 1 /q "$options" '*.txt' -style

# Without "/q": an empty argument keeps its place, so the second group opens a second window.
start_app "$ktr" /nowhere '' kw '' -platform '' '' ''
wait_window '^KTR \[W 2\]$' >/dev/null
wait_window '^KTR 1\.0\.4$' >/dev/null
[ -z "$(xdotool search --name '^KTR \[W 3\]' 2>/dev/null || true)" ] || fail "a third window"
echo "PASS"
