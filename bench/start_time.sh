#!/usr/bin/env bash
# Start time of the control application against an empty Qt window of the
# same size, and the application's CPU time while it idles with a device up.
#
#   bench/start_time.sh [-n RUNS] [--idle SECONDS] [--app PROGRAM]
#                       [--app-args "ARGS"] [--ready TEXT]
#                       [--layout 1|2] [--mic-signal LEVEL]
#
# (a) build/bench/velquin-empty-window: from process start to its line on
#     stdout when the window is first exposed;
# (b) build/bin/VelquinApp_x32 -NoParam (the switch the audio service gives
#     it, so it runs at once), VELQUIN_DEVICE=sim, VELQUIN_DEBUG=1, in a fresh
#     system root with the device-ID list imported and a simulated device
#     plugged: from process start to the first stderr line that starts with
#     the bring-up milestone (--ready), then closed through its control pipe with
#     velquin-app-control (SIGTERM if that fails);
# (c) the application's utime+stime over --idle seconds (default 10), 2 s after
#     its last timed start, from /proc/PID/stat;
# (d) each role's CPU time (all its threads, those ended included) when its line
#     came, a figure the machine's load changes far less than the wall time;
#     read from the process's CPU clock by build/bench/velquin-cpu-time (to the
#     microsecond; /proc/PID/stat rounds user and system time down to a tick
#     each, up to 20 ms off a start of 20 to 50 ms), from /proc/PID/stat where
#     that tool is missing; and the CPU time of its first thread alone, the
#     one that makes and shows the window (/proc/PID/task/PID/schedstat);
# (e) the application's close: to the end of the process from starting
#     velquin-app-control close (the tool's start and the server's wait for a
#     client included), and from the program's line for the close record;
# (f) the peak resident memory (VmHWM) of each role, up and settled, after its
#     last timed start (the empty window runs with --stay for it);
# (g) the time a virtual machine's host took from the CPUs the script may run
#     on while the programs started (/proc/stat's steal, whole clock ticks).
# Each role runs once untimed first (page cache; the application's one-time
# wait for a first device), then RUNS times (default 5). Prints each time, the
# medians and the ratios app/empty (targets: start at most 1.5, CPU at most 2.5,
# memory at most 1.6; idle at most 10 ms over 10 s; close at most 100 ms). Without $DISPLAY it
# runs itself under xvfb-run -a. --app and --app-args put another program in
# the application's role (it still gets -NoParam first). --layout runs a copy
# of the program's folder whose SetupLayout.ini asks for that main window;
# --mic-signal gives the simulated microphone that level (0-127), so that on
# layout 1 the level meter has buffers to show: `--layout 1 --mic-signal 64`
# measures the idle CPU with the meter running. Exit 0 when every run
# completed, 1 when one did not, 2 bad command line.
set -euo pipefail
export LC_ALL=C

here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(dirname "$here")"
build="${VELQUIN_BUILD_DIR:-$source_dir/build}"

runs=5
idle=10
app="$build/bin/VelquinApp_x32"
app_args=""
layout=""
mic_signal=""
# Written by the coordinator once every manager brought the plugged device up.
ready="##### Device ready (VID_E1E5&PID_5105) #####"
empty_ready="velquin-empty-window: exposed"
# The application's line when its pipe reader has the close record.
close_line="@@@@@ Application Close Message by NamedPipe @@@@@"
# Patience for one start, never a measure.
timeout=60
settle=2

