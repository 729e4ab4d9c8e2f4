#!/usr/bin/env bash
# The Debian package as a user gets it: installed with apt (or, where apt cannot be used, with
# `cmake --install` into a DESTDIR), started from its installed place with a private home, its
# window and local server checked, closed, and removed again without leaving files behind.
#   install_test.sh PACKAGE.deb BUILD_DIR      (needs DISPLAY)
set -uo pipefail
deb=$(realpath "$1")
build=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
home=$(mktemp -d)
app=""
cleanup() {
  [ -n "$app" ] && kill -9 "$app" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
failures=0
check() {  # check "what" command...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  mode=apt
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$home/apt.log" 2>&1 ||
    { cat "$home/apt.log"; echo "FAIL: apt-get install"; exit 1; }
  prefix=/usr
  mapfile -t files < <(dpkg -L quorix-desktop | while read -r f; do [ -d "$f" ] || echo "$f"; done)
else
  mode=destdir
  prefix=$home/root/usr
  cmake --install "$build" --prefix /usr >/dev/null
  DESTDIR=$home/root cmake --install "$build" --prefix /usr >/dev/null
  files=()
fi
echo "installed with $mode into $prefix"

check "the desktop entry is valid" desktop-file-validate "$prefix/share/applications/com.quorix.desktop.desktop"
check "the metainfo is valid" appstreamcli validate --no-net "$prefix/share/metainfo/com.quorix.desktop.metainfo.xml"
check "the icon is in the theme" test -s "$prefix/share/icons/hicolor/256x256/apps/com.quorix.desktop.png"

export HOME=$home XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_RUNTIME_DIR=$home/run
export GSK_RENDERER=cairo
mkdir -m 700 "$home/run"
"$prefix/bin/quorix-desktop" >"$home/app.log" 2>&1 &
app=$!

window=""
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --pid "$app" --name '^Quorix$' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
check "window \"main\" appears" test -n "$window"

port=""
for _ in $(seq 200); do
  port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\).*|\1|p' "$home/app.log" | head -1)
  [ -n "$port" ] && break
  sleep 0.1
done
check "the server runs from the installed resource folder" \
  grep -q "server_js = $prefix/lib/quorix-desktop/server/quorix-server.js" "$home/app.log"
health=$(curl -s --max-time 5 "http://127.0.0.1:${port:-1}/api/health" || true)
check "the local server answers /api/health ($health)" grep -q server_id <<<"$health"

[ -n "$window" ] && python3 "$here/close_window.py" "$window"
code=timeout
for _ in $(seq 100); do
  if ! kill -0 "$app" 2>/dev/null; then wait "$app"; code=$?; break; fi
  sleep 0.1
done
app=""
check "a close of the window ends it with 0 (got $code)" test "$code" = 0
check "the data folder was made" test -d "$home/data/com.quorix.desktop"

if [ "$mode" = apt ]; then
  DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq quorix-desktop >"$home/apt.log" 2>&1
  left=()
  for f in "${files[@]}"; do [ -e "$f" ] || [ -L "$f" ] && left+=("$f"); done
  check "removal leaves none of the package's files (${left[*]:-none})" test ${#left[@]} = 0
  check "removal leaves the resource folder gone" test ! -e /usr/lib/quorix-desktop
  check "removal keeps the user's data folder" test -d "$home/data/com.quorix.desktop"
fi

if [ "$failures" = 0 ]; then echo "install test: all checks passed"; else cat "$home/app.log"; fi
exit $((failures > 0))
