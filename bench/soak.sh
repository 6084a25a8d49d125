#!/usr/bin/env bash
# Soak of the control application against the simulated device, in a fresh
# system root on an X server of its own.
#
#   bench/soak.sh [--plugs N] [--click-seconds S] [--malformed N] [--idle N]
#                 [--kills N] [--layout 1|2] [--quick] [--keep]
#
# Phases, each with the program's RSS, descriptors and threads before and after:
#  plug     unplugs and plugs the device N times (default 1000), each waited
#           for in the program's log;
#  click    clicks every control of the window's feature panels in turn
#           (thumbs are dragged a little) for S seconds (default 600); in
#           layout 1 each page's caption in the page list first, then the
#           controls of that page;
#           a dialog the clicks leave open (the surround reset asks first)
#           is answered every 200 clicks and at the end, as a user would,
#           and counted;
#  pipe     N malformed records (default 2000) on the control pipe and N
#           idle connections (default 2000), 32 held at a time, in two
#           halves, then one batch past the server's bound;
#  kill     N times (default 300): the speaker switch clicked over and over,
#           the program killed (SIGKILL) while it saves, the settings file
#           checked (it loads and holds every section and key, the
#           configuration unchanged) and the program started again.
# The RSS is also taken halfway through plug, click and pipe.
# After each phase the program must answer a request on its pipe and a click
# on its window (the speaker switch, in layout 1 the microphone's, seen on the
# device and in the settings file). At the end
# the program is closed through its pipe; the files it leaves in the root
# are compared with those a clean start and close leaves.
# --layout: the type-2 window in the default skin (2, the default) or the
# type-1 window in the compact skin (1).
# --quick: 20 plugs, 20 s of clicks, 100 records and connections, 10 kills.
# --keep keeps the work folder (kept anyway after a hang or a crash, with the threads'
# stacks when gdb is there). Without $DISPLAY it runs itself under
# xvfb-run -a.
# Growth: the plug, click and pipe phases take the program's state once more
# after their first 1000 actions (an unplug, a plug, a click, a record or a
# connection each), once the first uses have warmed up; from there to the
# phase's end it may grow by at most 2048 kB of RSS per 1000 actions begun
# (GROWTH_KB_PER_1000) and by no descriptor and no thread. A phase of no more
# than 1000 actions is not judged (--quick).
# Exit 0 when every count is zero, no phase grew past the bound and every
# phase completed, 1 otherwise, 2 bad command line.
set -uo pipefail
export LC_ALL=C

here="$(cd "$(dirname "$0")" && pwd)"
source_dir="${VELQUIN_SOURCE_DIR:-$(dirname "$here")}"
build="${VELQUIN_BUILD_DIR:-$source_dir/build}"
bin="$build/bin"

plugs=1000
click_seconds=600
malformed=2000
idle=2000
kills=300
layout=2
keep=0
args=("$@")

usage() {
  sed -n '5,6p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
count_arg() { [[ "$2" =~ ^[0-9]+$ ]] || usage; printf -v "$1" '%s' "$2"; }
while [ $# -gt 0 ]; do
  case "$1" in
    --plugs) [ $# -ge 2 ] || usage; count_arg plugs "$2"; shift 2 ;;
    --click-seconds) [ $# -ge 2 ] || usage; count_arg click_seconds "$2"; shift 2 ;;
    --malformed) [ $# -ge 2 ] || usage; count_arg malformed "$2"; shift 2 ;;
    --idle) [ $# -ge 2 ] || usage; count_arg idle "$2"; shift 2 ;;
    --kills) [ $# -ge 2 ] || usage; count_arg kills "$2"; shift 2 ;;
    --layout) [ "${2:-}" = 1 ] || [ "${2:-}" = 2 ] || usage; layout=$2; shift 2 ;;
    --quick) plugs=20; click_seconds=20; malformed=100; idle=100; kills=10; shift ;;
    --keep) keep=1; shift ;;
    *) usage ;;
  esac
done

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "${args[@]}"
fi
export QT_QPA_PLATFORM=xcb VELQUIN_DEVICE=sim VELQUIN_DEBUG=1

sim="$bin/velquin-sim"
control="$bin/velquin-app-control"
client="$build/bench/velquin-soak-client"
layout_dump="$bin/velquin-layout-dump"
for f in "$bin/VelquinApp_x32" "$sim" "$control" "$bin/velquin-import-device-ids" "$client" "$layout_dump"; do
  [ -x "$f" ] || { echo "soak: $f is missing (build first)" >&2; exit 1; }
