#!/usr/bin/env bash
# How long the real window waits for the lighting: a mode step (Ring) is
# chosen, and 0.3 s later, while the step runs, a click on a control that
# writes to the chip over HID (layout 1: the EQ page and its ON button, the
# hardware equaliser; layout 2: the Play Gain switch) and, in a second step,
# the close over the control pipe (from the click's release, and from the
# close request, until the device shows the click or the program has
# ended). Prints per layout and lighting path
# (chip registers, or the lighting controller with 16 LEDs and 100 ms
# pauses) the slowest click-to-device and close-to-exit times of the runs.
#
# With --stuck-saves it measures instead a controller that never answers:
# layout 2 with the shipped settings and LED_UseMCU=1, the simulated I2C
# master stuck busy (velquin-sim fault i2c-stuck), five clicks on the
# lighting Save (900,487), then a Play Gain click (175,304) and the close;
# it prints each run's click-to-device and close-to-exit times, then the
# slowest.
#
# usage: bench/lighting_waits.sh [--runs N] [--load N] [--stuck-saves] [BUILD_DIR]
#   --load N        N busy loops run beside it, for the figure on a loaded machine
#   --stuck-saves   the stuck-controller scenario above
set -euo pipefail
cd "$(dirname "$0")/.."
runs=3 load=0 stuck=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --load) load=$2; shift 2 ;;
    --stuck-saves) stuck=1; shift ;;
    -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
bin="$(realpath "${1:-build}")/bin"
[ -x "$bin/VelquinApp_x32" ] || { echo "no $bin/VelquinApp_x32: build first" >&2; exit 2; }
work=$(mktemp -d /tmp/velquin-lighting-waits.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# An X server of its own.
exec 3<> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -noreset >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
DISPLAY=":$(head -1 "$work/display")"
export DISPLAY
for _ in $(seq "$load"); do ( while :; do :; done ) & pids+=($!); done

now() { date +%s%N; }
ms() { echo $(( ($2 - $1) / 1000000 )); }
# A click at X Y of the window, whose place start_app sets.
wx=0 wy=0
click() { xdotool mousemove $((wx + $1)) $((wy + $2)) click 1; }

# A fresh copy of the program folder in $prog, with the settings that ship,
# and a system root of its own in $root with the simulated device plugged in.
fresh_machine() {
  rm -rf "$prog" "$root"; cp -a "$bin" "$prog"; mkdir -p "$root"
  cp data/SetupLayout.ini data/AppConfig-V1.ini data/AppConfig-V2.ini "$prog/"
  export VELQUIN_SYSTEM_ROOT="$root" VELQUIN_DEVICE=sim
  "$prog/velquin-import-device-ids" >/dev/null
  "$prog/velquin-sim" plug E1E5 5105 >/dev/null
}

# Starts the program of $prog, its log in $root/log; once its window shows
# and the device is ready, $app is its process and $wx, $wy its window's place.
start_app() {
  VELQUIN_DEBUG=1 "$prog/VelquinApp_x32" -NoParam >/dev/null 2>"$root/log" &
  app=$!
  local w=""
  for _ in $(seq 200); do
    w=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -1 || true)
    [ -n "$w" ] && grep -q 'Device ready' "$root/log" && break
    sleep 0.05
  done
  local place
  place=$(xdotool getwindowgeometry --shell "$w")
  wx=$(sed -n 's/^X=//p' <<<"$place")
  wy=$(sed -n 's/^Y=//p' <<<"$place")
}

