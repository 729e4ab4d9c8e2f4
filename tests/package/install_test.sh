#!/usr/bin/env bash
# The Debian package as a user and a packager get it: checked by lintian, its binaries stripped
# with their debug information in quorix-desktop-dbgsym, its copyright file covering what it
# bundles; installed with apt (or, where apt cannot be used, with `cmake --install` into a
# DESTDIR), its manual page read, started from its installed place with a private home, its window
# and local server checked, closed, and removed again without leaving files behind.
#   install_test.sh PACKAGE.deb BUILD_DIR      (needs DISPLAY; the -dbgsym package lies beside)
set -uo pipefail
deb=$(realpath "$1")
build=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
source_dir=$(realpath "$here/../..")
dbgsym=$(dirname "$deb")/$(basename "$deb" | sed 's/^quorix-desktop_/quorix-desktop-dbgsym_/')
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

# Every ELF file of the package is stripped, and the -dbgsym package holds its debug information
# under its build id, where debuggers look for it.
stripped_with_debug_apart() {  # stripped_with_debug_apart UNPACKED_ROOT
  local root=$1 elf id debug found=0 bad=0
  while IFS= read -r elf; do
    file -b "$elf" | grep -q '^ELF' || continue
    found=$((found + 1))
    if readelf -S "$elf" | grep -qE '\.symtab|\.debug_info'; then
      echo "  not stripped: ${elf#"$root"}"; bad=1
    fi
    id=$(readelf -n "$elf" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
    debug=$root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
    if [ -z "$id" ] || ! readelf -S "$debug" 2>/dev/null | grep -q '\.debug_info'; then
      echo "  no debug information for ${elf#"$root"} in the -dbgsym package"; bad=1
    fi
  done < <(find "$root/usr" -path "$root/usr/lib/debug" -prune -o -type f -print)
  echo "  $found ELF files"
  [ "$found" -gt 0 ] && [ "$bad" = 0 ]
}

# The manual page renders without a warning and explains each environment variable that the
# shell's code reads by name.
manual_page_complete() {  # manual_page_complete MANUAL.1.gz
  local manual=$1 warnings variable missing=()
  [ -s "$manual" ] || { echo "  $manual is missing"; return 1; }
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$warnings"; return 1; }
  mapfile -t variables < <(grep -rhoE '(getenv|env)\("[A-Z_]+"\)' \
    "$source_dir"/{src,core,host,platform} | sed -E 's/.*\("([A-Z_]+)"\)/\1/' | sort -u)
  for variable in "${variables[@]}"; do
    zcat "$manual" | grep -qx "\.B $variable" || missing+=("$variable")
  done
  echo "  variables the code reads: ${variables[*]}"
  [ ${#variables[@]} -gt 0 ] && [ ${#missing[@]} = 0 ] || { echo "  not explained: ${missing[*]}"; return 1; }
}

unpacked=$home/unpacked
dpkg-deb -x "$deb" "$unpacked" && dpkg-deb -x "$dbgsym" "$unpacked" ||
  { echo "FAIL: unpacking $deb and $dbgsym"; exit 1; }
check "lintian reports no error and no warning on both packages" \
  lintian --fail-on error,warning "$deb" "$dbgsym"
check "the binaries are stripped and their debug information is in the -dbgsym package" \
  stripped_with_debug_apart "$unpacked"
check "the copyright file names every bundled component with its holders and licence" \
  python3 "$here/check_copyright.py" "$unpacked/usr/share/doc/quorix-desktop/copyright" \
  "$unpacked" "$source_dir/frontend/package.json"
extra=$(find "$unpacked/usr/lib/quorix-desktop/server/node_modules" -type f ! -name '*.js' \
  ! -name package.json ! -name '*.node' -printf '%P ')
check "the server's npm packages hold only what runs (besides it: ${extra:-nothing})" test -z "$extra"

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  mode=apt
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" "$dbgsym" >"$home/apt.log" 2>&1 ||
    { cat "$home/apt.log"; echo "FAIL: apt-get install"; exit 1; }
  prefix=/usr
  mapfile -t files < <(dpkg -L quorix-desktop quorix-desktop-dbgsym |
    while read -r f; do [ -d "$f" ] || echo "$f"; done)
  debug_root=""
else
  mode=destdir
  prefix=$home/root/usr
  DESTDIR=$home/root cmake --install "$build" --prefix /usr >/dev/null
  files=()
  # cmake --install keeps the debug information in the binary: look at the packaged one.
  debug_root=$unpacked
fi
echo "installed with $mode into $prefix"

check "the desktop entry is valid" desktop-file-validate "$prefix/share/applications/com.quorix.desktop.desktop"
check "the metainfo is valid" appstreamcli validate --no-net "$prefix/share/metainfo/com.quorix.desktop.metainfo.xml"
check "the icon is in the theme" test -s "$prefix/share/icons/hicolor/256x256/apps/com.quorix.desktop.png"
check "the manual page is installed, reads cleanly and explains the environment" \
  manual_page_complete "$prefix/share/man/man1/quorix-desktop.1.gz"
ffmpeg_link=$(readlink "$prefix/lib/quorix-desktop/ffmpeg/ffmpeg")
check "the ffmpeg link is relative ($ffmpeg_link)" test "${ffmpeg_link:0:1}" != /
if [ "$mode" = apt ]; then
  check "the ffmpeg link reaches the system's ffmpeg" \
    test "$(readlink -f /usr/lib/quorix-desktop/ffmpeg/ffmpeg)" = "$(readlink -f /usr/bin/ffmpeg)"
fi
symbolised=$(gdb -batch -nx -iex "set debug-file-directory $debug_root/usr/lib/debug" \
  -ex "info line main" "$debug_root/usr/bin/quorix-desktop" 2>&1 | tail -1)
check "a debugger finds the stripped executable's source lines ($symbolised)" \
  grep -qE '^Line [0-9]+ of ".*src/main\.cpp"' <<<"$symbolised"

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

[ -n "$window" ] && python3 "$here/../support/close_window.py" "$window"
code=timeout
for _ in $(seq 100); do
  if ! kill -0 "$app" 2>/dev/null; then wait "$app"; code=$?; break; fi
  sleep 0.1
done
app=""
check "a close of the window ends it with 0 (got $code)" test "$code" = 0
check "the data folder was made" test -d "$home/data/com.quorix.desktop"

if [ "$mode" = apt ]; then
  DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq quorix-desktop quorix-desktop-dbgsym \
    >"$home/apt.log" 2>&1
  left=()
  for f in "${files[@]}"; do [ -e "$f" ] || [ -L "$f" ] && left+=("$f"); done
  check "removal leaves none of the package's files (${left[*]:-none})" test ${#left[@]} = 0
  check "removal leaves the resource folder gone" test ! -e /usr/lib/quorix-desktop
  check "removal keeps the user's data folder" test -d "$home/data/com.quorix.desktop"
fi

if [ "$failures" = 0 ]; then echo "install test: all checks passed"; else cat "$home/app.log"; fi
exit $((failures > 0))