done
command -v xdotool >/dev/null || { echo "soak: xdotool is missing" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/velquin-soak-XXXXXX")"
cleanup() {
  [ -n "${app_pid:-}" ] && kill -KILL "$app_pid" 2>/dev/null
  # A hang's or a crash's stacks and logs are kept for whoever looks into it.
  if [ "$keep" -eq 1 ] || [ "${hangs:-0}" -gt 0 ] || [ "${crashes:-0}" -gt 0 ]; then echo "soak: work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

export VELQUIN_SYSTEM_ROOT="$work/root"
folder="$VELQUIN_SYSTEM_ROOT/Program/Velquin"
mkdir -p "$folder"
for item in VelquinApp_x32 SetupLayout.ini AppConfig-V1.ini AppConfig-V2.ini DeviceConfig.ini \
            DeviceActive.ico DeviceUnactive.ico Skin Language; do
  [ -e "$bin/$item" ] && cp -r "$bin/$item" "$folder/"
done
# The layout's window with its skin; each layout keeps its own settings file.
if [ "$layout" -eq 1 ]; then skin=Compact; else skin=Default; fi
sed -i -e "s/^MainForm_UI_Type=[0-9]*/MainForm_UI_Type=$layout/" -e "s/^DefaultSkin=[^\r]*/DefaultSkin=$skin/" \
  -e "s/^AppSkin=[^\r]*/AppSkin=$skin/" "$folder/SetupLayout.ini"
skin_file="$folder/Skin/$skin/SkinSetting.ini"
config="$folder/AppConfig-V$layout.ini"
cp "$config" "$work/config.before"
if ! { "$bin/velquin-import-device-ids" "$folder" && "$sim" plug E1E5 5105; } >>"$work/setup.log" 2>&1; then
  echo "soak: setup failed ($work/setup.log)" >&2
  exit 1
fi

ready="##### Device ready (VID_E1E5&PID_5105) #####"
removed="##### Device removed (VID_E1E5&PID_5105) #####"
log="$work/app.log"
# Patience for one step on a loaded machine, never a measure.
patience=30

crashes=0
hangs=0
damaged=0
grown=0
# The bound on growth after a phase's first 1000 actions (see the head).
growth_kb_per_1000=2048
app_pid=""

now() { date +%s; }
log_size() { stat -c %s "$log" 2>/dev/null || echo 0; }
# One read of the process's stat: the process can end between two looks, so
# a read that fails is an end, as is a zombie's state (after the last ")", as
# the command name may hold one).
alive() {
  [ -n "$app_pid" ] || return 1
  local stat
  { stat=$(<"/proc/$app_pid/stat"); } 2>/dev/null || return 1
  stat=${stat##*) }
  case "$stat" in Z* | X* | x* | "") return 1 ;; *) return 0 ;; esac
}

# Waits until the log holds `text` past byte `from`; false after $patience s
# or when the program ended.
wait_log() {
  local text="$1" from="$2" end=$(($(now) + patience))
  while [ "$(now)" -lt "$end" ]; do
    tail -c +"$((from + 1))" "$log" 2>/dev/null | grep -qF -- "$text" && return 0
    alive || return 1
    sleep 0.02
  done
  return 1
}

# Starts the program and waits for the device; false when it did not come up.
start_app() {
  local from
  from=$(log_size)
  "$folder/VelquinApp_x32" -NoParam 2>>"$log" >/dev/null &
  app_pid=$!
  wait_log "$ready" "$from" || return 1
  window=""
  local end=$(($(now) + patience))
  while [ -z "$window" ] && [ "$(now)" -lt "$end" ]; do
    window=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -n1)
    [ -n "$window" ] || sleep 0.05
  done
  [ -n "$window" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y)=')"
  origin_x=$X
  origin_y=$Y
}

# How the program ended, in $reaped. Not in a command substitution: its
# subshell is not the program's parent, and its copy of the shell's table of
# children may not hold the status yet (it then reports -1 or 127).
reap() {
  reaped=0
  wait "$app_pid" 2>/dev/null || reaped=$?
}

click() { xdotool mousemove $((origin_x + $1)) $((origin_y + $2)) click 1 >/dev/null 2>&1; }

