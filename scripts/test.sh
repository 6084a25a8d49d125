#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite; then:
# - builds the suite again with AddressSanitizer and UndefinedBehaviorSanitizer
#   into build-asan/ (or $VELQUIN_SANITIZE_DIR), with clang and the fuzz
#   targets, and runs it there (VELQUIN_SANITIZE=0 leaves it out);
# - builds it with ThreadSanitizer into build-tsan/ (or $VELQUIN_TSAN_DIR) and
#   runs it there (VELQUIN_TSAN=0 leaves it out), without the tests on a real
#   display (label display; that tree does not build them): under X, Qt runs
#   threads of its own (the X event reader, its D-Bus connection) that hand
#   memory to the user-interface thread through Qt's own locks, which TSan
#   cannot see, so every such program reports inside Qt;
# - runs every fuzz target from its seeds for a short time, scripts/fuzz.sh,
#   those of the AddressSanitizer tree, or of a tree of their own when that
#   stage is left out (VELQUIN_FUZZ=0 leaves it out).
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
# Many tests wait on a child program, a pipe or a time-out rather than use a
# core, so ctest runs more of them at once than there are cores
# (VELQUIN_TEST_JOBS sets it).
test_jobs="${VELQUIN_TEST_JOBS:-$(( $(nproc) * 2 ))}"
# The setup programs' end-to-end runs spend their time in the programs' own
# pauses between steps, hardly on a core: they run beside the rest, with
# places of their own (VELQUIN_SETUP_TEST_JOBS).
setup_runs='^(AtEachStep|OnTheLastPage)/|^(Installer|Uninstaller)EndToEnd[.]'
setup_jobs="${VELQUIN_SETUP_TEST_JOBS:-$(( $(nproc) * 3 ))}"

# suite DIR CTEST-OPTION...: the tests in DIR, the setup runs beside the rest.
suite() {
  local dir=$1 status=0 setup
  shift
  (cd "$dir" && ctest --output-on-failure --timeout 300 -j"$setup_jobs" -R "$setup_runs" "$@") &
  setup=$!
  (cd "$dir" && ctest --output-on-failure --timeout 300 -j"$test_jobs" -E "$setup_runs" "$@") || status=1
  wait "$setup" || status=1
  return "$status"
}

# stage NAME: the wall time since the previous stage, one line per stage.
stage_start=$SECONDS
stage() {
  local took=$(( SECONDS - stage_start ))
  printf '== %s: %dm%02ds\n' "$1" $(( took / 60 )) $(( took % 60 ))
  stage_start=$SECONDS
}

# failed NAME: the stage's line, marked, is the last line: the later stages are not run.
failed() {
  stage "$1 (failed)"
  exit 1
}

bash scripts/build.sh || failed "plain build"
stage "plain build"
build="${VELQUIN_BUILD_DIR:-build}"
suite "$build" || failed "plain tests"
stage "plain tests"

# sanitized_suite DIR KIND CTEST-OPTIONS CMAKE-OPTION...: builds the suite
# into DIR and runs it. Every sanitized process, the programs the tests start included, writes
# its report to a file of its own in DIR/sanitizer-reports (the options that
# the caller exports point there); any report there fails the run, whatever the
# exit code that the process's parent looked at.
sanitized_suite() {
  local dir=$1 kind=$2 ctest_options=$3
  shift 3
  local status=0
  # The test discovery runs the test programs while building: same options.
  VELQUIN_BUILD_DIR="$dir" bash scripts/build.sh "$@" -DVELQUIN_BUILD_BENCH=OFF || failed "$kind build"
  stage "$kind build"
  # shellcheck disable=SC2086 # the options are separate words
  suite "$dir" $ctest_options || status=1
  # A report is written whole right after its file is made: an empty file
  # holds none: its process ended in between, killed or cut short.
  local f reported=0
  for f in "$dir/sanitizer-reports"/*; do
    [ -f "$f" ] || continue
    if [ -s "$f" ]; then
      echo "==== $f"
      cat "$f"
      reported=1
    else
      echo "==== $f: empty, no report in it"
    fi
  done
  if [ "$reported" = 1 ]; then
    echo "$kind reports in $dir/sanitizer-reports"
    status=1
  fi
  [ "$status" = 0 ] || failed "$kind tests"
  stage "$kind tests"
}

# reports_folder DIR: a fresh, empty DIR/sanitizer-reports; prints DIR whole.
reports_folder() {
  mkdir -p "$1"
  local dir
  dir=$(cd "$1" && pwd)
  rm -rf "$dir/sanitizer-reports"
  mkdir -p "$dir/sanitizer-reports"
  echo "$dir"
}

if [ "${VELQUIN_SANITIZE:-1}" != 0 ]; then
  asan=$(reports_folder "${VELQUIN_SANITIZE_DIR:-build-asan}")
  (
    export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:log_path=$asan/sanitizer-reports/asan"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$asan/sanitizer-reports/ubsan"
    # The table of used suppressions would be a report file of its own.
    export LSAN_OPTIONS="suppressions=$source/tests/lsan.supp:print_suppressions=0"
    # Built with clang, the fuzz targets in it too: they share its libraries
    # instead of a tree of their own. A tree of another compiler starts afresh.
    if [ -f "$asan/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:FILEPATH=.*clang++$' "$asan/CMakeCache.txt"; then
      rm -rf "$asan/CMakeCache.txt" "$asan/CMakeFiles"
    fi
    export CC=clang CXX=clang++
    sanitized_suite "$asan" AddressSanitizer "" -DVELQUIN_SANITIZE=ON -DVELQUIN_BUILD_FUZZ=ON
  ) || exit 1
  stage_start=$SECONDS  # the subshell timed its own stages
  fuzz_tree=$asan
fi
if [ "${VELQUIN_TSAN:-1}" != 0 ]; then
  tsan=$(reports_folder "${VELQUIN_TSAN_DIR:-build-tsan}")
  (
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:log_path=$tsan/sanitizer-reports/tsan"
    # Everything runs several times slower there: a hang takes longer to tell.
    sanitized_suite "$tsan" ThreadSanitizer "-LE display --timeout 900" -DVELQUIN_TSAN=ON
  ) || exit 1
  stage_start=$SECONDS
fi
if [ "${VELQUIN_FUZZ:-1}" != 0 ]; then
  if [ -n "${fuzz_tree:-}" ]; then
    VELQUIN_FUZZ_DIR=$fuzz_tree bash scripts/fuzz.sh || failed "fuzz runs"
    stage "fuzz runs"
  else
    bash scripts/fuzz.sh || failed "fuzz build and runs"
    stage "fuzz build and runs"
  fi
fi
