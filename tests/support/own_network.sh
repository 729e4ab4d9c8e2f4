#!/usr/bin/env bash
# Runs a test command in a network namespace of its own with only loopback up, so the local
# server's port range (127.0.0.1:38080-38099) is the test's alone: a Quorix running on the same
# machine, or another test, holding ports there changes nothing. X, PulseAudio and the session
# bus are reached through socket files, which a network namespace does not hide.
# Without namespaces (they need root or CAP_SYS_ADMIN) the test is skipped: exit code 77.
#   own_network.sh COMMAND [ARG...]
set -u
if [ "${1:-}" = --inside ]; then
  shift
  ip link set lo up || exit 1
  exec "$@"
fi
if ! unshare --net true 2>/dev/null; then
  echo "SKIPPED: this test needs the loopback port range 38080-38099 to itself, in a network" \
    "namespace of its own, and none can be made here (needs root or CAP_SYS_ADMIN)"
  exit 77
fi
exec unshare --net "$0" --inside "$@"