# One run: prints "click_ms close_ms".
run() {
  local layout=$1 mcu=$2 prog="$work/prog" root="$work/root" app
  fresh_machine
  local skin=Default cfg="$prog/AppConfig-V2.ini"
  [ "$layout" = 1 ] && skin=Compact cfg="$prog/AppConfig-V1.ini"
  sed -i -e "s/^MainForm_UI_Type=.*/MainForm_UI_Type=$layout\r/" -e "s/^DefaultSkin=.*/DefaultSkin=$skin\r/" \
    -e "s/^AppSkin=.*/AppSkin=$skin\r/" "$prog/SetupLayout.ini"
  sed -i -e "s/^LED_UseMCU=.*/LED_UseMCU=$mcu\r/" -e "s/^LED_Number=.*/LED_Number=16\r/" \
    -e "s/^LED_I2C_ContinueSleepTime=.*/LED_I2C_ContinueSleepTime=100\r/" "$cfg"
  # A band off zero, so that the equaliser's switch reaches the chip.
  sed -i -e "s/^EQ_Current_Profile1=0.0,/EQ_Current_Profile1=3.0,/" "$cfg"
  start_app
  # The controller's part of the bring-up ends before the first step.
  sleep $(( mcu ? 3 : 1 ))
  local reg ring lighting
  if [ "$layout" = 1 ]; then
    reg=0x129 lighting=(80 351) ring=(448 184)
  else
    reg=0x200 lighting=() ring=(775 368)
  fi
  value() { "$prog/velquin-sim" reg E1E5 5105 $reg 1 | awk '{print $2}'; }
  [ ${#lighting[@]} -gt 0 ] && { click "${lighting[@]}"; sleep 0.3; }
  click "${ring[@]}"; sleep 0.3
  local before t0 t1 t2 t3
  before=$(value)
  # From the button's release: xdotool's own time to press and release
  # (about 0.1 s) is no wait of the window's.
  if [ "$layout" = 1 ]; then
    click 60 87
    t0=$(now); click 457 90
  else
    t0=$(now); click 175 304
  fi
  t0=$(now)
  while [ "$(value)" = "$before" ]; do
    [ $(( ($(now) - t0) / 1000000 )) -gt 20000 ] && break
  done
  t1=$(now)
  [ ${#lighting[@]} -gt 0 ] && { click "${lighting[@]}"; sleep 0.3; }
  click "${ring[@]}"; sleep 0.3
  t2=$(now)
  "$prog/velquin-app-control" close >/dev/null
  while kill -0 "$app" 2>/dev/null; do sleep 0.005; done
  t3=$(now)
  echo "$(ms "$t0" "$t1") $(ms "$t2" "$t3")"
}

# One run of the stuck-controller scenario: prints "click_ms close_ms".
run_stuck() {
  local prog="$work/prog" root="$work/root" app
  fresh_machine
  sed -i -e "s/^LED_UseMCU=.*/LED_UseMCU=1\r/" "$prog/AppConfig-V2.ini"
  start_app
  # The controller's part of the bring-up (its pauses hold the HID lock) has
  # ended before the master sticks: no report for half a second.
  local out last=-1
  for _ in $(seq 40); do
    out=$("$prog/velquin-sim" reports E1E5 5105 | awk '$1 == "out" {print $2}')
    [ "$out" = "$last" ] && break
    last=$out; sleep 0.5
  done
  "$prog/velquin-sim" fault E1E5 5105 i2c-stuck >/dev/null
  for _ in 1 2 3 4 5; do click 900 487; done
  value() { "$prog/velquin-sim" reg E1E5 5105 0x200 1 | awk '{print $2}'; }
  local before t0 t1 t2 t3
  before=$(value)
  click 175 304
  t0=$(now)
  while [ "$(value)" = "$before" ]; do
    [ $(( ($(now) - t0) / 1000000 )) -gt 20000 ] && break
  done
  t1=$(now)
  t2=$(now)
  "$prog/velquin-app-control" close >/dev/null
  while kill -0 "$app" 2>/dev/null; do sleep 0.005; done
  t3=$(now)
  echo "$(ms "$t0" "$t1") $(ms "$t2" "$t3")"
}

if [ "$stuck" = 1 ]; then
  printf '%-6s %-16s %-16s\n' run "click->device" "close->exit"
  worst_click=0 worst_close=0
  for r in $(seq "$runs"); do
    read -r c e < <(run_stuck)
    printf '%-6s %-16s %-16s\n' "$r" "$c ms" "$e ms"
    [ "$c" -gt "$worst_click" ] && worst_click=$c
    [ "$e" -gt "$worst_close" ] && worst_close=$e
  done
  printf '%-6s %-16s %-16s\n' slowest "${worst_click} ms" "${worst_close} ms"
  exit 0
fi

printf '%-8s %-12s %-16s %-16s\n' layout lighting "click->device" "close->exit"
for layout in 1 2; do
  for mcu in 0 1; do
    worst_click=0 worst_close=0
    for _ in $(seq "$runs"); do
      read -r c e < <(run "$layout" "$mcu")
      [ "$c" -gt "$worst_click" ] && worst_click=$c
      [ "$e" -gt "$worst_close" ] && worst_close=$e
    done
    path=registers; [ "$mcu" = 1 ] && path=controller
    printf '%-8s %-12s %-16s %-16s\n' "$layout" "$path" "${worst_click} ms" "${worst_close} ms"
  done
done