usage() {
  sed -n '4,6p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

while [ $# -gt 0 ]; do
  case "$1" in
    -n) [ $# -ge 2 ] || usage; runs="$2"; shift 2 ;;
    --idle) [ $# -ge 2 ] || usage; idle="$2"; shift 2 ;;
    --app) [ $# -ge 2 ] || usage; app="$2"; shift 2 ;;
    --app-args) [ $# -ge 2 ] || usage; app_args="$2"; shift 2 ;;
    --ready) [ $# -ge 2 ] || usage; ready="$2"; shift 2 ;;
    --layout) [ $# -ge 2 ] || usage; layout="$2"; shift 2 ;;
    --mic-signal) [ $# -ge 2 ] || usage; mic_signal="$2"; shift 2 ;;
    *) usage ;;
  esac
done
[[ "$runs" =~ ^[1-9][0-9]*$ && "$idle" =~ ^[0-9]+$ ]] || usage
[[ -z "$layout" || "$layout" =~ ^[12]$ ]] || usage
[[ -z "$mic_signal" || ( "$mic_signal" =~ ^[0-9]+$ && "$mic_signal" -le 127 ) ]] || usage

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" -n "$runs" --idle "$idle" --app "$app" \
    --app-args "$app_args" --ready "$ready" ${layout:+--layout "$layout"} ${mic_signal:+--mic-signal "$mic_signal"}
fi
# Real windows on the X server, whatever the caller's test settings say.
export QT_QPA_PLATFORM=xcb
unset VELQUIN_SYSTEM_ROOT

empty="$build/bench/velquin-empty-window"
cpu_clock="$build/bench/velquin-cpu-time"
sim="$build/bin/velquin-sim"
import="$build/bin/velquin-import-device-ids"
control="$build/bin/velquin-app-control"
for f in "$empty" "$app" "$sim" "$import" "$control"; do
  [ -x "$f" ] || { echo "start_time: $f is missing (build first)" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/velquin-start-time-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The layout is read from SetupLayout.ini beside the program: a copy of its
# folder gets the one asked for.
if [ -n "$layout" ]; then
  from="$(dirname "$app")"
  mkdir -p "$work/program"
  for item in "$(basename "$app")" SetupLayout.ini AppConfig-V1.ini AppConfig-V2.ini DeviceConfig.ini \
              DeviceActive.ico DeviceUnactive.ico Skin Language; do
    if [ -e "$from/$item" ]; then cp -r "$from/$item" "$work/program/"; fi
  done
  sed -i "s/^MainForm_UI_Type=[0-9]*/MainForm_UI_Type=$layout/" "$work/program/SetupLayout.ini"
  app="$work/program/$(basename "$app")"
fi

now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }

# The CPUs this script may run on (taskset), as listed in /proc/self/status.
allowed_cpus=$(awk '/^Cpus_allowed_list:/ {print $2}' /proc/self/status)

# Time the virtual machine's host took from the CPUs this script may run on,
# in clock ticks (/proc/stat's "steal"): the programs were ready to run, the
# host ran something else. 0 on a machine of its own.
steal_ticks() {
  awk -v list="$allowed_cpus" '
    BEGIN {
      n = split(list, parts, ",")
      for (i = 1; i <= n; i++) {
        if (split(parts[i], r, "-") == 2) { for (c = r[1]; c <= r[2]; c++) on[c] = 1 } else on[parts[i]] = 1
      }
    }
    /^cpu[0-9]+ / { c = substr($1, 4); if (c in on) sum += $9 }
    END { print sum + 0 }' /proc/stat
}

# Starts "$@" with its `stream` (stdout or stderr) on a pipe and the other
# stream in $log; returns once a line holds `text`. Sets run_pid and run_ms.
# grep watches the pipe (bash's read takes a pipe one byte at a time, which
# would time the reading of a talkative program's lines, not its start) and
# then drains it, so the program never blocks on a full pipe.
run_until() {
  local text="$1" stream="$2" log="$3"
  shift 3
  local t0 fd stamp fifo="$work/ready.fifo" steal0
  rm -f "$fifo"
  mkfifo "$fifo"
  steal0=$(steal_ticks)
  t0=$(now_us)
  if [ "$stream" = stdout ]; then
    exec {fd}< <(exec "$@" 2>>"$log")
  else
    exec {fd}< <(exec "$@" 2>&1 >>"$log")
  fi
  run_pid=$!
  {
    if grep -m1 -F -- "$text" >>"$log"; then
      local at thread_ns=0
      at=$(now_us)
      # The window's thread first, by a builtin read: the process goes on
      # drawing while the CPU tool starts.
      read -r thread_ns _ <"/proc/$run_pid/task/$run_pid/schedstat" 2>/dev/null || thread_ns=0
      echo "$at $(cpu_ms "$run_pid" 2>/dev/null || echo 0) $((thread_ns / 1000))" >"$fifo"
    else
      echo fail >"$fifo"
    fi
    # Later lines get the time they came (read takes a pipe byte by byte, but
    # the program is quiet by then), so the close figure can start at the
    # program's own line for the close record.
    local line
    while IFS= read -r line; do echo "@$EPOCHREALTIME $line"; done >>"$log"
  } <&"$fd" &
  exec {fd}<&-
  local cpu=0 thread_cpu=0
  if ! IFS=' ' read -r -t "$timeout" stamp cpu thread_cpu <"$fifo" || [ "$stamp" = fail ]; then
    echo "start_time: no line \"$text\" from $1 within ${timeout}s (log: $log)" >&2
    kill -KILL "$run_pid" 2>/dev/null || true
    return 1
  fi
  run_steal_ticks=$(($(steal_ticks) - steal0))
  run_ms=$(((stamp - t0) / 1000))
  run_cpu_ms=$cpu
  run_thread_cpu_us=$thread_cpu
}

alive() { [ -e "/proc/$1" ] && ! grep -q '^[0-9]* (.*) Z' "/proc/$1/stat" 2>/dev/null; }

# Waits up to $2 seconds for process $1 to end; polls every 2 ms, so that the
# close figure is not the poll's.
wait_end() {
  local end=$((SECONDS + $2))
  while alive "$1"; do
    [ $SECONDS -lt $end ] || return 1
    read -r -t 0.002 <>"$work/tick.fifo" || true
  done
}

cpu_ms() {
  if [ -x "$cpu_clock" ]; then
    local us
    us=$("$cpu_clock" "$1") || return 1
    echo $((us / 1000))
    return
  fi
  local stat rest
  stat="$(cat "/proc/$1/stat")"
  rest="${stat##*) }"
  # shellcheck disable=SC2086
  set -- $rest
  echo $(((${12} + ${13}) * 1000 / $(getconf CLK_TCK)))
}

peak_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status"; }

closed_by_pipe=0
closed_by_signal=0

# Ends the application-role process: its close command first. Sets close_ms
# when the command closed it.
close_app() {
  local pid="$1" root="$2" t0
  close_ms=""
  t0=$(now_us)
  if VELQUIN_SYSTEM_ROOT="$root" "$control" close >>"$work/close.log" 2>&1 && wait_end "$pid" 10; then
    local end at
    end=$(now_us)
    close_ms=$(((end - t0) / 1000))
    # The drain writes the program's last lines as it ends.
    sleep 0.1
    at=$(grep -F -m1 -- "$close_line" "$3" | sed -n 's/^@\([0-9]*\)\.\([0-9]*\) .*/\1\2/p')
    if [ -n "$at" ]; then record_times+=($(((end - at) / 1000))); fi
    closed_by_pipe=$((closed_by_pipe + 1))
    return
  fi
  closed_by_signal=$((closed_by_signal + 1))
  kill -TERM "$pid" 2>/dev/null || true
  wait_end "$pid" 5 || kill -KILL "$pid" 2>/dev/null || true
}

# $1: measure the peak memory too.
run_empty() {
  run_until "$empty_ready" stdout "$work/empty.log" "$empty" --stay || return 1
  if [ "${1:-}" = idle ]; then
    sleep "$settle"
    empty_peak_kb=$(peak_kb "$run_pid")
  fi
  kill -TERM "$run_pid" 2>/dev/null || true
  wait_end "$run_pid" 10 || kill -KILL "$run_pid" 2>/dev/null || true
}

# $1: measure the idle CPU time too.
run_app() {
  local root log
  root="$(mktemp -d "$work/root-XXXXXX")"
  log="$root.log"
  export VELQUIN_SYSTEM_ROOT="$root" VELQUIN_DEVICE=sim VELQUIN_DEBUG=1
  if ! "$import" >>"$log" 2>&1 || ! "$sim" plug E1E5 5105 >>"$log" 2>&1 ||
     { [ -n "$mic_signal" ] && ! "$sim" endpoint E1E5 5105 set mic-signal "$mic_signal" >>"$log" 2>&1; }; then
    echo "start_time: the simulated machine could not be set up (log: $log)" >&2
    return 1
  fi
  # shellcheck disable=SC2086
  if ! run_until "$ready" stderr "$log" "$app" -NoParam $app_args; then
    unset VELQUIN_SYSTEM_ROOT VELQUIN_DEVICE VELQUIN_DEBUG
    return 1
  fi
  if [ "${1:-}" = idle ]; then
    sleep "$settle"
    local before
    before=$(cpu_ms "$run_pid")
    sleep "$idle"
    idle_cpu_ms=$(($(cpu_ms "$run_pid") - before))
    app_peak_kb=$(peak_kb "$run_pid")
  fi
  close_app "$run_pid" "$root" "$log"
  if [ -n "$close_ms" ]; then close_times+=("$close_ms"); fi
  unset VELQUIN_SYSTEM_ROOT VELQUIN_DEVICE VELQUIN_DEBUG
}

ms_of_us() { awk -v u="$1" 'BEGIN {printf "%.1f", u / 1000}'; }

median() { tr ' ' '\n' | sort -n | awk '{v[NR]=$1} END {if (NR % 2) print v[(NR+1)/2]; else printf "%.1f\n", (v[NR/2]+v[NR/2+1])/2}'; }

empty_times=()
app_times=()
empty_cpu=()
app_cpu=()
empty_thread_cpu=()
app_thread_cpu=()
empty_steal=0
app_steal=0
close_times=()
record_times=()
idle_cpu_ms=""
empty_peak_kb=""
app_peak_kb=""
failed=0
mkfifo "$work/tick.fifo"

run_empty || failed=1
run_app || failed=1
close_times=()
record_times=()
for ((i = 1; i <= runs && !failed; i++)); do
  extra=""
  [ "$i" -eq "$runs" ] && extra=idle
  if run_empty $extra; then
    empty_times+=("$run_ms")
    empty_cpu+=("$run_cpu_ms")
    empty_thread_cpu+=("$(ms_of_us "$run_thread_cpu_us")")
    empty_steal=$((empty_steal + run_steal_ticks))
  else
    failed=1
    break
  fi
  if run_app $extra; then
    app_times+=("$run_ms")
    app_cpu+=("$run_cpu_ms")
    app_thread_cpu+=("$(ms_of_us "$run_thread_cpu_us")")
    app_steal=$((app_steal + run_steal_ticks))
  else
    failed=1
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "start_time: a run did not complete" >&2
  exit 1
fi

empty_median=$(echo "${empty_times[*]}" | median)
app_median=$(echo "${app_times[*]}" | median)
ratio=$(awk -v a="$app_median" -v e="$empty_median" 'BEGIN {printf "%.2f", a / e}')
verdict=$(awk -v r="$ratio" 'BEGIN {print (r <= 1.5) ? "met" : "not met"}')
empty_cpu_median=$(echo "${empty_cpu[*]}" | median)
app_cpu_median=$(echo "${app_cpu[*]}" | median)
cpu_ratio=$(awk -v a="$app_cpu_median" -v e="$empty_cpu_median" 'BEGIN {printf "%.2f", (e > 0) ? a / e : 0}')
cpu_verdict=$(awk -v r="$cpu_ratio" 'BEGIN {print (r > 0 && r <= 2.5) ? "met" : "not met"}')
empty_thread_median=$(echo "${empty_thread_cpu[*]}" | median)
app_thread_median=$(echo "${app_thread_cpu[*]}" | median)
thread_ratio=$(awk -v a="$app_thread_median" -v e="$empty_thread_median" 'BEGIN {printf "%.2f", (e > 0) ? a / e : 0}')
tick_ms=$(awk -v h="$(getconf CLK_TCK)" 'BEGIN {print 1000 / h}')
empty_steal_ms=$(awk -v t="$empty_steal" -v m="$tick_ms" -v n="$runs" 'BEGIN {printf "%.1f", t * m / n}')
app_steal_ms=$(awk -v t="$app_steal" -v m="$tick_ms" -v n="$runs" 'BEGIN {printf "%.1f", t * m / n}')
cpu_source=$(if [ -x "$cpu_clock" ]; then echo "process CPU clock"; else echo "/proc stat, whole ticks"; fi)
close_median=$(if [ ${#close_times[@]} -gt 0 ]; then echo "${close_times[*]}" | median; else echo none; fi)
record_median=$(if [ ${#record_times[@]} -gt 0 ]; then echo "${record_times[*]}" | median; else echo none; fi)
close_verdict=$(awk -v c="$record_median" 'BEGIN {print (c != "none" && c <= 100) ? "met" : "not met"}')
idle_verdict=$(awk -v c="$idle_cpu_ms" -v s="$idle" 'BEGIN {print (s > 0 && c * 10 / s <= 10) ? "met" : "not met"}')
peak_ratio=$(awk -v a="$app_peak_kb" -v e="$empty_peak_kb" 'BEGIN {printf "%.2f", (e > 0) ? a / e : 0}')
peak_verdict=$(awk -v r="$peak_ratio" 'BEGIN {print (r > 0 && r <= 1.6) ? "met" : "not met"}')

echo "start time, $runs runs each, ms from process start"
echo "  empty window 1000x700 (to first expose):  ${empty_times[*]}  median $empty_median"
echo "  $(basename "$app") -NoParam (to \"$ready\"):  ${app_times[*]}  median $app_median"
echo "  ratio app/empty: $ratio (target at most 1.5: $verdict)"
echo "  CPU time to the line, ms: empty ${empty_cpu[*]}  median $empty_cpu_median; app ${app_cpu[*]}  median $app_cpu_median; ratio $cpu_ratio (target at most 2.5: $cpu_verdict; $cpu_source)"
echo "  the window's thread alone, CPU ms to the line: empty ${empty_thread_cpu[*]}  median $empty_thread_median; app ${app_thread_cpu[*]}  median $app_thread_median; ratio $thread_ratio (no target: the share of the start no other thread can take)"
echo "  host steal on CPUs $allowed_cpus during a start, ms: empty $empty_steal_ms, app $app_steal_ms (mean of whole ticks; above a few ms the times are the host's more than the programs')"
echo "  application runs closed through the control pipe: $closed_by_pipe, by SIGTERM: $closed_by_signal (warm-up included)"
echo "close of $(basename "$app"), ms to the end of the process"
echo "  from starting the close command (its own start included): ${close_times[*]}  median $close_median"
echo "  from the program's line for the close record: ${record_times[*]}  median $record_median (target at most 100: $close_verdict)"
echo "idle CPU of $(basename "$app") over ${idle}s with the simulated device up${layout:+, layout $layout}${mic_signal:+, microphone signal $mic_signal}: ${idle_cpu_ms} ms (target at most 10 per 10 s: $idle_verdict)"
echo "peak memory (VmHWM): empty window ${empty_peak_kb} kB, $(basename "$app") ${app_peak_kb} kB, ratio $peak_ratio (target at most 1.6: $peak_verdict)"
echo "start_time: empty_ms=$empty_median app_ms=$app_median ratio=$ratio empty_cpu_ms=$empty_cpu_median app_cpu_ms=$app_cpu_median cpu_ratio=$cpu_ratio empty_thread_cpu_ms=$empty_thread_median app_thread_cpu_ms=$app_thread_median thread_cpu_ratio=$thread_ratio empty_steal_ms=$empty_steal_ms app_steal_ms=$app_steal_ms close_ms=$close_median record_close_ms=$record_median idle_cpu_ms=$idle_cpu_ms empty_peak_kb=$empty_peak_kb app_peak_kb=$app_peak_kb peak_ratio=$peak_ratio"
