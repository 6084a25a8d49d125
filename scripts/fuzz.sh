#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ (or $VELQUIN_FUZZ_DIR,
# which may be a tree configured with them already)
# and runs each from its committed seeds for $VELQUIN_FUZZ_SECONDS seconds
# (default 30), one per core at a time ($VELQUIN_FUZZ_JOBS; a target runs on
# one thread), with a fixed random seed. A crash, leak, time-out or sanitizer report of any
# target fails the run. Arguments name the targets to run (default: all).
# New inputs go to build-fuzz/fuzz-runs/NAME/new (or $VELQUIN_FUZZ_RUNS/NAME/new);
# the seeds stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
dir="${VELQUIN_FUZZ_DIR:-build-fuzz}"
seconds="${VELQUIN_FUZZ_SECONDS:-30}"
jobs="${VELQUIN_FUZZ_JOBS:-$(nproc)}"
# A tree that builds them already is taken as it is: scripts/test.sh's
# AddressSanitizer tree, whose libraries the targets share.
if ! grep -qs '^VELQUIN_BUILD_FUZZ:BOOL=ON$' "$dir/CMakeCache.txt"; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQUIN_WERROR=ON \
    -DVELQUIN_BUILD_FUZZ=ON -DVELQUIN_BUILD_TESTS=OFF -DVELQUIN_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$dir" -j"$(nproc)" --target velquin_fuzz_targets

runs="${VELQUIN_FUZZ_RUNS:-$dir/fuzz-runs}"
rm -rf "$runs"
mkdir -p "$runs"
runs=$(cd "$runs" && pwd)
# The files the targets write go to a folder of this run, in memory where
# there is /dev/shm.
shm=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && shm=/dev/shm
scratch=$(mktemp -d "$shm/velquin-fuzz-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

run_one() {
  local name=$1 program=$2 seeds=$3 options=$4
  mkdir -p "$runs/$name/new" "$scratch/$name"
  # shellcheck disable=SC2086 # the options are separate words
  if TMPDIR="$scratch/$name" "$program" -seed=1 -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
       -artifact_prefix="$runs/$name/" $options "$runs/$name/new" "$seeds" >"$runs/$name/log" 2>&1; then
    echo 0 >"$runs/$name/status"
  else
    echo $? >"$runs/$name/status"
  fi
}

names=()
while IFS='|' read -r name program seeds options; do
  [ -n "$name" ] || continue
  if [ $# -gt 0 ]; then
    wanted=0
    for a in "$@"; do [ "$a" = "$name" ] && wanted=1; done
    [ $wanted = 1 ] || continue
  fi
  names+=("$name")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$name" "$program" "$seeds" "$options" &
done <"$dir/fuzz_targets.txt"
wait
for a in "$@"; do
  found=0
  for name in "${names[@]}"; do [ "$a" = "$name" ] && found=1; done
  [ $found = 1 ] || { echo "no fuzz target $a" >&2; exit 2; }
done

status=0
printf '%-22s %10s %8s %6s %6s %6s\n' target runs exec/s cov ft corpus
for name in "${names[@]}"; do
  log="$runs/$name/log"
  stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -1; }
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
  field() { sed -n "s/.* $1: \([0-9]*\).*/\1/p" <<<"$done_line"; }
  printf '%-22s %10s %8s %6s %6s %6s\n' "$name" "$(stat number_of_executed_units)" "$(stat average_exec_per_sec)" \
    "$(field cov)" "$(field ft)" "$(ls "$runs/$name/new" | wc -l)"
  if [ "$(cat "$runs/$name/status")" != 0 ]; then
    echo "==== $name failed (exit $(cat "$runs/$name/status")): $log"
    tail -n 60 "$log"
    status=1
  fi
done
exit "$status"
