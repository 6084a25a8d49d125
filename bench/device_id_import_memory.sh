#!/usr/bin/env bash
# Peak resident memory of the device-ID importer on a big DeviceConfig.ini,
# against the size of that file.
#
#   bench/device_id_import_memory.sh [-n ENTRIES] [--bin FOLDER]
#
# Makes a DeviceConfig.ini of ENTRIES (default 761440) distinct device IDs with
# build/bin/velquin-make-device-ids (in batches, the keys renumbered
# Device1..DeviceN), imports it with velquin-import-device-ids into a fresh
# system root under /usr/bin/time -v, and prints the file's size, the peak
# resident set (kB), the wall time and the ratio peak/file, with the target:
# a peak under 4 times the file. Exit 1 when the target is missed.
set -euo pipefail

entries=761440
bin="$(cd "$(dirname "$0")/.." && pwd)/build/bin"
while [ $# -gt 0 ]; do
    case "$1" in
        -n) entries="$2"; shift 2 ;;
        --bin) bin="$2"; shift 2 ;;
        *) echo "usage: $0 [-n ENTRIES] [--bin FOLDER]" >&2; exit 2 ;;
    esac
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/list" "$work/root"

# Device IDs USB\VID_vvvv&PID_pppp counted up from VID_0001.
batch=20000
{
    made=0
    while [ "$made" -lt "$entries" ]; do
        count=$(( entries - made < batch ? entries - made : batch ))
        ids=$(awk -v from="$made" -v n="$count" 'BEGIN {
            for (i = from; i < from + n; ++i) printf "USB\\VID_%04X&PID_%04X\n", int(i / 65536) + 1, i % 65536 }')
        # shellcheck disable=SC2086
        "$bin/velquin-make-device-ids" $ids | tr -d '\r' | grep '^Device'
        made=$(( made + count ))
    done
} | awk 'BEGIN { printf "[AUDIO_VID_PID]\r\n" } { sub(/^Device[0-9]+=/, ""); printf "Device%d=%s\r\n", NR, $0 }' \
    > "$work/list/DeviceConfig.ini"

file_bytes=$(stat -c %s "$work/list/DeviceConfig.ini")
VELQUIN_SYSTEM_ROOT="$work/root" /usr/bin/time -v "$bin/velquin-import-device-ids" "$work/list" \
    > "$work/out" 2> "$work/time" || { cat "$work/out" "$work/time" >&2; exit 1; }
peak_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$work/time")
file_kb=$(( (file_bytes + 1023) / 1024 ))
cat "$work/out"
awk -v e="$entries" -v f="$file_kb" -v p="$peak_kb" -v w="$wall" 'BEGIN {
    printf "entries %d, file %d kB, peak %d kB, wall %s, peak/file %.2f (target: under 4)\n", e, f, p, w, p / f
    exit (p < 4 * f) ? 0 : 1 }'
