#!/usr/bin/env bash
# corvant-uiprobe selfdelete and blocking: the self-deleting dialog goes
# however it closes; a blocking wait keeps the timers running and answers a
# worker's box.
set -euo pipefail
uiprobe="$1/corvant-uiprobe"
expect() {  # expect WHAT OUTPUT LINE
  grep -qxF -- "$3" <<<"$2" || { echo "$1: no line '$3' in:"; echo "$2"; exit 1; }
}
out=$("$uiprobe" selfdelete --do "key Esc" 2>/dev/null)
expect "Esc" "$out" "destroyed=1"
out=$("$uiprobe" selfdelete --fail-exchange --do "press ok" 2>/dev/null)
expect "failed exchange" "$out" "destroyed=1"
expect "failed exchange" "$out" "box: Corvant Pro | Введите целое число. -> ok"
out=$("$uiprobe" selfdelete --do "press cancel" 2>/dev/null)
expect "cancel" "$out" "destroyed=1"
out=$("$uiprobe" selfdelete --dump 2>/dev/null)
expect "still open" "$out" "destroyed=0"
grep -q "^value	edit	25	" <<<"$out" || { echo "dump lacks the field:"; echo "$out"; exit 1; }
out=$("$uiprobe" blocking --ms 2000 2>/dev/null)
expect "blocking" "$out" "result=done"
ticks=$(sed -n 's/^ticks=//p' <<<"$out")
[ "$ticks" -ge 50 ] || { echo "only $ticks ticks in 2 s"; exit 1; }
out=$("$uiprobe" blocking --ms 200 --fault --answer cancel 2>/dev/null)
expect "box in a wait" "$out" "box: Worker Error | blocking -> cancel"
expect "box in a wait" "$out" "result=cancelled"
if "$uiprobe" selfdelete --do "jump 1,1" >/dev/null 2>&1; then echo "an unknown step was accepted"; exit 1; fi
echo ok
