#!/usr/bin/env bash
# corvant-uiprobe strategy-sheet as a user drives a placed strategy's own
# sheet: the automatic mode turns debugging off, the View page's flags and
# colours alone change nothing that needs a new run, an input set to a range
# through the parameter dialog is taken and recalculates.
set -euo pipefail
source "$(dirname "$0")/lib/uiprobe_home.sh" "$1"
for i in $(seq 0 59); do
  d=$((5 + (10 + i) / 24)); h=$(((10 + i) % 24))
  c=$(awk -v i="$i" 'BEGIN { printf "%.4f", 1.30 + 0.002 * ((i * 7) % 11) }')
  printf '2009-01-%02d %02d:00,%s,%s,%s,%s,100\n' "$d" "$h" "$c" "$c" "$c" "$c"
done > "$tmp/bars.csv"
printf '%s' 'Inputs: Len(10); If Close > Close[Len] Then Buy This Bar on Close; If Close < Close[Len] Then Sell This Bar on Close;' > "$tmp/s1.txt"
"$probe" script compile --kind signal --name S1 "$tmp/s1.txt" "$S/S1.stl" > /dev/null
printf 'QVCS\x40\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00S1\x00\x00\x00\x00\x00\x00\x00\x00' \
  > "$S/OPT.qvs"
run() { "$uiprobe" strategy-sheet OPT --bars "$tmp/bars.csv" "$@" 2>&1; }
field() {  # output, id, column (1-based): the control's cell
  awk -F'\t' -v id="$2" -v col="$3" '$1 == id { print $col; exit }' <<<"$1"
}

# Being placed: debugging is offered, and the automatic mode takes it away.
out=$(run --new --do "check 1274" --dump)
[ "$(field "$out" 1274 8)$(field "$out" 1274 9)$(field "$out" 1274 10)" = 111 ] || { echo "1274 before: $out"; exit 1; }
out=$(run --new --do "check 1274" --do "select 437 Автоматический" --dump)
[ "$(field "$out" 1274 9)$(field "$out" 1274 10)" = 00 ] || { echo "1274 after: $out"; exit 1; }
has "$out" "result=none"
# Placed before: no debugging box.
out=$(run --dump)
[ "$(field "$out" 1274 8)" = 0 ] || { echo "1274 placed: $out"; exit 1; }

# The View page alone: flags and colours taken, no change to run.
out=$(run --new --popup pick:3 --do "tab 1" --do "uncheck 445" --do "press 430" --do "press ok")
has "$out" "props 0 0 0 0 0 1"
has "$out" "colors 0xFF0000 0x003300 0xFF00FF 0xFF0000"
has "$out" "changed=0"

# A range through the Inputs page's parameter dialog.
out=$(run --new --do "select tabs S1" --do "select 1137 LEN" --do "press 1052" --do "check 420" \
  --do "set 408 5" --do "set 409 20" --do "set 410 5" --do "press ok" --do "press ok")
has "$out" "dialog 400"
has "$out" "input S1.LEN=5..20:5"
has "$out" "changed=1"

# The mode and a spread; a spread that is no whole number is refused first
# (a decimal comma is typed and read, so "0,5" is refused, never 5 points).
out=$(run --do "select 437 Полуавтоматический" --do "set 441 x" --do "press ok" --do "set 441 0,5" --do "press ok" \
      --do "set 441 7,0" --do "press ok")
has "$out" "box: Параметры | Поле «Спред продажи»: «x» — не целое число. Введите целое число. -> ok"
has "$out" "box: Параметры | Поле «Спред продажи»: «0,5» — не целое число. Введите целое число. -> ok"
has "$out" "props 1 0 0 7 1 1"
has "$out" "changed=1"
echo ok