# skin_box NAME LEFT TOP WIDTH HEIGHT: the control's box, each of the skin
# entry's last four fields taken where it is a number other than -1 (an empty
# field or -1 keeps the designed value, as the window does).
skin_box() {
  awk -F, -v name="$1" -v dx="$2" -v dy="$3" -v dw="$4" -v dh="$5" '
    BEGIN { v[1] = dx; v[2] = dy; v[3] = dw; v[4] = dh }
    { sub(/\r$/, "") }
    index($0, name "=") == 1 && NF >= 5 {
      for (i = 1; i <= 4; ++i) {
        f = $(NF - 4 + i); gsub(/ /, "", f)
        if (f ~ /^[0-9]+$/) v[i] = f
      }
    }
    END { print v[1], v[2], v[3], v[4] }' "$skin_file"
}

# The window's designed places, as the program's tables give them.
places="$work/places"
"$layout_dump" "$layout" >"$places" || { echo "soak: $layout_dump $layout failed" >&2; exit 1; }
# page_rows PAGE: the controls of a notebook page, as
# "name left top width height events".
page_rows() { awk -v page="$1" '$1 == "control" && $2 == page { print $3, $4, $5, $6, $7, $8 }' "$places"; }
# The feature pages in the notebook's order.
mapfile -t pages < <(awk '$1 == "page" { print $3 }' "$places")
# The notebook's designed box; its pages' controls lie on it, where the skin puts it.
read -r _ x y w h < <(grep '^notebook ' "$places")
read -r page_x page_y _ < <(skin_box Notebook_App "$x" "$y" "$w" "$h")

# place_rows DX DY: each "name left top width height events" row read as a
# target "name x y events", the centre of its box where the skin puts it,
# moved by DX, DY (its parent's place on the window).
place_rows() {
  local name x y w h events
  while read -r name x y w h events; do
    read -r x y w h < <(skin_box "$name" "$x" "$y" "$w" "$h")
    echo "$name $(($1 + x + w / 2)) $(($2 + y + h / 2)) $events"
  done
}

if [ "$layout" -eq 1 ]; then
  # The page list's captions on the window, from the top; the Nth shows the Nth page.
  mapfile -t captions < <(awk '$1 == "window" { print $4, $2, $3, $4, $5, $6, $7 }' "$places" | sort -n | cut -d' ' -f2-)
  # caption_row I: the row of the Ith caption.
  caption_row() { echo "${captions[$1]}"; }
  # The microphone's switch on the microphone page stands for the window.
  mic_page=-1
  for i in "${!pages[@]}"; do [ "${pages[$i]}" != MIC_Page ] || mic_page=$i; done
  [ "$mic_page" -ge 0 ] || { echo "soak: the window has no microphone page" >&2; exit 1; }
  read -r _ page_caption_x page_caption_y _ < <(caption_row "$mic_page" | place_rows 0 0)
  read -r _ switch_x switch_y _ < <(page_rows MIC_Page | grep '^Image2S_Mic_OnOff ' | place_rows "$page_x" "$page_y")
  switch_key=MIC_LastOnOff
  switch_endpoint=mic-mute
else
  read -r _ switch_x switch_y _ < <(page_rows MainPage | grep '^Image2S_Speaker_OnOff ' | place_rows "$page_x" "$page_y")
  switch_key=Speaker_LastOnOff
  switch_endpoint=speaker-mute
fi
if [ -z "${switch_x:-}" ] || [ -z "${switch_y:-}" ]; then
  echo "soak: the window's switch is not found" >&2
  exit 1
fi

# Shows the page of the switch (layout 1; the type-2 window shows it always).
show_switch() { [ "$layout" -ne 1 ] || click "$page_caption_x" "$page_caption_y"; }
switch_saved() { sed -n "s/^$switch_key=\([0-9]*\).*/\1/p" "$config"; }
switch_muted() { "$sim" endpoint E1E5 5105 | sed -n "s/^$switch_endpoint //p"; }

