#!/usr/bin/env bash
# The strategy performance report from outside: corvant-probe script report
# saves the HTML file, corvant-uiprobe perfreport shows the report window
# over the same back-test, scrolls it with the keys and saves it.
set -euo pipefail
probe="$1/corvant-probe"
uiprobe="$1/corvant-uiprobe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Closes going up and down in turn: the signal reverses on every bar.
{
  echo "time,open,high,low,close"
  for i in $(seq 0 39); do
    c=$([ $((i % 2)) -eq 0 ] && echo 1.1000 || echo 1.1020)
    printf '2024-01-%02d %02d:00,%s,%s,%s,%s\n' $((1 + i / 24)) $((i % 24)) "$c" "$c" "$c" "$c"
  done
} > "$work/bars.csv"
printf '%s' 'If Close > Close[1] Then Buy ("<b>&") next bar at market; If Close < Close[1] Then Sell ("S") next bar at market;' \
  > "$work/s.txt"
printf '%s' 'If Close > 5 Then Buy ("N") next bar at market;' > "$work/none.txt"

# The file: windows-1251, CR LF, script texts escaped.
out=$("$probe" script report --signal "$work/s.txt" "$work/bars.csv" --name TREND --html "$work/r.html") \
  || fail "report: $out"
grep -qx "wrote $work/r.html: 38 trades" <<<"$out" || fail "report line: $out"
page=$(iconv -f CP1251 -t UTF-8 "$work/r.html")
grep -q '<title>Отчет о доходности торговой стратегии</title>' <<<"$page" || fail "title"
grep -q '<b>TREND</b>&nbsp;' <<<"$page" || fail "name"
grep -q '>&lt;b&gt;&amp;</td>' <<<"$page" || fail "escaped entry"
grep -q '<b>&<' <<<"$page" && fail "raw entry name"
[ "$(tr -cd '\n' < "$work/r.html" | wc -c)" -eq "$(grep -c $'\r$' "$work/r.html")" ] || fail "bare line feeds"
[ "$(tail -c 7 "$work/r.html")" = "</html>" ] || fail "ending"

# A folder that does not exist: the reason, exit 1, nothing written.
if err=$("$probe" script report --signal "$work/s.txt" "$work/bars.csv" --html "$work/none/r.html" 2>&1); then
  fail "wrote into a missing folder"
fi
grep -q "$work/none/r.html" <<<"$err" || fail "no reason: $err"
[ ! -e "$work/none" ] || fail "folder made"

# End puts the last trade first, with the totals under it.
dump=$("$uiprobe" perfreport --signal "$work/s.txt" "$work/bars.csv" --name TREND --do "key End" --dump)
grep -q '^first=37 page=[0-9]* count=38$' <<<"$dump" || fail "end: $dump"
[ "$(sed -n 2p <<<"$dump" | cut -d'|' -f1)" = "row: 38" ] || fail "last trade first: $dump"
[ "$(tail -1 <<<"$dump" | cut -d'|' -f1-8)" = "row: |||||||38" ] || fail "totals: $dump"
# Page Down stops at the last trade.
dump=$("$uiprobe" perfreport --signal "$work/s.txt" "$work/bars.csv" --do "key PgDown" --do "key PgDown" \
  --do "key PgDown" --do "key PgDown" --do "key PgDown" --do "key PgDown" --do "key PgDown" --do "key PgDown" --dump)
grep -q '^first=37 ' <<<"$dump" || fail "page down: $dump"
dump=$("$uiprobe" perfreport --signal "$work/s.txt" "$work/bars.csv" --do "key Down" --do "key Down" --dump)
grep -q '^first=2 ' <<<"$dump" || fail "down: $dump"
[ "$(sed -n 2p <<<"$dump" | cut -d'|' -f1)" = "row: 3" ] || fail "third trade first: $dump"

# No trades: header and totals only, keys change nothing.
dump=$("$uiprobe" perfreport --signal "$work/none.txt" "$work/bars.csv" --do "key End" --do "key Down" --dump)
[ "$(sed -n 1p <<<"$dump")" = "first=0 page=1 count=0" ] || fail "empty: $dump"
[ "$(sed -n '2,$p' <<<"$dump")" = "row: |||||||0|0.00|0" ] || fail "empty rows: $dump"

# Saving: a missing folder gives a box and opens nothing; a good save opens
# the file it wrote, the same file the probe writes.
out=$("$uiprobe" perfreport --signal "$work/s.txt" "$work/bars.csv" --name TREND --do "press 1169" \
  --answer "file $work/none/r.html")
grep -q "^box: .*$work/none/r.html" <<<"$out" || fail "no box: $out"
grep -q '^open: ' <<<"$out" && fail "opened after a failed save: $out"
out=$("$uiprobe" perfreport --signal "$work/s.txt" "$work/bars.csv" --name TREND --do "press 1169" \
  --answer "file $work/ui.html")
[ "$(grep -c '^open: ' <<<"$out")" -eq 1 ] || fail "open lines: $out"
grep -qx "open: $work/ui.html" <<<"$out" || fail "opened: $out"
cmp -s "$work/ui.html" "$work/r.html" || fail "the dialog's file differs from the probe's"
echo ok
