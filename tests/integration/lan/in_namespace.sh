#!/usr/bin/env bash
# Runs a test program in network, mount and PID namespaces of its own: loopback up and able to
# multicast, a private /run, and a system D-Bus of its own, so the avahi-daemon the test starts
# sees only the peers the test announces. Whatever is left running in there ends with it.
set -u
if [ "${QUORIX_LAN_NAMESPACE:-}" != 1 ]; then
  if ! unshare --net --mount --pid --fork true 2>/dev/null; then
    export QUORIX_LAN_SKIP="cannot create network, mount and PID namespaces (needs root or CAP_SYS_ADMIN); no avahi-daemon can be started for these tests"
    exec "$@"
  fi
  export QUORIX_LAN_NAMESPACE=1
  exec unshare --net --mount --pid --fork --kill-child --mount-proc "$0" "$@"
fi

set -e
ip link set lo up
ip link set lo multicast on
run=$(mktemp -d)
mount --bind "$run" /run
mkdir -p /run/dbus
dbus-daemon --system --fork
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket
set +e
"$@"
status=$?
rm -rf "$run"
exit $status
