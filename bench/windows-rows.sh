#!/usr/bin/env bash
# The Linux and the Windows build list the same rows: builds a small tree of awkward files
# (CR LF, lone CR, UTF-16 LE with BOM, Shift_JIS, non-ASCII names, a file of several MB with its
# hits at the end), runs `ktr_bench --rows` of the Linux build and `ktr_bench.exe --rows` of the
# cross build under Wine on it, maps the Windows paths (Z:\a\b) to the Linux ones (/a/b) and
# compares. Exits non-zero when any query lists other rows.
#
#   bench/windows-rows.sh [--screenshots DIR] [LINUX_BUILD [WINDOWS_BUILD]]
#                                             defaults: build/ and build-windows/
#
# --screenshots DIR  also runs `ktr /q TREE *.txt kw t` of both builds on a private Xvfb display
#                    (ktr.exe with the windows platform plugin) and writes the screen once each
#                    search is over: DIR/linux.png and DIR/windows.png, to be looked at.
#
# Both builds are configured here when they are not yet, and ktr_bench is built in each; the
# Windows toolchain is found as by scripts/test --windows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
shots=""
if [ "${1:-}" = --screenshots ]; then
  shots=$(realpath -m "$2")
  shift 2
fi
linux_build=$(realpath -m "${1:-$root/build}")
windows_build=$(realpath -m "${2:-$root/build-windows}")
jobs=${KTR_JOBS:-$(nproc)}

"$root/scripts/bootstrap" --windows python3
[ -f "$linux_build/CMakeCache.txt" ] || "$root/scripts/build" "$linux_build" >/dev/null
targets=(ktr_bench)
[ -n "$shots" ] && targets+=(ktr)
cmake --build "$linux_build" --target "${targets[@]}" --parallel "$jobs" >/dev/null
. "$root/scripts/windows-build.sh"
if [ -f "$windows_build/CMakeCache.txt" ] && [ -z "${KTR_MINGW_PREFIX:-}" ] && [ ! -d "$windows_build/mingw-deps" ]; then
  # A cross build made by hand: its toolchain is the one it was configured with.
  toolchain=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:FILEPATH=//p' "$windows_build/CMakeCache.txt")
  export KTR_MINGW_PREFIX=$(dirname "$toolchain")
fi
windows_configure "$root" "$windows_build"
cmake --build "$windows_build" --target "${targets[@]}" --parallel "$jobs" >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/ktr-windows-rows.XXXXXX")
xvfb_pid=""
app_pid=""
cleanup() {
  set +e # every step, whatever the one before it gave
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -d "$work/prefix" ] && WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
tree="$work/tree"

python3 - "$tree" <<'EOF'
import os, sys
tree = sys.argv[1]
def put(name, data):
    path = os.path.join(tree, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)
put('crlf.txt', b'alpha kw\r\nbeta\r\n  KW kw\r\n')
put('lone-cr.txt', b'one kw\rtwo\rthree Kw\r')
put('mixed.txt', b'lf kw\ncr kw\rcrlf kw\r\nend kw')
put('utf16le.txt', b'\xff\xfe' + 'первый kw\r\nвторой\r\nkw 検索 日本\r\n'.encode('utf-16-le'))
put('shift_jis.txt', ('日本語のテキストです。kw を検索します。\r\n'
                      'これは二行目で、検索の言葉がもう一度あります。\r\n'
                      '三行目にはひらがなとカタカナとKWがあります。\r\n').encode('shift_jis'))
put('Ünïcödé/日本語 ファイル.txt', 'ファイル名も kw\n'.encode('utf-8'))
put('Ünïcödé/emoji 😀.txt', 'kw 😀 kw\n'.encode('utf-8'))
put('café/naïve.c', b'int kw;\n')
# About 6 MB without a hit, then the hits at the very end.
filler = b''.join(b'filler line %07d of the big file\n' % i for i in range(200000))
put('big/large.txt', filler + b'kw at the end\r\nlast kw')
EOF

