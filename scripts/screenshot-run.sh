#!/usr/bin/env bash
# On a display without a screen (Xvfb): starts the control application, saves
# a screenshot once its window shows, and closes it over its control pipe.
# Arguments: the program folder, the PNG to write, the program's arguments.
set -euo pipefail
bin="$1" shot="$2"
shift 2
"$bin/VelquinApp_x32" "$@" &
app=$!
if timeout 30 xdotool search --sync --onlyvisible --pid "$app" >/dev/null; then
  sleep 2  # let the start-up and the device bring-up draw
  "$bin/velquin-screenshot" "$shot" >/dev/null 2>&1 && echo "Screenshot: $shot"
else
  echo "The window did not show within 30 s." >&2
fi
"$bin/velquin-app-control" close >/dev/null 2>&1 || kill "$app" 2>/dev/null || true
wait "$app" || true
