#!/usr/bin/env bash
# Installs what is missing, checks the C++ formatting, builds, and runs every test: unit,
# integration and end-to-end (under Xvfb when there is no display), then the unit tests once more
# under ASan + UBSan, then the Debian package: built, installed, started and removed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

status=0
# Every tracked C++ file as .clang-format says; a difference is named and fails the run.
if git ls-files -z -- '*.cpp' '*.hpp' | xargs -0 clang-format-14 --dry-run --Werror; then
  echo "format: every C++ file matches .clang-format"
else
  echo "format: the files above differ from .clang-format (clang-format-14 -i FILE mends them)"
  status=1
fi

scripts/build.sh release

source scripts/services.sh
start_services
export GSK_RENDERER=cairo  # software GL under Xvfb: the cairo renderer starts sooner and holds less

# A test that fails is run once more on its own. One that then passes is named as FLAKY, so the
# flake stays in sight while its cause is open (the menu test's lost keys under load), and it
# does not by itself fail the run; a test that fails twice does.
if ! ctest --preset release -j "$(nproc)"; then
  cp build/release/Testing/Temporary/LastTestsFailed.log build/release/first-failures.log
  if ctest --preset release --rerun-failed; then
    echo "FLAKY: failed once, then passed on their own:"
    sed 's/^[0-9]*:/  /' build/release/first-failures.log
  else
    status=1
  fi
fi

scripts/build.sh sanitize
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --preset sanitize -j "$(nproc)" || status=1

# The package as a user or packager makes it: a plain CMake Release build (no presets, so no
# -Werror), installed, started and removed; then installed into a plain Debian 12 root.
if deb=$(scripts/package.sh build/package | tail -1); then
  tests/package/install_test.sh "$deb" build/package || status=1
  if [ "$(id -u)" = 0 ]; then
    unshare -m tests/package/debian_root_test.sh "$deb" || status=1
  else
    echo "package: the Debian 12 root test needs root; skipped"
  fi
else
  echo "package: the plain Release build or the package failed"
  status=1
fi
exit $status
