#!/usr/bin/env bash
# Builds the Debian package with a plain CMake Release build (no project presets, so no -Werror),
# adding the database addon for Debian 12's own Node.js. Prints the package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >&2
build=${1:-build/package}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORIX_TESTS=OFF -DQUORIX_BENCH=OFF >&2
cmake --build "$build" >&2
scripts/build-node-addon.sh "$build/native" >&2
(cd "$build" && cpack -G DEB >&2)
ls "$PWD/$build"/quorix-desktop_*.deb
