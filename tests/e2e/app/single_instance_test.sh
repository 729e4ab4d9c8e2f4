#!/usr/bin/env bash
# A second start of the shipped application ends at once with code 0 and brings the running
# instance's window to the front; the running one keeps its one local server.
#   single_instance_test.sh EXECUTABLE      (needs Xvfb, xdotool and xmessage)
set -uo pipefail
exe=$1
home=$(mktemp -d)
pids=()
xvfb=""
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
  # Xvfb ends on TERM and removes its socket and lock files; KILL would leave them behind.
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$home"/*.log; do echo "--- $f"; cat "$f"; done; exit 1; }
export HOME=$home XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_RUNTIME_DIR=$home/run
export GSK_RENDERER=cairo
mkdir -m 700 "$home/run"

# The focus is one per display: a window that another test shows meanwhile would take it, so this
# test has an X server of its own, on a number whose socket and lock files are free (Xvfb's own
# search would replace the socket of a server in another network namespace).
start_own_display() {
  local n
  for n in $(seq 350 450); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    rm -f "$home/display"
    Xvfb ":$n" -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$home/display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 100); do
      [ -s "$home/display" ] && { export DISPLAY=":$n"; return 0; }
      kill -0 "$xvfb" 2>/dev/null || break  # another server took the number first
      sleep 0.1
    done
  done
  return 1
}
start_own_display || fail "Xvfb did not start"

window_of() {  # the first window of a process with a title (else of a class), within 15 s
  local win
  for _ in $(seq 150); do
    win=$(xdotool search --pid "$1" --name "$2" 2>/dev/null | head -1)
    [ -n "$win" ] && { echo "$win"; return 0; }
    sleep 0.1
  done
  return 1
}
focused_is() {  # waits up to 5 s for the focus to be on a window of the process
  for _ in $(seq 50); do
    [ "$(xdotool getwindowfocus getwindowpid 2>/dev/null)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
servers_of() { pgrep -P "$1" -f quorix-server.js | wc -l; }

"$exe" >"$home/first.log" 2>&1 &
first=$!
pids+=("$first")
window_of "$first" '^Quorix$' >/dev/null || fail "the first instance showed no window"
for _ in $(seq 100); do [ "$(servers_of "$first")" = 1 ] && break; sleep 0.1; done
[ "$(servers_of "$first")" = 1 ] || fail "the first instance runs no local server"

# Another program's window takes the focus.
xmessage -name other "another program" >/dev/null 2>&1 &
pids+=("$!")
other=""
for _ in $(seq 150); do
  other=$(xdotool search --classname '^other$' 2>/dev/null | head -1)
  [ -n "$other" ] && break
  sleep 0.1
done
[ -n "$other" ] || fail "xmessage showed no window"
xdotool windowfocus --sync "$other" 2>/dev/null
[ "$(xdotool getwindowfocus)" = "$other" ] || fail "the other window did not get the focus"

started=$(date +%s%N)
"$exe" >"$home/second.log" 2>&1
code=$?
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
[ "$code" = 0 ] || fail "the second start ended with $code"
[ "$elapsed_ms" -lt 5000 ] || fail "the second start took $elapsed_ms ms"
grep -q "already running" "$home/second.log" || fail "the second start did not say why it ended"
kill -0 "$first" 2>/dev/null || fail "the first instance is gone"
[ "$(servers_of "$first")" = 1 ] || fail "the first instance no longer runs exactly one server"
focused_is "$first" || fail "the running window was not brought to the front"
echo "second start ended with 0 after $elapsed_ms ms; the running window has the focus"
