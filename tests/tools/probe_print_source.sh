#!/usr/bin/env bash
# corvant-probe print-source: a long word breaks at the width with nothing
# lost; a blank within the width breaks there and is dropped.
set -euo pipefail
probe="$1/corvant-probe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
lengths() { "$probe" print-source "$1" --width 80 | cut -f1 | tr '\n' ' '; }
printf '%0200d' 0 | tr 0 a > "$work/a.txt"
[ "$(lengths "$work/a.txt")" = "80 80 40 " ] || { echo "200 letters: $(lengths "$work/a.txt")"; exit 1; }
{ printf '%060d' 0 | tr 0 b; printf ' '; printf '%0100d' 0 | tr 0 c; } > "$work/b.txt"
[ "$(lengths "$work/b.txt")" = "60 80 20 " ] || { echo "60+100 letters: $(lengths "$work/b.txt")"; exit 1; }
joined=$("$probe" print-source "$work/b.txt" --width 80 | cut -f2 | tr -d '\n')
[ "${#joined}" -eq 160 ] || { echo "characters lost: ${#joined}"; exit 1; }
echo ok
