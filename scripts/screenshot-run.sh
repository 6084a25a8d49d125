#!/usr/bin/env bash
# On a display without a screen (Xvfb): starts the control application, saves
# a screenshot once its window shows, and closes it over its control pipe.
# Arguments: the program folder, the PNG to write, the program's arguments.
# Ends with the program's own exit status when that is not 0.
set -euo pipefail
bin="$1" shot="$2"
shift 2
# The program's messages go on to stderr and are kept, to say why it ended.
said=$(mktemp "${TMPDIR:-/tmp}/velquin-screenshot-run.XXXXXX")
trap 'rm -f "$said"' EXIT
# The copy is read once the program ended: its writer is waited for too, or
# the last lines could still be on their way.
exec 3> >(tee "$said" >&2)
copier=$!
"$bin/VelquinApp_x32" "$@" 2>&3 3>&- &
app=$!
# The window, or the program's end, whichever comes first.
shown=0
for _ in $(seq 300); do
  kill -0 "$app" 2>/dev/null || break
  if xdotool search --onlyvisible --pid "$app" >/dev/null 2>&1; then
    shown=1
    break
  fi
  sleep 0.1
done
taken=0 killed=0
if [ "$shown" = 1 ]; then
  sleep 2  # let the start-up and the device bring-up draw
  "$bin/velquin-screenshot" "$shot" >/dev/null 2>&1 && taken=1
  if ! "$bin/velquin-app-control" close >/dev/null 2>&1; then
    # No control pipe: a message box that ends the program when answered (a
    # refused start) is answered; a program still running after it is ended.
    for window in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
      xdotool key --window "$window" Return >/dev/null 2>&1 || true
    done
    for _ in $(seq 50); do
      kill -0 "$app" 2>/dev/null || break
      sleep 0.1
    done
    kill "$app" 2>/dev/null && killed=1
  fi
elif kill -0 "$app" 2>/dev/null; then
  echo "The window did not show within 30 s." >&2
  kill "$app" 2>/dev/null && killed=1
fi
status=0
wait "$app" || status=$?
exec 3>&-
wait "$copier" 2>/dev/null || true
if [ "$killed" = 1 ]; then
  [ "$taken" = 1 ] && echo "Screenshot: $shot"
  echo "VelquinApp_x32 did not take the close command and was ended (its messages are above)." >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  # Its own words for why: the lines it wrote as the program, not Qt's.
  why=$(grep -m1 '^velquin' "$said" || true)
  if [ "$status" = 78 ]; then
    echo "VelquinApp_x32 refused to start (exit status 78)${why:+: $why}" >&2
  else
    echo "VelquinApp_x32 ended with exit status $status${why:+: $why} (its messages are above)." >&2
  fi
  # The picture shows what the window showed: the refusal.
  [ "$taken" = 1 ] && echo "The screenshot $shot shows its message." >&2
  exit "$status"
fi
[ "$taken" = 1 ] && echo "Screenshot: $shot"
if [ "$taken" = 0 ]; then
  if [ "$shown" = 1 ]; then
    echo "The screenshot could not be taken." >&2
  else
    echo "VelquinApp_x32 ended without showing a window." >&2
  fi
  exit 1
fi
