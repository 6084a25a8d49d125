#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite; then builds
# the suite again with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (or $VELQUIN_SANITIZE_DIR) and runs it there too.
# VELQUIN_SANITIZE=0 leaves the second run out.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
bash scripts/build.sh
build="${VELQUIN_BUILD_DIR:-build}"
(cd "$build" && ctest --output-on-failure --timeout 300 -j"$(nproc)")

[ "${VELQUIN_SANITIZE:-1}" = 0 ] && exit 0
asan="${VELQUIN_SANITIZE_DIR:-build-asan}"
mkdir -p "$asan"
asan=$(cd "$asan" && pwd)
# Every sanitized process, the programs the tests start included, writes its
# report to a file of its own here; any file there fails the run, whatever
# the exit code that the process's parent looked at.
reports="$asan/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
# The table of used suppressions would be a report file of its own.
export LSAN_OPTIONS="suppressions=$source/tests/lsan.supp:print_suppressions=0"
# The test discovery runs the test programs while building: same options.
VELQUIN_BUILD_DIR="$asan" bash scripts/build.sh -DVELQUIN_SANITIZE=ON -DVELQUIN_BUILD_BENCH=OFF
status=0
(cd "$asan" && ctest --output-on-failure --timeout 300 -j"$(nproc)") || status=$?
if [ -n "$(ls -A "$reports")" ]; then
  for f in "$reports"/*; do
    echo "==== $f"
    cat "$f"
  done
  echo "sanitizer reports in $reports"
  status=1
fi
exit "$status"
