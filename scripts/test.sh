#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit, integration and end-to-end (under
# Xvfb when there is no display), then the unit tests once more under ASan + UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release

source scripts/services.sh
start_services
export GSK_RENDERER=cairo  # software GL under Xvfb: the cairo renderer starts sooner and holds less

status=0
ctest --preset release -j "$(nproc)" || status=1

scripts/build.sh sanitize
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --preset sanitize -j "$(nproc)" || status=1
exit $status
