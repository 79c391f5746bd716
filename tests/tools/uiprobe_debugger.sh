#!/usr/bin/env bash
# corvant-uiprobe debugger and debug-output: an indicator stepped through on
# a headless chart as a user does it, a watch, stopping; the debug output
# window showing and clearing a chart's output.
set -euo pipefail
probe="$1/corvant-probe"
uiprobe="$1/corvant-uiprobe"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export CORVANT_HOME="$tmp/home"
mkdir -p "$CORVANT_HOME/SCRIPTS"
has() {  # output, line
  grep -qxF -- "$2" <<<"$1" || { echo "missing '$2' in:"; echo "$1"; exit 1; }
}

printf 'Value1 = Close; Value2 = Value1 * 2; Plot1(Value2);' >"$tmp/ind.txt"
"$probe" script compile --kind indicator --name IND "$tmp/ind.txt" "$CORVANT_HOME/SCRIPTS/IND.itl" >/dev/null
printf 'time,open,high,low,close,volume\n2009-01-05 10:00,1.5,1.7,1.4,1.6,10\n2009-01-05 10:01,1.6,1.8,1.5,1.55,10\n2009-01-05 10:02,1.55,1.6,1.5,1.58,10\n' >"$tmp/bars.csv"

out=$("$uiprobe" debugger IND --bars "$tmp/bars.csv" --dump 2>/dev/null)
grep -q '^line [0-9]* \* *VALUE1 = CLOSE' <<<"$out" || { echo "first stop: $out"; exit 1; }
has "$out" "field 1263 1"
has "$out" "field 1271 1.5"
has "$out" "stack IND"
has "$out" "run stopped"

out=$("$uiprobe" debugger IND --bars "$tmp/bars.csv" --do "press 1260" --do "set 1268 Close > Open" \
  --do "press 1270" --dump 2>/dev/null)
grep -q '^line [0-9]* \* *VALUE2 = VALUE1 \* 2' <<<"$out" || { echo "second stop: $out"; exit 1; }
has "$out" "local VALUE1=1.6"
has "$out" "result true"

out=$("$uiprobe" debugger IND --bars "$tmp/bars.csv" --do "press 2" --dump 2>/dev/null)
has "$out" "run ended"

out=$("$uiprobe" debug-output --text a --append b --dump 2>/dev/null)
has "$out" 'text a\nb'
out=$("$uiprobe" debug-output --text a --append b --do "press 1232" --dump 2>/dev/null)
has "$out" 'text '
has "$out" 'chart '
exit 0
