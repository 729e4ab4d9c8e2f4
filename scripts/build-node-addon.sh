#!/usr/bin/env bash
# Builds the local server's database addon (better-sqlite3) for Debian 12's own Node.js, so that a
# package made on a machine with a newer Node.js also runs on a plain Debian 12. The headers come
# from Debian's libnode-dev, downloaded (not installed) with apt.
#   scripts/build-node-addon.sh OUT_DIR   ->   OUT_DIR/node-<ABI>/better_sqlite3.node
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && apt-get download libnode-dev >/dev/null 2>&1) || {
  apt-get update -qq && (cd "$work" && apt-get download libnode-dev >/dev/null)
}
dpkg-deb -x "$work"/libnode-dev_*.deb "$work/root"
abi=$(sed -n 's/^#define NODE_MODULE_VERSION \([0-9]*\).*/\1/p' "$work/root/usr/include/node/node_version.h")
if [ "$abi" = "$(node -p process.versions.modules)" ]; then
  echo "build-node-addon: the machine's Node.js already has ABI $abi; nothing to add"
  exit 0
fi

cp -a server/node_modules/better-sqlite3 "$work/addon"
rm -rf "$work/addon/build"
gyp="$(dirname "$(readlink -f "$(command -v npm)")")/../node_modules/node-gyp/bin/node-gyp.js"
# With debug information, which the package moves into its -dbgsym package.
(cd "$work/addon" && CFLAGS=-g CXXFLAGS=-g node "$gyp" rebuild --release --jobs="$(nproc)" --nodedir="$work/root/usr" >/dev/null)
mkdir -p "$out/node-$abi"
cp "$work/addon/build/Release/better_sqlite3.node" "$out/node-$abi/"
echo "build-node-addon: $out/node-$abi/better_sqlite3.node"
