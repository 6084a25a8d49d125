#!/usr/bin/env bash
# Checks that every source file of a batched (unity) tree compiles on its own,
# as it does in a build without batching (a compiler launcher such as ccache,
# -DCMAKE_UNITY_BUILD=OFF): in a batch a file also sees what the files before
# it included and declared, so a missing include goes unnoticed there. Each
# file but the first of its batch, which has nothing before it, is compiled
# with its batch's own command and -fsyntax-only. What a file read is kept in
# BUILD_DIR/compiled-alone/, so a later run checks again only the files that
# changed, or whose headers or command did.
#
#   compiled-alone.sh BUILD_DIR [JOBS]
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [JOBS]" >&2
  exit 2
fi
build=$1 jobs=${2:-$(nproc)}
commands="$build/compile_commands.json"
if [ ! -f "$commands" ]; then
  echo "$0: $commands is missing: configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/velquin-alone.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One line per file to check: the folder, the batch's command without its
# output and input, the file. CMake writes one "key": "value" line each, the
# value JSON-escaped (\" and \\).
unjson() { sed -e 's/^ *"[a-z]*": "//' -e 's/",\{0,1\}$//' -e 's/\\"/"/g' -e 's/\\\\/\\/g'; }
dir="" cmd=""
while IFS= read -r line; do
  case "$line" in
    *'"directory": '*) dir=$(unjson <<<"$line") ;;
    *'"command": '*) cmd=$(unjson <<<"$line") ;;
    *'"file": '*)
      file=$(unjson <<<"$line")
      case "$file" in */Unity/unity_*_cxx.cxx) ;; *) continue ;; esac
      cmd=${cmd% -c *}
      cmd=${cmd% -o *}
      sed -n 's/^#include "\(.*\)"$/\1/p' "$file" | tail -n +2 | while IFS= read -r source; do
        printf '%s\t%s\t%s\n' "$dir" "$cmd" "$source"
      done
      ;;
  esac
done <"$commands" >"$work/list"

count=$(wc -l <"$work/list")
if [ "$count" = 0 ]; then
  echo "$0: no batched file in $build: each is compiled on its own there already"
  exit 0
fi

# check N: compiles line N of the list, unless nothing it read is newer than
# its last check; its messages go to a file of its own.
stamps=$(mkdir -p "$build/compiled-alone" && cd "$build/compiled-alone" && pwd)
export work stamps
check() {
  local dir cmd source stamp
  IFS=$'\t' read -r dir cmd source < <(sed -n "$1p" "$work/list")
  stamp=$stamps/$(printf '%s\t%s' "$cmd" "$source" | md5sum | cut -c1-32).d
  # A file it read that is gone counts as changed.
  if [ -f "$stamp" ] && { sed -e 's/\\$//' -e 's/^checked://' "$stamp" |
      xargs -r sh -c 'find "$@" -newer "$0" -print -quit' "$stamp" 2>/dev/null || echo gone; } | { ! read -r _; }; then
    return 0
  fi
  rm -f "$stamp"
  (cd "$dir" && eval "$cmd -fsyntax-only -MD -MT checked -MF \"\$stamp.new\" \"\$source\"") >"$work/$1.out" 2>&1 &&
    mv "$stamp.new" "$stamp" || { rm -f "$stamp.new"; echo "$source" >"$work/$1.failed"; }
}
export -f check
seq "$count" | xargs -P "$jobs" -I{} bash -c 'check {}'

failed=0
for f in "$work"/*.failed; do
  [ -e "$f" ] || continue
  failed=$((failed + 1))
  echo "==== $(cat "$f") does not compile on its own:"
  cat "${f%.failed}.out"
done
if [ "$failed" -gt 0 ]; then
  echo "$0: $failed of $count batched files do not compile on their own (include what they use)" >&2
  exit 1
fi
echo "$0: all $count batched files compile on their own"
