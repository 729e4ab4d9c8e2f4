#!/usr/bin/env bash
# Installs the npm packages of the LAN discovery tests (multicast-dns, an mDNS responder
# independent of avahi) into tests/integration/lan/node_modules from its lock file. Safe to run
# again: it does nothing while the installed packages match the lock file.
set -euo pipefail
exec "$(dirname "$0")/npm-install.sh" tests/integration/lan "the LAN tests' npm packages"
