# Shared by the end-to-end tests: a private Xvfb display and waiting for windows on it.
# Sourced by a test script; exits 77 (skipped) when Xvfb or xdotool is not installed.

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (scripts/bootstrap installs it)"
    exit 77
  fi
done

e2e_tmp=$(mktemp -d)
xvfb_pid=""
app_pid=""

# Ends what this test started, by process id; a status of a killed process is no failure here.
# A process that ignores the first signal gets SIGKILL after two seconds, so cleanup never hangs.
stop_process() {
  local pid=$1 i
  kill "$pid" 2>/dev/null || return 0
  for i in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

e2e_cleanup() {
  set +e
  [ -n "$app_pid" ] && stop_process "$app_pid"
  [ -n "$xvfb_pid" ] && stop_process "$xvfb_pid"
  rm -rf "$e2e_tmp"
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

# Starts Xvfb on a display number that the server picks itself (free by construction).
start_display() {
  # Its output goes to a file, not to the test's, so nothing waits on a server left behind.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$e2e_tmp/display" >"$e2e_tmp/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    if [ -s "$e2e_tmp/display" ]; then
      export DISPLAY=":$(head -n1 "$e2e_tmp/display")"
      export QT_QPA_PLATFORM=xcb
      unset WAYLAND_DISPLAY
      return 0
    fi
    sleep 0.1
  done
  cat "$e2e_tmp/xvfb.log"
  fail "Xvfb did not start"
}

# Starts the program in the background with the given arguments; its output goes to a log.
start_app() {
  "$@" >"$e2e_tmp/app.log" 2>&1 &
  app_pid=$!
}

# Prints the id of the first visible window whose name matches the extended regex $1,
# waiting up to $2 seconds (default 30). Failures are told on stderr, which $(...) leaves alone.
wait_window() {
  local pattern=$1 limit=${2:-30} id
  for _ in $(seq $((limit * 10))); do
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    kill -0 "$app_pid" 2>/dev/null || { cat "$e2e_tmp/app.log"; fail "the program ended while waiting for '$pattern'"; } >&2
    sleep 0.1
  done
  fail "no window named like '$pattern'" >&2
}

# Waits up to 30 s until the name of window $1 ends in $2; prints the name.
wait_caption_end() {
  local id=$1 suffix=$2 caption=""
  for _ in $(seq 300); do
    caption=$(xdotool getwindowname "$id")
    if [[ $caption == *"$suffix" ]]; then echo "$caption"; return 0; fi
    sleep 0.1
  done
  fail "caption '$caption' does not end in '$suffix'" >&2
}

# Waits until no visible window's name matches $1.
wait_no_window() {
  local pattern=$1
  for _ in $(seq 300); do
    [ -z "$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null || true)" ] && return 0
    sleep 0.1
  done
  fail "a window named like '$pattern' is still there"
}

# Waits up to $1 seconds for the program to end; sets app_status to its exit status.
# (Not for $(...): only this shell can wait for the program.)
wait_app_end() {
  local limit=$1
  for _ in $(seq $((limit * 10))); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      app_status=0
      wait "$app_pid" || app_status=$?
      app_pid=""
      return 0
    fi
    sleep 0.1
  done
  fail "the program is still running after ${limit}s"
}

# Keeps a screenshot of the whole screen when KTR_E2E_SHOT names a file.
screenshot() {
  if [ -n "${KTR_E2E_SHOT:-}" ] && command -v import >/dev/null 2>&1; then
    import -window root "$KTR_E2E_SHOT"
  fi
}
