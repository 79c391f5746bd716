#!/usr/bin/env bash
# corvant-uiprobe props and dialog objects|color-scheme|chart-type: the
# object and ruler dialogs over a saved Graph, what OK writes back (and what
# it leaves as it was), and the pages of the chart's properties sheet.
set -euo pipefail
uiprobe="$1/corvant-uiprobe"
bars="${CORVANT_TEST_DATA_DIR:-$(dirname "$0")/../data}/chart/graph/hourly.csv"
export CORVANT_HOME="$(mktemp -d)"
work="$CORVANT_HOME"
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
flat() { tr -d '\r\t\n' < "$1"; }
props() { "$uiprobe" props --graph "$work/g.xml" --feed "$bars" "$@" 2>&1; }

line='<HorizontalLine class="4" pane="1"><instrument>1</instrument><Pen><Style>0</Style><Width>1</Width><Color>255</Color></Pen><val>1.00009</val></HorizontalLine>'
label='<TextLabel class="7" pane="1"><instrument>1</instrument><text>T</text><time>1231120800</time><price>1.001</price><font><font>Times New Roman</font><angle>0.500000</angle><size>12.700000</size><alignment>0</alignment><color>255</color></font></TextLabel>'
vline='<VerticalLine class="3" pane="0"><time>1231120800</time></VerticalLine>'
printf '<?xml version="1.0" encoding="windows-1251"?>\r\n<Graph version="2"><Objects><PriceChart class="1" pane="1"/>%s%s%s</Objects></Graph>' \
  "$line" "$label" "$vline" > "$work/g.xml"

# OK without an edit leaves the price and the font as they were.
out=$(props --object 2 --do 'press ok' --save "$work/a.xml")
grep -qx "result=ok" <<<"$out" || fail "line OK: $out"
flat "$work/a.xml" | grep -q '<val>1.000090</val>' || fail "price changed: $(flat "$work/a.xml")"
props --object 3 --do 'press ok' --save "$work/b.xml" > /dev/null
flat "$work/b.xml" | grep -q '<font>Times New Roman</font><angle>0.500000</angle><size>12.700000</size>' ||
  fail "font changed: $(flat "$work/b.xml")"

# The shown texts: six decimals rounded down, degrees cut to two decimals.
out=$(props --object 2 --do 'tab 1' --dump)
grep -q $'^1167\tedit\t1.000089\t' <<<"$out" || fail "price shown: $out"
out=$(props --object 3 --do 'tab 2' --dump)
grep -q $'^1171\tedit\t28.64\t' <<<"$out" || fail "angle shown: $out"
grep -q $'^1176\tedit\t12\t' <<<"$out" || fail "size shown: $out"

# Under a comma locale the price shows as the chart shows it and takes a
# comma or a point; the saved file keeps the "C" format. What is no number
# gets the range box and the sheet stays (then Cancel).
out=$(LC_ALL=ru_RU.UTF-8 props --object 2 --do 'tab 1' --dump)
grep -q $'^1167\tedit\t1,000089\t' <<<"$out" || fail "price shown with a comma: $out"
for typed in "1,0900" "1.0900" " 1,09 "; do
  for locale in C ru_RU.UTF-8; do
    out=$(LC_ALL=$locale props --object 2 --do "set 1167 $typed" --do 'press ok' --save "$work/f.xml")
    grep -qx "result=ok" <<<"$out" || fail "'$typed' under $locale: $out"
    flat "$work/f.xml" | grep -q '<val>1.090000</val>' || fail "'$typed' under $locale: $(flat "$work/f.xml")"
  done
done
for typed in "1e309" "abc" "" "1,2,3"; do
  out=$(LC_ALL=ru_RU.UTF-8 props --object 2 --do "set 1167 $typed" --do 'press ok' --do 'press cancel')
  grep -q "Введите число от -1e+300 до 1e+300." <<<"$out" || fail "'$typed' passed: $out"
  grep -qx "result=cancel" <<<"$out" || fail "'$typed' closed the sheet: $out"
done

# 23:59:60 on 31.12.2008 is 2009-01-01 00:00:00; 1969 is refused and the
# sheet stays (then Cancel).
out=$(props --object 4 --do 'tab 1' --do 'set 1136 23' --do 'set 1164 59' --do 'set 1165 60' --do 'set 1166 31' \
  --do 'set 1070 12' --do 'set 1061 2008' --do 'press ok' --save "$work/c.xml")
grep -qx "result=ok" <<<"$out" || fail "time OK: $out"
flat "$work/c.xml" | grep -q '<time>1230768000</time>' || fail "time: $(flat "$work/c.xml")"
out=$(props --object 4 --do 'tab 1' --do 'set 1061 1969' --do 'press ok' --do 'press cancel')
grep -q "Введите целое число от 1970 до 3000." <<<"$out" || fail "1969: $out"
grep -qx "result=cancel" <<<"$out" || fail "1969 closed the sheet: $out"

# The price ruler's dialog fixes the scope; the saved ruler keeps it.
out=$(props --ruler price:1 --do 'check 1188' --do 'set 1189 0.99' --do 'set 1190 1.02' --do 'press ok' --save "$work/d.xml")
grep -qx "result=ok" <<<"$out" || fail "ruler: $out"
flat "$work/d.xml" | grep -q '<isFixed>1</isFixed>' || fail "fixed: $(flat "$work/d.xml")"

# The chart's pages.
out=$("$uiprobe" dialog chart-type --graph "$work/g.xml" --feed "$bars" --do 'set 1241 15' --do 'press ok' 2>&1)
grep -qx "type=0 width=10 settings=6,3,40,100,3" <<<"$out" || fail "chart type: $out"
out=$("$uiprobe" dialog objects --graph "$work/g.xml" --feed "$bars" --do 'select-rows 0,2' --do 'press 1143' \
  --answer yes --save "$work/e.xml" 2>&1)
grep -q "Удалить 2 объект(ов)?" <<<"$out" || fail "objects: $out"
flat "$work/e.xml" | grep -q 'VerticalLine' && fail "row 0 (the last object) stayed: $(flat "$work/e.xml")"
flat "$work/e.xml" | grep -q 'TextLabel' || fail "row 1 went: $(flat "$work/e.xml")"
out=$("$uiprobe" dialog color-scheme --graph "$work/g.xml" --feed "$bars" --do 'select 1163 Vintage' --do 'press cancel' 2>&1)
grep -qx "Chart 252,172,1" <<<"$out" || fail "cancel kept the preset: $out"
out=$("$uiprobe" dialog color-scheme --graph "$work/g.xml" --feed "$bars" --do 'select 1163 Vintage' --do 'press ok' 2>&1)
grep -qx "Chart 26,157,145" <<<"$out" || fail "OK lost the preset: $out"
echo ok
