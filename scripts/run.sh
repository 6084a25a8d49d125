#!/usr/bin/env bash
# Installs what is missing, builds, and runs the control application: against
# the simulated device when no device is plugged in, and under Xvfb with a
# screenshot of its window when there is no display.
set -euo pipefail

usage() {
  cat <<'EOF_USAGE'
usage: scripts/run.sh [--layout 1|2] [program switches]
Installs what is missing, builds, and runs the control application: against the
simulated device when no device is plugged in, and under Xvfb with a screenshot
of its window (build/screenshot.png) when there is no display.
  --layout 1   the 800x500 main window in the compact skin
  --layout 2   the 1000x700 main window in the default skin
Only the layout and its skin change in build/bin/SetupLayout.ini; every other
setting stays as the program left it, and a program that runs already takes
them at its next start. Program switches (-NoParam, -MINIMIZE, -boot, -startup,
in any letter case) go to the program (default -NoParam, as the audio service
starts it). A DISPLAY that does not answer is said so, and the program runs
under Xvfb instead.
EOF_USAGE
}

# The script's own arguments first, before anything is installed or built;
# what else is given must be a switch of the program.
layout="" skin=""
switches=()
bad() {
  echo "scripts/run.sh: $*" >&2
  usage >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) usage; exit 0 ;;
    --layout)
      case "${2:-}" in
        1) layout=1 skin=Compact ;;
        2) layout=2 skin=Default ;;
        *) bad "--layout${2:+ $2}: the layout is 1 or 2" ;;
      esac
      shift 2
      ;;
    --*) bad "$1: no such option (its own are --layout 1|2 and --help)" ;;
    *)
      shopt -s nocasematch
      case "$1" in
        -noparam|-minimize|-boot|-startup) switches+=("$1") ;;
        # The developers' switch reads the layout from their Windows build
        # folder instead of the program's own; here the program's own is the
        # build's.
        -ide) shopt -u nocasematch
          bad "$1: the program would read its layout from the developers' Windows build folder" \
            "(C:\\Velquin\\Build\\Win32\\Debug), which this machine has not; build/bin is the build's folder, run without it" ;;
        *) shopt -u nocasematch; bad "$1: not a switch of the program (-NoParam, -MINIMIZE, -boot, -startup)" ;;
      esac
      shopt -u nocasematch
      shift
      ;;
  esac
done
set -- ${switches[@]+"${switches[@]}"}

cd "$(dirname "$0")/.."
bash scripts/build.sh
build="${VELQUIN_BUILD_DIR:-build}"
bin="$build/bin"
# The registry's device-ID list, as the installer writes it from DeviceConfig.ini.
"$bin/velquin-import-device-ids"

# A device of the list on hidraw, else the simulated one.
real_device() {
  local ids id
  ids=$(sed -n 's/^Device[0-9]*=USB\\VID_\([0-9A-Fa-f]*\)&PID_\([0-9A-Fa-f]*\)[&,].*/\1:\2/p' data/DeviceConfig.ini)
  for uevent in /sys/class/hidraw/*/device/uevent; do
    [ -r "$uevent" ] || continue
    id=$(sed -n 's/^HID_ID=[0-9A-Fa-f]*:0000\([0-9A-Fa-f]*\):0000\([0-9A-Fa-f]*\)$/\1:\2/p' "$uevent")
    [ -n "$id" ] && grep -qix "$id" <<<"$ids" && return 0
  done
  return 1
}
if [ -z "${VELQUIN_DEVICE:-}" ] && ! real_device; then
  export VELQUIN_DEVICE=sim
  "$bin/velquin-sim" list | grep -q '^E1E5:5105 present' || "$bin/velquin-sim" plug E1E5 5105 >/dev/null
  echo "No device plugged in: using the simulated one (velquin-sim list shows it)."
fi

# --layout: the main window of that layout with its skin, written into the
# built SetupLayout.ini; its other lines stay as they are.
if [ -n "$layout" ]; then
  sed -i -e "s/^MainForm_UI_Type=.*/MainForm_UI_Type=$layout\r/" -e "s/^DefaultSkin=.*/DefaultSkin=$skin\r/" \
    -e "s/^AppSkin=.*/AppSkin=$skin\r/" "$bin/SetupLayout.ini"
fi

# A program that runs already (hidden to the tray, say) only shows its window
# again when started once more: the layout written above is read at its next
# start. Its single-instance event is held (a shared flock) while it runs.
root="${VELQUIN_SYSTEM_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/velquin/system}"
instance="$root/run/event-local-JQX_{C6348577-B66D-4015-BEBF-14B782110290}.ref"
if [ -n "$layout" ] && [ -e "$instance" ] && ! flock -n -x "$instance" true 2>/dev/null; then
  echo "VelquinApp_x32 runs already: this start brings its window back as it is. The type-$layout window" \
    "(build/bin/SetupLayout.ini) comes at its next start: close it first ($bin/velquin-app-control close)," \
    "then run this again." >&2
fi

# The switch the audio service gives the program it starts.
[ $# -gt 0 ] || set -- -NoParam
# A display that answers gets the window; xdotool is what tells.
if [ -n "${DISPLAY:-}" ]; then
  if ! command -v xdotool >/dev/null || xdotool getdisplaygeometry >/dev/null 2>&1; then
    exec "$bin/VelquinApp_x32" "$@"
  fi
  echo "DISPLAY=$DISPLAY does not answer (no X server there, or one that refuses this user):" \
    "running under Xvfb instead. Set DISPLAY to a display that answers to see the window there." >&2
fi
shot="$build/screenshot.png"
echo "No display: running under Xvfb; the window goes to $shot"
exec xvfb-run -a -s "-screen 0 1280x800x24 -noreset" bash scripts/screenshot-run.sh "$bin" "$shot" "$@"
