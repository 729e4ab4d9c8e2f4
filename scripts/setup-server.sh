#!/usr/bin/env bash
# Installs the stand-in local server's npm packages (better-sqlite3, built here against the
# machine's Node.js) into server/node_modules from server/package-lock.json. Safe to run again:
# it does nothing while the installed packages match the lock file and load.
set -euo pipefail
cd "$(dirname "$0")/../server"

stamp=node_modules/.quorix-lock.sha256
want=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] &&
   node -e "new (require('better-sqlite3'))(':memory:').close()" 2>/dev/null; then
  exit 0
fi

# The native addon is compiled from source; use the headers of the installed Node.js when they
# are there, so nothing is fetched besides the npm packages.
args=(--no-audit --no-fund)
if [ -f /usr/include/node/node_version.h ]; then args+=(--nodedir=/usr); fi
echo "setup-server: installing the local server's npm packages"
npm ci "${args[@]}"
node -e "new (require('better-sqlite3'))(':memory:').close()"
echo "$want" > "$stamp"
