#!/usr/bin/env bash
# The Debian package on a plain Debian 12: a fresh root made by debootstrap, where
# `apt-get install ./quorix-desktop_*.deb` must find every dependency in Debian's own archive
# (Node.js 18 among them), and the installed local server must start under that Node.js.
#   debian_root_test.sh PACKAGE.deb        (root; reaches Debian's archive)
set -uo pipefail
deb=$(realpath "$1")
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
work=$(mktemp -d /var/tmp/quorix-debroot.XXXXXX)
root=$work/root
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  umount -l "$root/proc" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

command -v debootstrap >/dev/null || fail "debootstrap is not installed"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { tail -20 "$work/debootstrap.log"; fail "debootstrap could not make a Debian 12 root"; }
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
cp "$deb" "$root/tmp/"
in_root apt-get update -qq >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get update"; }
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "/tmp/$(basename "$deb")" >"$work/apt.log" 2>&1 ||
  { tail -30 "$work/apt.log"; fail "apt-get install of the package in a Debian 12 root"; }
echo "ok: apt-get install resolved every dependency from Debian's archive"

node_version=$(in_root node --version)
echo "ok: Node.js in the root is $node_version ($(in_root dpkg-query -W -f='${Version}' nodejs))"

# A port nobody listens on, so the answer below can only come from this server.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# The server serves only the launch that started it; the shell makes a secret for each launch.
secret=$(od -An -tx1 -N32 /dev/urandom | tr -d ' \n')
# chroot and env exec into node, so $! is the server itself.
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 QUORIX_PORT=$port \
  QUORIX_DATA_DIR=/tmp/data QUORIX_PARENT_PID=$$ QUORIX_LAUNCH_SECRET="$secret" \
  node /usr/lib/quorix-desktop/server/quorix-server.js \
  >"$work/server.log" 2>&1 &
server=$!
health=""
for _ in $(seq 100); do
  health=$(curl -s --max-time 2 "http://127.0.0.1:$port/api/health" || true)
  [ -n "$health" ] && break
  sleep 0.1
done
grep -q server_id <<<"$health" || { cat "$work/server.log"; fail "the installed server did not answer /api/health under $node_version"; }
grep -q "listening on http://127.0.0.1:$port" "$work/server.log" ||
  { cat "$work/server.log"; fail "the answer did not come from the server started in the root"; }
echo "ok: the installed local server answers /api/health under $node_version: $health"
kill "$server"
wait "$server" 2>/dev/null
server=""
echo "debian root test: all checks passed"
