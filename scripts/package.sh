#!/usr/bin/env bash
# Builds the Debian packages with a plain CMake build (no project presets, so no -Werror), adding
# the database addon for Debian 12's own Node.js: quorix-desktop with stripped binaries, and
# quorix-desktop-dbgsym with their debug information. Prints the main package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >&2
build=${1:-build/package}
# Optimised as Release, with debug information for the -dbgsym package.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIX_TESTS=OFF \
  -DQUORIX_BENCH=OFF >&2
cmake --build "$build" >&2
scripts/build-node-addon.sh "$build/native" >&2
rm -f "$build"/quorix-desktop*.deb "$build"/quorix-desktop*.ddeb
(cd "$build" && cpack -G DEB >&2)
# The debug package made as Debian makes its own: CPack 3.25 lists the build folder's absolute
# paths in its md5sums, leaves the debug files executable and gives it no documentation folder
# (Debian's links to the main package's, whose exact version it depends on). Debian's archive
# names it .deb, the only name apt installs from a file.
for ddeb in "$build"/quorix-desktop-dbgsym_*.ddeb; do
  root=$(mktemp -d)
  dpkg-deb -R "$ddeb" "$root"
  chmod 755 "$root"
  find "$root/usr" -type f -exec chmod 644 {} +
  (cd "$root" && find usr -type f -exec md5sum {} + | sort -k 2 >DEBIAN/md5sums)
  mkdir -p "$root/usr/share/doc"
  ln -s quorix-desktop "$root/usr/share/doc/quorix-desktop-dbgsym"
  dpkg-deb --root-owner-group -b "$root" "${ddeb%.ddeb}.deb" >&2
  rm -rf "$root" "$ddeb"
done
ls "$PWD/$build"/quorix-desktop-dbgsym_*.deb >&2
ls "$PWD/$build"/quorix-desktop_*.deb
