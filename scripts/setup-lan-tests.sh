#!/usr/bin/env bash
# Installs the npm packages of the LAN discovery tests (multicast-dns, an mDNS responder
# independent of avahi) into tests/integration/lan/node_modules from its lock file. Safe to run
# again: it does nothing while the installed packages match the lock file.
set -euo pipefail
cd "$(dirname "$0")/../tests/integration/lan"

stamp=node_modules/.quorix-lock.sha256
want=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then exit 0; fi
echo "setup-lan-tests: installing the LAN tests' npm packages"
npm ci --no-audit --no-fund
echo "$want" > "$stamp"
