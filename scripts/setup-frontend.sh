#!/usr/bin/env bash
# Installs the page's npm packages (the WebM muxer and the HTML sanitiser it embeds, and the DOM
# its node tests run the sanitiser in) into frontend/node_modules from
# frontend/package-lock.json. Safe to run again: it does nothing while they match the lock file.
set -euo pipefail
exec "$(dirname "$0")/npm-install.sh" frontend "the page's npm packages" --ignore-scripts
