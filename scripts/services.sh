# Sourced by the scripts that need a desktop session: starts what is missing (an X server, a
# session D-Bus) and stops on exit only what it started.
started_pids=()

start_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return; fi
  local n
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  started_pids+=($!)
  export DISPLAY=":$n"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && return; sleep 0.1; done
  echo "services: Xvfb did not start on $DISPLAY" >&2
  return 1
}

start_session_bus() {
  if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then return; fi
  local out
  out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$out")
  started_pids+=("$(sed -n 2p <<<"$out")")
}

# A private PulseAudio server for this run, reached through PULSE_SERVER: a null sink
# "quorix_test_sink" as the default sink (without rewinds, so the first captured buffer is not
# held back for up to 2 s).
start_pulseaudio() {
  local dir
  dir=$(mktemp -d /tmp/quorix-pulse-XXXXXX)
  pulse_dir=$dir
  mkdir -m 700 "$dir/runtime"
  cat >"$dir/default.pa" <<CONFIG
load-module module-native-protocol-unix socket=$dir/runtime/native auth-anonymous=1
load-module module-null-sink sink_name=quorix_test_sink rate=48000 channels=2 norewinds=1
set-default-sink quorix_test_sink
CONFIG
  # Kept off every session bus (an unset address would make D-Bus launch one for the display): a
  # desktop's own sound server may hold the sound server's name there already. Without shared
  # memory: PulseAudio 16 aborts (an assertion in memblock.c) now and then after a client that
  # streamed through it was killed, as the tests kill the shell mid-recording.
  DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-bus" XDG_RUNTIME_DIR="$dir/runtime" HOME="$dir" \
    pulseaudio --daemonize=no --exit-idle-time=-1 --disable-shm=yes -n -F "$dir/default.pa" \
    >"$dir/log" 2>&1 &
  started_pids+=($!)
  export PULSE_SERVER="unix:$dir/runtime/native"
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && return; sleep 0.1; done
  echo "services: PulseAudio did not start on $PULSE_SERVER" >&2
  cat "$dir/log" >&2
  return 1
}

stop_services() {
  local pid
  for pid in "${started_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # Our own children are waited for, so nothing still writes into a folder removed below.
  for pid in "${started_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  started_pids=()
  if [ -n "${pulse_dir:-}" ]; then
    rm -rf "$pulse_dir"
    pulse_dir=
  fi
}

start_services() {
  trap stop_services EXIT
  start_display
  start_session_bus
  start_pulseaudio
}
