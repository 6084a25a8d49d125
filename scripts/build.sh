#!/usr/bin/env bash
# Configures and builds everything into build/ (or $VELQUIN_BUILD_DIR), with
# warnings as errors. Extra arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build="${VELQUIN_BUILD_DIR:-build}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQUIN_WERROR=ON "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
