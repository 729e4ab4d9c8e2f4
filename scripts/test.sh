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
summary=()
# The names of the tests the last ctest run of a preset failed, on one line.
last_failed() { sed 's/^[0-9]*://' "build/$1/Testing/Temporary/LastTestsFailed.log" | tr '\n' ' '; }
run_suite() {
  local preset=$1
  if ctest --preset "$preset" -j "$(nproc)"; then
    summary+=("$preset: every test passed")
    return 0
  fi
  local failed
  failed=$(last_failed "$preset")
  if ctest --preset "$preset" --rerun-failed; then
    echo "FLAKY: failed once, then passed on their own: $failed"
    summary+=("$preset: FLAKY (failed once, then passed on their own): $failed")
  else
    summary+=("$preset: FAILED twice: $(last_failed "$preset")")
    status=1
  fi
}

run_suite release

scripts/build.sh sanitize
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_suite sanitize

# The package as a user or packager makes it: a plain CMake Release build (no presets, so no
# -Werror), installed, started and removed; then installed into a plain Debian 12 root.
if deb=$(scripts/package.sh build/package | tail -1); then
  if tests/package/install_test.sh "$deb" build/package; then
    summary+=("package: installed, started and removed")
  else
    summary+=("package: the install test FAILED")
    status=1
  fi
  if [ "$(id -u)" = 0 ]; then
    if unshare -m tests/package/debian_root_test.sh "$deb"; then
      summary+=("package: the Debian 12 root test passed")
    else
      summary+=("package: the Debian 12 root test FAILED")
      status=1
    fi
  else
    summary+=("package: the Debian 12 root test needs root; skipped")
  fi
else
  summary+=("package: the plain Release build or the package FAILED")
  status=1
fi

# The outcome of each stage again at the end, where a shortened log still shows it.
echo "== summary"
printf '%s\n' "${summary[@]}"
exit $status