# The program answers its pipe and its window: a request gets its ACK, and a
# click on the switch flips the device's mute and saves the new state
# (clicked back after). The device's mute is the truth to flip: a program
# started after a kill between the device write and the save takes the
# device's state, and the file has it only from the first poll on, so the
# saved value alone may not change.
answers() {
  "$client" probe --timeout $((patience * 1000)) >>"$work/probe.log" 2>&1 || return 1
  local muted end
  show_switch
  for _ in 1 2; do
    muted=$(switch_muted)
    [ -n "$muted" ] || return 1
    click "$switch_x" "$switch_y"
    end=$(($(now) + patience))
    # Muted before, the switch is on after: its LastOnOff key is 1.
    until [ "$(switch_muted)" = "$((1 - muted))" ] && [ "$(switch_saved)" = "$muted" ]; do
      [ "$(now)" -lt "$end" ] && alive || return 1
      sleep 0.05
    done
  done
}

# What a program that does not answer shows and where its threads stand,
# for the report: a picture of the screen, its windows, its threads' stacks.
dump_stacks() {
  local out
  out="$work/stacks.$(date +%s%N)"
  alive || return 0
  "$bin/velquin-screenshot" "$out.png" >/dev/null 2>&1 || true
  { echo "origin: $origin_x,$origin_y; window $window"
    for w in $(xdotool search --pid "$app_pid" 2>/dev/null); do
      echo "window $w: $(xdotool getwindowname "$w" 2>/dev/null) $(xdotool getwindowgeometry "$w" 2>/dev/null | tr '\n' ' ')"
    done
    xdotool getmouselocation 2>/dev/null; } >"$out.windows"
  command -v gdb >/dev/null && gdb -p "$app_pid" -batch -ex "thread apply all bt" >"$out" 2>&1
  echo "  stacks: $out (with .png and .windows)"
}

