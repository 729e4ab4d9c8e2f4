#!/usr/bin/env bash
# Installs the stand-in local server's npm packages (better-sqlite3, built here against the
# machine's Node.js) into server/node_modules from server/package-lock.json. Safe to run again:
# it does nothing while the installed packages match the lock file and load.
set -euo pipefail

# The native addon is compiled here from source (never a prebuilt download), with debug
# information that the Debian package moves into its -dbgsym package; use the headers of the
# installed Node.js when they are there, so nothing is fetched besides the npm packages.
export CFLAGS="${CFLAGS:+$CFLAGS }-g" CXXFLAGS="${CXXFLAGS:+$CXXFLAGS }-g"
args=(--build-from-source)
if [ -f /usr/include/node/node_version.h ]; then args+=(--nodedir=/usr); fi
exec "$(dirname "$0")/npm-install.sh" --check "new (require('better-sqlite3'))(':memory:').close()" \
  server "the local server's npm packages" "${args[@]}"
