#!/usr/bin/env bash
# corvant-probe chart graph in price-graph mode: the Graph XML read and
# written back, partial and old-layout elements, rendering; chart arrow.
set -euo pipefail
probe="$1/corvant-probe"
data="${CORVANT_TEST_DATA_DIR:-$(dirname "$0")/../data}/chart/graph"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
run() { printf '%s\n' "pricegraph $data/hourly.csv 60" "size 800 500" "$@" > "$work/script.txt"; "$probe" chart graph "$work/script.txt"; }
graph() { printf '<?xml version="1.0" encoding="windows-1251"?>\r\n<View>%s</View>' "$1" > "$work/$2"; }

graph '<Graph version="2"><VRulers><PriceRuler id="7"><y1>0</y1><y2>300</y2></PriceRuler><PriceRuler id="9"><y1>300</y1><y2>400</y2></PriceRuler></VRulers><Objects><PriceChart class="1" pane="7"><type>1</type></PriceChart><CurPriceLine class="6" pane="7"/><TradingStrategy class="12" pane="9"><Pen><Style>2</Style></Pen><kept a="1"/></TradingStrategy></Objects></Graph>' in.xml
out=$(run "load $work/in.xml" "save $work/a.xml" "load $work/a.xml" "save $work/b.xml" "load $work/b.xml" "save $work/c.xml" dump)
cmp -s "$work/b.xml" "$work/c.xml" || fail "second and third saves differ"
grep -q '<PriceRuler id="1">' "$work/a.xml" && grep -q '<PriceRuler id="2">' "$work/a.xml" || fail "pane ids: $(cat "$work/a.xml")"
grep -q '<TradingStrategy class="12" pane="2">' "$work/a.xml" || fail "object pane: $(cat "$work/a.xml")"
grep -q '<Style>2</Style>' "$work/c.xml" && grep -q '<kept a="1"/>' "$work/c.xml" || fail "children lost: $(cat "$work/c.xml")"
! grep -q 'CurPriceLine class' "$work/a.xml" || fail "class 6 built"
grep -qx "objects PriceChart#1@1 TradingStrategy#2@2" <<<"$out" || fail "objects: $out"
grep -qx "pricechart 1" <<<"$out" || fail "type: $out"

graph '<Graph><style>1</style><subWinPars>2</subWinPars></Graph>' old.xml
out=$(run "load $work/old.xml" dump)
h1=$(sed -n 's/^pane 1 top=[0-9]* height=\([0-9]*\).*/\1/p' <<<"$out")
h2=$(sed -n 's/^pane 2 top=[0-9]* height=\([0-9]*\).*/\1/p' <<<"$out")
h3=$(sed -n 's/^pane 3 top=[0-9]* height=\([0-9]*\).*/\1/p' <<<"$out")
[ $(( h1 - 3 * h2 )) -le 2 ] && [ $(( 3 * h2 - h1 )) -le 2 ] && [ $(( h2 - h3 )) -le 2 ] && [ $(( h3 - h2 )) -le 2 ] \
  || fail "old layout heights: $out"
grep -qx "pricechart 2" <<<"$out" || fail "old layout type: $out"

graph '<Graph version="2"><HRulers/><VRulers/><Objects/></Graph>' empty.xml
out=$(run "load $work/empty.xml" dump "render" "save $work/e.xml")
grep -q "^pane 1 " <<<"$out" && grep -qx "objects PriceChart#1@1" <<<"$out" || fail "empty graph: $out"
grep -q "^LineTo " <<<"$out" || fail "empty graph drew nothing"
grep -q '<PriceRuler id="1">' "$work/e.xml" || fail "empty graph save"

run "load $work/in.xml" "render $work/r.txt" >/dev/null
grep -q "^FillRect" "$work/r.txt" || fail "render to a file"

out=$("$probe" chart arrow 100 50 15 base)
grep -qx "rect 94 50 13 15" <<<"$out" || fail "arrow rect: $out"
rows=$(grep -o '^LineTo [0-9]* [0-9]*' <<<"$out" | awk '{print $3}' | sort -n | uniq | tr '\n' ' ')
for y in 52 53 54 55 56 62 63 64; do grep -qw "$y" <<<"$rows" || fail "arrow row $y: $out"; done
out=$("$probe" chart arrow 100 50 4)
[ "$(grep -c '^MoveTo' <<<"$out")" = 4 ] || fail "short arrow: $out"
echo ok