# A dialog that a click opened (the surround reset asks first) holds the main
# window until it is answered; a check of the main window behind it would take
# it for a hang. Each dialog of the program that is shown is answered as a
# user would, with its Cancel button or, where it has none, its OK button;
# their number is left in $answered.
dialog_button() {
  case "$1" in
    "Warning Dialog") echo "WarningDlg Image_Cancel_Button" ;;
    ColorForm) echo "ColorDlg Image_Cancel_Button" ;;
    "Information Dialog") echo "InformationDlg Image_InfoOk_Button" ;;
    Setting) echo "SettingDlg Image_Ok_Button" ;;
  esac
}
answer_dialogs() {
  answered=0
  local w name section button point X Y end
  for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
    [ "$w" != "$window" ] || continue
    name=$(xdotool getwindowname "$w" 2>/dev/null)
    read -r section button <<<"$(dialog_button "$name")"
    [ -n "$button" ] || continue
    # The button's centre on the dialog, from the dialog's skin section.
    point=$(awk -F', *' -v s="[$section]" -v k="$button=" '
      /^\[/ { sub(/\r$/, ""); inside = ($0 == s); next }
      inside && index($0, k) == 1 { sub(/\r$/, ""); n = NF; print $(n - 3) + int($(n - 1) / 2), $(n - 2) + int($n / 2); exit }' \
      "$skin_file")
    [ -n "$point" ] || continue
    eval "$(xdotool getwindowgeometry --shell "$w" | grep -E '^(X|Y)=')"
    read -r bx by <<<"$point"
    xdotool mousemove $((X + bx)) $((Y + by)) click 1 >/dev/null 2>&1
    end=$(($(now) + patience))
    while xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -qx "$w" && [ "$(now)" -lt "$end" ]; do
      sleep 0.05
    done
    echo "  answered: the dialog \"$name\" the clicks left open ($button)"
    answered=$((answered + 1))
  done
}

# Ends a program that does not answer and starts it again.
restart_hung() {
  hangs=$((hangs + 1))
  echo "  hang: $1 (log: $log)"
  dump_stacks
  kill -KILL "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
  start_app || { echo "soak: the program does not start again" >&2; exit 1; }
}

# A program that ended by itself is a crash; it is started again.
check_alive() {
  if ! alive; then
    crashes=$((crashes + 1))
    reap
    echo "  crash: $1, exit status $reaped (log: $log)"
    start_app || { echo "soak: the program does not start again" >&2; exit 1; }
    return 1
  fi
}

rss_kb() { sed -n "s/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p" "/proc/$app_pid/status" 2>/dev/null; }
# Qt's pooled workers (the picture decoders) end 30 s after their last task,
# each with its descriptor: descriptors and threads are counted once they
# are gone (or after 45 s), so that a count before and after compares alike.
pooled() { grep -lx 'Thread (pooled)' /proc/"$app_pid"/task/*/comm 2>/dev/null | wc -l; }
settle_workers() {
  local end=$(($(now) + 45))
  while [ "$(pooled)" -gt 0 ] && [ "$(now)" -lt "$end" ]; do sleep 0.5; done
}
threads() { sed -n "s/^Threads:[[:space:]]*\([0-9]*\)/\1/p" "/proc/$app_pid/status" 2>/dev/null; }
fds() { find "/proc/$app_pid/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }
state() { echo "rss $(rss_kb) kB, fds $(fds), threads $(threads)"; }

phase_begin() {
  phase_name="$1"
  phase_start=$(now)
  phase_crashes=$crashes
  phase_hangs=$hangs
  phase_damaged=$damaged
  settle_workers
  before_rss=$(rss_kb); before_fds=$(fds); before_threads=$(threads)
  half_rss=""
  warm_actions=""
  echo "$phase_name: before: $(state)"
}
# Once, when the phase has made its first 1000 actions (called with the count
# so far): the state the rest of the phase is held to. The pooled workers are
# let go first, as at a phase's ends; the seconds that takes are returned in
# $warm_pause for a phase that runs for a time.
phase_warm() {
  warm_pause=0
  [ -z "$warm_actions" ] && [ "$1" -ge 1000 ] || return 0
  local from
  from=$(now)
  settle_workers
  warm_actions=$1
  warm_rss=$(rss_kb); warm_fds=$(fds); warm_threads=$(threads)
  warm_pause=$(($(now) - from))
}
# Halfway through a phase: what the first half added tells a warm-up (pages a
# first use touches once) from a leak, which grows in both halves alike.
phase_half() { half_rss=$(rss_kb); }
# The phase's end: $1 what it did, $2 the number of its actions (none: the
# growth is not judged).
phase_end() {
  local phase_hung=$hangs
  check_alive "after the $phase_name phase" && { answers || restart_hung "after the $phase_name phase"; }
  local after_rss after_fds after_threads
  settle_workers
  after_rss=$(rss_kb); after_fds=$(fds); after_threads=$(threads)
  echo "$phase_name: after:  $(state) ($1, $(($(now) - phase_start)) s)"
  local halves=""
  [ -z "$half_rss" ] || halves=$(printf ' (first half %+d, second half %+d)' $((half_rss - before_rss)) $((after_rss - half_rss)))
  printf '%s: rss %+d kB%s, fds %+d, threads %+d, crashes %d, hangs %d, damaged files %d\n' "$phase_name" \
    $((after_rss - before_rss)) "$halves" $((after_fds - before_fds)) $((after_threads - before_threads)) \
    $((crashes - phase_crashes)) $((hangs - phase_hangs)) $((damaged - phase_damaged)) >>"$work/summary"
  # A program started again within the phase is another program: its growth
  # against the first says nothing.
  local actions="${2:-0}" verdict
  if [ -z "$warm_actions" ] || [ "$actions" -le "$warm_actions" ]; then
    verdict="not judged ($actions actions)"
  elif [ "$crashes" -ne "$phase_crashes" ] || [ "$hangs" -ne "$phase_hangs" ]; then
    verdict="not judged (the program was started again)"
  else
    local later=$((actions - warm_actions)) allowed
    # Each thousand of actions begun is allowed the bound: the division rounds up first.
    # shellcheck disable=SC2017
    allowed=$(((later + 999) / 1000 * growth_kb_per_1000))
    verdict=$(printf 'rss %+d kB (at most %d), fds %+d, threads %+d over %d actions after the first %d' \
      $((after_rss - warm_rss)) "$allowed" $((after_fds - warm_fds)) $((after_threads - warm_threads)) "$later" "$warm_actions")
    if [ $((after_rss - warm_rss)) -gt "$allowed" ] || [ "$after_fds" -gt "$warm_fds" ] || [ "$after_threads" -gt "$warm_threads" ]; then
      grown=$((grown + 1))
      verdict="$verdict: GROWN"
    fi
  fi
  [ "$phase_hung" -eq "$hangs" ] || verdict="$verdict; the check after it restarted the program"
  echo "$phase_name: growth: $verdict" >>"$work/summary"
}

# What a root holds, less the program's log and what the soak keeps there.
root_files() { (cd "$VELQUIN_SYSTEM_ROOT" && find . \( -type f -o -type s -o -type l \) | sort); }

# A clean start and close first: what it leaves is what every close may leave.
start_app || { echo "soak: the program does not start ($log)" >&2; exit 1; }
answers || { echo "soak: the program does not answer after its start ($log)" >&2; exit 1; }
"$control" close >/dev/null 2>&1
wait "$app_pid" 2>/dev/null
root_files >"$work/files.clean"

start_app || { echo "soak: the program does not start ($log)" >&2; exit 1; }
# Settled: the first clicks and the pictures they show are in.
answers || { echo "soak: the program does not answer ($log)" >&2; exit 1; }
settle_workers
first_rss=$(rss_kb)
first_fds=$(fds)
: >"$work/summary"

# --- plug -------------------------------------------------------------------
phase_begin plug
for ((i = 1; i <= plugs; i++)); do
  [ "$i" -ne $((plugs / 2 + 1)) ] || phase_half
  phase_warm $((2 * (i - 1)))
  from=$(log_size)
  "$sim" unplug E1E5 5105 >/dev/null 2>&1
  if ! wait_log "$removed" "$from"; then
    check_alive "unplug $i" || continue
    restart_hung "no removal seen at unplug $i"
    "$sim" plug E1E5 5105 >/dev/null 2>&1
    continue
  fi
  from=$(log_size)
  "$sim" plug E1E5 5105 >/dev/null 2>&1
  if ! wait_log "$ready" "$from"; then
    check_alive "plug $i" || continue
    restart_hung "no bring-up seen at plug $i"
  fi
done
phase_end "$plugs plugs" $((2 * plugs))

# --- click ------------------------------------------------------------------
# The feature controls at their designed places, moved where the installed
# skin puts them.
targets="$work/targets"
for i in "${!pages[@]}"; do
  [ "$layout" -ne 1 ] || caption_row "$i" | place_rows 0 0
  page_rows "${pages[$i]}" | place_rows "$page_x" "$page_y"
done >"$targets"
target_count=$(wc -l <"$targets")
phase_begin click
clicks=0
dialogs=0
end=$(($(now) + click_seconds))
half=$(($(now) + click_seconds / 2))
while [ "$(now)" -lt "$end" ]; do
  while read -r name x y flags; do
    [ "$(now)" -lt "$end" ] || break
    [ -n "$half_rss" ] || [ "$(now)" -lt "$half" ] || phase_half
    phase_warm "$clicks"
    end=$((end + warm_pause))
    if [[ "$flags" == *M* ]]; then
      # A thumb or a speaker icon: a short drag.
      xdotool mousemove $((origin_x + x)) $((origin_y + y)) mousedown 1 \
        mousemove $((origin_x + x + 12)) $((origin_y + y + 6)) mousemove $((origin_x + x - 6)) $((origin_y + y - 3)) \
        mouseup 1 >/dev/null 2>&1
    else
      click "$x" "$y"
    fi
    clicks=$((clicks + 1))
    if ((clicks % 200 == 0)); then
      check_alive "clicking $name" || continue
      # A dialog would hold every later click: answered where it stands.
      answer_dialogs
      dialogs=$((dialogs + answered))
      "$client" probe --timeout $((patience * 1000)) >>"$work/probe.log" 2>&1 || restart_hung "pipe, clicking $name"
    fi
  done <"$targets"
  check_alive "clicking" || true
done
# A menu a click opened goes again.
xdotool key Escape >/dev/null 2>&1
answer_dialogs
dialogs=$((dialogs + answered))
echo "click: dialogs the clicks left open, answered: $dialogs" >>"$work/summary"
phase_end "$clicks clicks on $target_count controls" "$clicks"

# --- pipe -------------------------------------------------------------------
phase_begin pipe
for part in 1 2; do
  # Each half of the records and connections.
  records=$((part == 1 ? malformed / 2 : malformed - malformed / 2))
  connections=$((part == 1 ? idle / 2 : idle - idle / 2))
  "$client" malformed "$records" --seed "$RANDOM" >>"$work/pipe.log" 2>&1
  check_alive "malformed records" && { "$client" probe --timeout $((patience * 1000)) >>"$work/probe.log" 2>&1 || restart_hung "pipe, after malformed records"; }
  "$client" idle "$connections" --batch 32 --hold 20 >>"$work/pipe.log" 2>&1
  check_alive "idle connections" && { "$client" probe --timeout $((patience * 1000)) >>"$work/probe.log" 2>&1 || restart_hung "pipe, after idle connections"; }
  [ "$part" -eq 2 ] || phase_half
  pipe_actions=$((${pipe_actions:-0} + records + connections))
  phase_warm "$pipe_actions"
done
# Past the bound the server refuses; those it served before are still served.
"$client" idle 100 --batch 100 --hold 500 >>"$work/pipe.log" 2>&1
phase_end "$(tr '\n' ';' <"$work/pipe.log" | sed 's/;$//; s/;/; /g')" $((pipe_actions + 100))
long_last_rss=$(rss_kb)
long_last_fds=$(fds)

# --- kill -------------------------------------------------------------------
phase_begin kill
kill_first_rss=$before_rss
for ((i = 1; i <= kills; i++)); do
  # The switch clicked every 10 ms, each click a save; the kill comes during one.
  show_switch
  xdotool mousemove $((origin_x + switch_x)) $((origin_y + switch_y)) click --repeat 40 --delay 10 1 >/dev/null 2>&1 &
  clicker=$!
  sleep "0.$(printf '%02d' $((RANDOM % 40 + 5)))"
  if ! alive; then
    crashes=$((crashes + 1))
    reap
    echo "  crash: before kill $i, exit status $reaped (log: $log)"
  else
    kill -KILL "$app_pid"
    wait "$app_pid" 2>/dev/null
  fi
  wait "$clicker" 2>/dev/null
  if ! "$client" settings "$work/config.before" "$config" >>"$work/settings.log" 2>&1; then
    damaged=$((damaged + 1))
    cp "$config" "$work/config.damaged.$i"
    echo "  damaged: $config after kill $i (copy: $work/config.damaged.$i)"
    cp "$work/config.before" "$config"
  fi
  [ "$i" -lt "$kills" ] || break
  start_app || { hangs=$((hangs + 1)); echo "  hang: no start after kill $i (log: $log)"; dump_stacks; kill -KILL "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; start_app || exit 1; }
done
if [ "$kills" -gt 0 ]; then
  start_app || { echo "soak: the program does not start after the kills ($log)" >&2; exit 1; }
fi
phase_end "$kills kills, the last program a fresh one"
kill_last_rss=$(rss_kb)

# --- the end ----------------------------------------------------------------
settle_workers
last_rss=$(rss_kb)
last_fds=$(fds)
"$control" close >/dev/null 2>&1
close_end=$(($(now) + patience))
slow_close=$(($(now) + 10))
while alive && [ "$(now)" -lt "$close_end" ]; do
  # A close this slow is looked at while it lasts, even if it ends in time.
  if [ -n "$slow_close" ] && [ "$(now)" -ge "$slow_close" ]; then
    echo "  slow close: still running 10 s after the close record"
    dump_stacks
    slow_close=""
  fi
  sleep 0.05
done
if alive; then
  hangs=$((hangs + 1))
  echo "  hang: the close record did not end the program"
  kill -KILL "$app_pid"
fi
reap
status=$reaped
app_pid=""
[ "$status" -eq 0 ] || { crashes=$((crashes + 1)); echo "  crash: the program closed with status $status"; }
root_files >"$work/files.end"
left=$(comm -13 "$work/files.clean" "$work/files.end" | grep -v -e '^\./app\.log$')
left_count=$(printf '%s' "$left" | grep -c . || true)
if ! "$client" settings "$work/config.before" "$config" >>"$work/settings.log" 2>&1; then
  damaged=$((damaged + 1))
  echo "  damaged: $config at the end"
fi

echo
echo "soak summary (layout $layout, plugs $plugs, clicks ${click_seconds}s, malformed $malformed, idle $idle, kills $kills)"
cat "$work/summary"
echo "one program through plug, click and pipe: rss $first_rss -> $long_last_rss kB ($((long_last_rss - first_rss)) kB), fds $first_fds -> $long_last_fds"
echo "first program: rss $first_rss kB, fds $first_fds; last program: rss $last_rss kB, fds $last_fds (kill phase: first $kill_first_rss kB, last $kill_last_rss kB)"
echo "left-behind files: $left_count"
[ "$left_count" -eq 0 ] || printf '%s\n' "$left" | sed 's/^/  /'
echo "soak: crashes=$crashes hangs=$hangs damaged=$damaged left=$left_count grown=$grown"
[ "$crashes" -eq 0 ] && [ "$hangs" -eq 0 ] && [ "$damaged" -eq 0 ] && [ "$left_count" -eq 0 ] && [ "$grown" -eq 0 ]
