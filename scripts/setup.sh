#!/usr/bin/env bash
# Installs what this project needs on Debian 12 and is missing, then the local server's npm
# packages. Safe to run again: it installs only what is absent.
set -euo pipefail
cd "$(dirname "$0")/.."

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

mapfile -t wanted < <(cat scripts/packages-base.txt scripts/packages.txt 2>/dev/null |
  sed 's/#.*//; s/[[:space:]]//g' | grep -v '^$' | sort -u)
missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
# Node.js and npm may come from elsewhere than Debian; only ask apt for them when absent.
command -v node >/dev/null && missing=("${missing[@]/nodejs}")
command -v npm >/dev/null && missing=("${missing[@]/npm}")
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | grep -v '^$' || true)
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The local server runs on Node.js 18 (Debian 12's own) and newer. Its database addon is compiled
# against the installed Node.js's headers: Debian's Node.js keeps them in libnode-dev.
node_major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
if [ "$node_major" -lt 18 ]; then
  echo "setup: the local server needs Node.js 18 or newer; found $(node --version 2>/dev/null || echo none)" >&2
  exit 1
fi
if [ ! -f /usr/include/node/node_version.h ]; then
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends libnode-dev
fi

scripts/setup-server.sh
scripts/setup-lan-tests.sh
scripts/setup-frontend.sh
