#!/usr/bin/env bash
# Installs the page's npm packages (the WebM muxer it embeds) into frontend/node_modules from
# frontend/package-lock.json. Safe to run again: it does nothing while they match the lock file.
set -euo pipefail
cd "$(dirname "$0")/../frontend"

stamp=node_modules/.quorix-lock.sha256
want=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then exit 0; fi
echo "setup-frontend: installing the page's npm packages"
npm ci --no-audit --no-fund --ignore-scripts
echo "$want" > "$stamp"
