#!/usr/bin/env bash
# corvant-uiprobe selfdelete, blocking and gdi: the self-deleting dialog goes
# however it closes; a blocking wait keeps the timers running and answers a
# worker's box.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
uiprobe="$1/corvant-uiprobe"
expect() {  # expect WHAT OUTPUT LINE
  grep -qxF -- "$3" <<<"$2" || { echo "$1: no line '$3' in:"; echo "$2"; exit 1; }
}
out=$(kept "$uiprobe" selfdelete --do "key Esc")
expect "Esc" "$out" "destroyed=1"
out=$(kept "$uiprobe" selfdelete --fail-exchange --do "press ok")
expect "failed exchange" "$out" "destroyed=1"
expect "failed exchange" "$out" "box: Corvant Pro | Введите целое число. -> ok"
out=$(kept "$uiprobe" selfdelete --do "press cancel")
expect "cancel" "$out" "destroyed=1"
out=$(kept "$uiprobe" selfdelete --dump)
expect "still open" "$out" "destroyed=0"
grep -q "^value	edit	25	" <<<"$out" || { echo "dump lacks the field:"; echo "$out"; exit 1; }
out=$(kept "$uiprobe" blocking --ms 2000)
expect "blocking" "$out" "result=done"
ticks=$(sed -n 's/^ticks=//p' <<<"$out")
[ "$ticks" -ge 50 ] || { echo "only $ticks ticks in 2 s"; exit 1; }
out=$(kept "$uiprobe" blocking --ms 200 --fault --answer cancel)
expect "box in a wait" "$out" "box: Worker Error | blocking -> cancel"
expect "box in a wait" "$out" "result=cancelled"
# The drawing layer's pixel rules: a line leaves out its end pixel, a fill
# its right and bottom edges.
out=$(kept "$uiprobe" gdi line 0 3 10 3 --size 16x8 --pixel 9,3 --pixel 10,3)
[ "$out" = $'9,3 0,0,0\n10,3 255,255,255' ] || { echo "gdi line gave: $out"; exit 1; }
out=$(kept "$uiprobe" gdi fill 2 2 6 6 --brush 0xD98F6D --size 8x8 --pixel 2,2 --pixel 6,6)
[ "$out" = $'2,2 109,143,217\n6,6 255,255,255' ] || { echo "gdi fill gave: $out"; exit 1; }
if ! fails_cleanly "$uiprobe" selfdelete --do "jump 1,1" >/dev/null; then echo "an unknown step was accepted"; exit 1; fi
echo ok
