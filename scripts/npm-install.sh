#!/usr/bin/env bash
# Installs the npm packages of a folder of this repository into its node_modules from its
# package-lock.json, and notes the lock file's hash there. Safe to run again: it does nothing while
# the installed packages match the lock file and the way they were built (npm's arguments, CFLAGS
# and CXXFLAGS for native addons), and, with --check, the check passes.
#   npm-install.sh [--check JS] FOLDER WHAT [npm ci argument...]
# FOLDER is relative to the repository's top; WHAT names the packages in the progress line; JS is
# a node program that must succeed with the installed packages.
set -euo pipefail
check=
if [ "${1:-}" = --check ]; then check=$2; shift 2; fi
folder=$1 what=$2
shift 2
cd "$(dirname "$0")/../$folder"

passes_check() { [ -z "$check" ] || node -e "$check"; }

stamp=node_modules/.quorix-lock.sha256
want=$({ cat package-lock.json; printf '%s\n' "$@" "CFLAGS=${CFLAGS:-}" "CXXFLAGS=${CXXFLAGS:-}"; } |
  sha256sum | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && passes_check 2>/dev/null; then exit 0; fi
echo "npm-install: installing $what into $folder"
npm ci --no-audit --no-fund "$@"
passes_check
echo "$want" > "$stamp"
