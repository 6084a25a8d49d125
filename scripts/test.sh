#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build="${VELQUIN_BUILD_DIR:-build}"
cd "$build"
ctest --output-on-failure --timeout 300 -j"$(nproc)"
