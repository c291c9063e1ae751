#!/usr/bin/env bash
# ktr --help and ktr --version answer on standard output and exit 0 without a display, and only
# as the very first argument: anywhere else, or spelt otherwise, the arguments are the search
# windows' (which, with no display, cannot open: the program fails and prints nothing).
#
#   e2e_help_version.sh KTR VERSION
set -uo pipefail
ktr=$1
version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

# Runs ktr with no display and no platform chosen; sets status, out and err.
run() {
  # In a subshell, which reports a program that aborts instead of this script's output.
  (env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$ktr" "$@" >"$tmp/out" 2>"$tmp/err"
   exit $?) 2>/dev/null
  status=$?
  out=$(cat "$tmp/out")
  err=$(cat "$tmp/err")
}

for args in "--version" "--version /tmp '*.c' main" "--version --help"; do
  eval "run $args"
  [ "$status" = 0 ] || fail "ktr $args: exit status $status ($err)"
  [ "$out" = "ktr $version" ] || fail "ktr $args printed '$out', not 'ktr $version'"
  [ -z "$err" ] || fail "ktr $args wrote to standard error: $err"
done

for args in "--help" "--help /tmp '*.c' main" "--help --version"; do
  eval "run $args"
  [ "$status" = 0 ] || fail "ktr $args: exit status $status ($err)"
  [ -z "$err" ] || fail "ktr $args wrote to standard error: $err"
  head -n 1 "$tmp/out" | grep -q '^Usage: ktr \[/q\] \[ROOT \[WILDCARD \[KEYWORD \[MODE\]\]\]\]' ||
    fail "ktr $args: the first line is not the usage line: $(head -n 1 "$tmp/out")"
  for word in /q ROOT WILDCARD KEYWORD MODE --version ' \oo ' 'br' 'Exit status: 0'; do
    grep -qF -- "$word" "$tmp/out" || fail "ktr $args does not tell of '$word'"
  done
  width=$(wc -L <"$tmp/out")
  [ "$width" -le 80 ] || fail "ktr $args: a line is $width columns wide, more than a terminal's 80"
done

# Not the first argument, or not exactly the option: these are a root, a wildcard, a keyword.
for args in "/tmp --help" "/tmp '*.c' --version" "/q --version" "/q --help" "--HELP" "-h" \
            "--help=1" "--versions" "' --version'"; do
  eval "run $args"
  [ "$status" != 0 ] || fail "ktr $args ended with 0 without a display: it did not try to open a window"
  [ -z "$out" ] || fail "ktr $args printed '$out' instead of opening a window"
done
echo "PASS"
