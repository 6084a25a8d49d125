#!/bin/bash
# Runs test cases against a program folder that a user has used: every item
# of BIN, but with the settings the program writes beside itself changed as a
# user changes them (German, the type-1 window, a saved equaliser profile,
# another page and lighting). The fixtures must lay out what ships, so the
# cases pass as they do against a fresh build.
#
#   used_program_folder.sh BIN TEST_PROGRAM GTEST_FILTER
set -euo pipefail

if [ $# -ne 3 ]; then
    echo "usage: $0 BIN TEST_PROGRAM GTEST_FILTER" >&2
    exit 2
fi
bin=$1 program=$2 filter=$3
# The links are made in another folder: a relative BIN would leave them pointing at nothing.
bin=$(cd "$bin" && pwd)

used=$(mktemp -d "${TMPDIR:-/tmp}/velquin-used-bin.XXXXXX")
trap 'rm -rf "$used"' EXIT
for item in "$bin"/*; do
    ln -s "$item" "$used/$(basename "$item")"
done
for file in SetupLayout.ini AppConfig-V1.ini AppConfig-V2.ini; do
    rm "$used/$file"
    cp "$bin/$file" "$used/$file"
done

# key=value where the key stands, keeping the line's end.
set_key() {
    grep -q "^$2=" "$1" || { echo "$0: $1 has no key $2" >&2; exit 2; }
    sed -i "s/^$2=[^\r]*/$2=$3/" "$1"
}
set_key "$used/SetupLayout.ini" AppLanguage German
set_key "$used/SetupLayout.ini" MainForm_UI_Type 1
set_key "$used/SetupLayout.ini" DefaultSkin Compact
set_key "$used/SetupLayout.ini" AppSkin Compact
for config in "$used/AppConfig-V1.ini" "$used/AppConfig-V2.ini"; do
    set_key "$config" AppMain_LastSelectGroup 11
    set_key "$config" EQ_LastSelectProfile 3
    set_key "$config" EQ_Current_Profile3 "6.0, 5.0, 4.0, 3.0, 2.0, 1.0, 0.0, -1.0, -2.0, -3.0"
    set_key "$config" LED_LastMode 3
    set_key "$config" MODE1_LED1_Color 0x00FF00
done

out=$(mktemp "${TMPDIR:-/tmp}/velquin-used-out.XXXXXX")
trap 'rm -rf "$used" "$out"' EXIT
status=0
VELQUIN_TEST_PROGRAM_DIR="$used" "$program" --gtest_filter="$filter" >"$out" 2>&1 || status=$?
cat "$out"
if [ "$status" -ne 0 ]; then
    echo "$0: $(basename "$program") failed against a used program folder" >&2
    exit "$status"
fi
# A filter that matches no case, or cases that all skip, pass without testing anything.
if ! grep -Eq '^\[  PASSED  \] [1-9]' "$out"; then
    echo "$0: no case of $(basename "$program") matching $filter ran" >&2
    exit 1
fi