# Linux paths and Windows paths of one tree: Z:\x\y is /x/y. A standard output in text mode
# (the C runtime's default on Windows) writes each line end as CR LF; a row itself never holds a
# CR, which ends a line.
to_linux_paths() {
  python3 -c '
import sys
for line in sys.stdin.buffer:
    if line.endswith(b"\r\n"):
        line = line[:-2] + b"\n"
    path, sep, rest = line.partition(b"\t")
    if path.startswith(b"Z:"):
        path = path[2:].replace(b"\\", b"/")
    sys.stdout.buffer.write(path + sep + rest)
'
}

mapfile -t dll_dirs < <(windows_dll_dirs "$windows_build")
wine_args=(--prefix "$windows_build/wineprefix")
for dir in "${dll_dirs[@]}"; do
  wine_args+=(--dlls "$dir")
done

wintree="Z:${tree//\//\\}"
failed=0
# WILDCARD KEYWORD MODE, one query a line (tab-separated), all on the tree.
while IFS=$'\t' read -r wildcard keyword mode; do
  label="'$wildcard' '$keyword' $mode"
  "$linux_build/bin/ktr_bench" --rows "$tree" "$wildcard" "$keyword" "$mode" >"$work/linux.rows" 2>"$work/linux.err" ||
    { echo "windows-rows: $label: the Linux ktr_bench failed: $(tail -n 1 "$work/linux.err")"; failed=1; continue; }
  LC_ALL=C.UTF-8 "$root/scripts/wine-run" "${wine_args[@]}" "$windows_build/bin/ktr_bench.exe" --rows \
    "$wintree" "$wildcard" "$keyword" "$mode" >"$work/windows.raw" 2>"$work/windows.err" ||
    { echo "windows-rows: $label: the Windows ktr_bench failed: $(tail -n 1 "$work/windows.err")"; failed=1; continue; }
  to_linux_paths <"$work/windows.raw" >"$work/windows.rows"
  rows=$(wc -l <"$work/linux.rows")
  if cmp -s "$work/linux.rows" "$work/windows.rows"; then
    echo "windows-rows: $label: $rows rows, equal"
  else
    failed=1
    echo "windows-rows: $label: the rows differ (Linux <, Windows >):"
    diff "$work/linux.rows" "$work/windows.rows" | head -n 20 | sed 's/^/  /' || true
  fi
done <<'EOF'
*.*	kw	t
*.txt \oo *.c	KW	b
*.txt	検索	t
*	filler line 0199999	b
EOF

# shoot NAME PROGRAM ARGUMENTS...: starts it, waits for the bar window that /q shows when the
# search is over, moves that out of the search window's way and writes the screen.
shoot() {
  local name=$1 bar
  shift
  "$@" >"$work/$name.log" 2>&1 &
  app_pid=$!
  windows_wait_window "$app_pid" '^KTR \[W 1\]' 60 >/dev/null &&
    bar=$(windows_wait_window "$app_pid" '^KTR 1\.0\.4$' 60) || {
      echo "windows-rows: $name: no window: $(tail -n 3 "$work/$name.log")"
      failed=1
      kill "$app_pid" 2>/dev/null
      app_pid=""
      return
    }
  xdotool windowmove "$bar" 700 900
  sleep 2 # the last paint
  mkdir -p "$shots"
  import -window root "$shots/$name.png"
  echo "windows-rows: screenshot $shots/$name.png"
  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

if [ -n "$shots" ]; then
  windows_xvfb "$work"
  shoot linux env QT_QPA_PLATFORM=xcb "$linux_build/bin/ktr" /q "$tree" '*.txt' kw t
  # No offscreen: ktr.exe draws with the windows platform plugin through Wine's X11 driver.
  # No offscreen: ktr.exe draws with the windows platform plugin through Wine's X11 driver, in
  # a Wine prefix of its own.
  shoot windows env -u QT_QPA_PLATFORM "$root/scripts/wine-run" "${wine_args[@]}" --prefix "$work/prefix" \
    "$windows_build/bin/ktr.exe" /q "$wintree" '*.txt' kw t
  WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true
fi
exit "$failed"
