#!/usr/bin/env bash
# git's text form of a settings or language file (the diff driver "ini" of
# .gitattributes): UTF-16LE files, which git takes for binary, as UTF-8; the
# others as they are. Once per clone:
#   git config diff.ini.textconv "bash scripts/ini-textconv.sh"
set -euo pipefail
if [ "$(head -c 2 "$1" | od -An -tx1 | tr -d ' \n')" = fffe ]; then
  iconv -f UTF-16LE -t UTF-8 "$1"
else
  cat "$1"
fi
