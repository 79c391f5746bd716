#!/usr/bin/env bash
# corvant-uiprobe optreport: a strategy optimised on a headless chart; the
# chart window hears the pass count, the progress and the end, the report
# lists every pass with the most profitable first, and the best value
# becomes the input's text.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
uiprobe="$1/corvant-uiprobe"
probe="$1/corvant-probe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
export CORVANT_HOME="$work/home"
scripts="$CORVANT_HOME/SCRIPTS"
mkdir -p "$scripts"
for i in $(seq 0 59); do
  d=$((5 + (10 + i) / 24)); h=$(((10 + i) % 24))
  c=$(awk -v i="$i" 'BEGIN { printf "%.4f", 1.30 + 0.002 * ((i * 7) % 11) }')
  printf '2009-01-%02d %02d:00,%s,%s,%s,%s,100\n' "$d" "$h" "$c" "$c" "$c" "$c"
done > "$work/bars.csv"
printf '%s' 'Inputs: Len(10); If Close > Close[Len] Then Buy This Bar on Close; If Close < Close[Len] Then Sell This Bar on Close;' > "$work/s1.txt"
"$probe" script compile --kind signal --name S1 "$work/s1.txt" "$scripts/S1.stl" > /dev/null
printf 'QVCS\x40\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00S1\x00\x00\x00\x00\x00\x00\x00\x00' \
  > "$scripts/OPT.qvs"

out=$("$uiprobe" optreport OPT --bars "$work/bars.csv" --input S1.LEN=5..20:5 --dump 2>&1)
[ "$(grep -c '^message 224 ' <<<"$out")" -eq 3 ] || fail "progress: $out"
grep -qx 'message 222 w=4' <<<"$out" || fail "start: $out"
grep -qx 'message 223 w=1' <<<"$out" || fail "end: $out"
[ "$(grep -c '^row 415: ' <<<"$out")" -eq 4 ] || fail "rows: $out"
# Profits fall down the list.
profits=$(sed -n 's/^row 415: [0-9]*|\([^|]*\)|.*/\1/p' <<<"$out")
sort -g -r <<<"$profits" | diff - <(cat <<<"$profits") > /dev/null || fail "order: $profits"
best=$(sed -n 's/^row 415: [0-9]*|[^|]*|[^|]*|[^|]*|\(.*\)$/\1/p' <<<"$out" | head -1)
grep -qx "input S1.LEN=$best" <<<"$out" || fail "input after: $out"

# The priority dialog takes the first step; then a click on the pass
# column's header orders the rows by pass.
out=$("$uiprobe" optreport OPT --bars "$work/bars.csv" --input S1.LEN=5..20:5 --do "press ok" --do "header 415 0" --dump 2>&1)
passes=$(sed -n 's/^row 415: \([0-9]*\)|.*/\1/p' <<<"$out" | tr '\n' ' ')
[ "$passes" = "1 2 3 4 " ] || fail "by pass: $passes / $out"
# --png draws the report as it stands after the steps: a picture of the
# report's size with its rows on it, not the priority dialog.
"$uiprobe" optreport OPT --bars "$work/bars.csv" --input S1.LEN=5..20:5 --do "press ok" --png "$work/report.png" \
  > "$work/png.out" 2>&1 || fail "png run: $(cat "$work/png.out")"
[ -s "$work/report.png" ] || fail "no picture: $(cat "$work/png.out")"
[ "$(head -c 8 "$work/report.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "not a PNG"
fails_cleanly "$uiprobe" optreport OPT --bars "$work/bars.csv" --input S1.LEN=5..20:5 --do "press ok" --do "header 415 9" >/dev/null ||
  fail "a column that is not there (or a crash)"
# Five-digit pass numbers show whole in the pass column.
out=$("$uiprobe" optreport OPT --bars "$work/bars.csv" --input S1.LEN=1..11269:1 --dump 2>&1)
[ "$(grep -c '^row 415: ' <<<"$out")" -eq 11269 ] || fail "rows of the long run: $(grep -c '^row 415: ' <<<"$out")"
grep -q '^row 415: 11269|' <<<"$out" || fail "pass 11269 cut: $(grep '^row 415: 1126' <<<"$out" | head -3)"
echo ok
