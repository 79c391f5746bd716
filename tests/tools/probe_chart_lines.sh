#!/usr/bin/env bash
# corvant-probe chart graph in price-graph mode: the line tools, the trend
# line's script operations and the objects' tooltips.
set -euo pipefail
probe="$1/corvant-probe"
data="${CORVANT_TEST_DATA_DIR:-$(dirname "$0")/../data}/chart/graph"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
run() { printf '%s\n' "pricegraph $data/hourly.csv 60" "size 800 500" render "$@" > "$work/script.txt"; "$probe" chart graph "$work/script.txt" | grep -v '^[A-Z][A-Za-z]* '; }

out=$(run "tool hline" "down 300 200" "up 300 200" "tool vline" "down 400 200" "up 400 200" dump "save $work/a.xml")
grep -qx "objects PriceChart#1@1 HorizontalLine#2@1 VerticalLine#3@none" <<<"$out" || fail "tools: $out"
grep -q '<HorizontalLine class="4" pane="1">' "$work/a.xml" || fail "saved: $(cat "$work/a.xml")"
tr -d '\r\t\n' < "$work/a.xml" | grep -q '<Pen><Style>0</Style><Width>1</Width><Color>255</Color></Pen><val>' || fail "last line pen: $(cat "$work/a.xml")"

out=$(run "tlnew T 2009-01-05T10:00 1.2 2009-01-05T20:00 1.21" "valueat T 2009-01-06T06:00" \
  "setend T 2009-01-05T10:00 1.3" "valueat T 2009-01-06T06:00")
[ "$(grep '^value' <<<"$out" | tr '\n' ' ')" = "value 1.22 value 0 " ] || fail "valueat: $out"

printf '<?xml version="1.0" encoding="windows-1251"?>\r\n<Graph version="2"><Objects><PriceChart class="1" pane="1"/><VerticalLine class="3" pane="0"><time>1231165800</time></VerticalLine><CustomLine class="5" pane="1"><val1>1.3</val1><time1>1231189200</time1><val2>1.1</val2><time2>1231149600</time2></CustomLine></Objects></Graph>' > "$work/lines.xml"
out=$(run "load $work/lines.xml" "tooltip VerticalLine#2" "tooltip CustomLine#3")
grep -qx 'tooltip Вертикальная линия\\n14:30 05Янв' <<<"$out" || fail "vertical tooltip: $out"
grep -qx 'tooltip Произвольная линия\\n10:00 05Янв\\n21:00 05Янв\\n1.1000\\n1.3000' <<<"$out" || fail "custom tooltip: $out"
echo ok
