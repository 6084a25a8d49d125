#!/usr/bin/env bash
# Installs what is missing, builds, and runs the control application.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build="${VELQUIN_BUILD_DIR:-build}"
# The registry's device-ID list, as the installer writes it from DeviceConfig.ini.
"$build/bin/velquin-import-device-ids"
app="$build/bin/VelquinApp_x32"
if [ ! -x "$app" ]; then
  echo "Built everything; the control application is not part of the build yet."
  exit 0
fi
exec "$app" "$@"
