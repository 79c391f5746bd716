#!/usr/bin/env bash
# corvant-probe chart indicator and chart render --indicator: a compiled
# indicator on a headless chart, its values beside "script run", a live
# start, the saved element, the hit test and the drawing.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
probe="$1/corvant-probe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
export CORVANT_HOME="$work/home"
mkdir -p "$CORVANT_HOME/SCRIPTS"

# 60 hourly bars from 2009-01-05 10:00.
for i in $(seq 0 59); do
  d=$((5 + (10 + i) / 24)); h=$(((10 + i) % 24))
  c=$(awk -v i="$i" 'BEGIN { printf "%.4f", 1.30 + 0.001 * i + 0.0005 * ((i * 7) % 5) }')
  printf '2009-01-%02d %02d:00,%s,%s,%s,%s,100\n' "$d" "$h" "$c" "$c" "$c" "$c"
done > "$work/bars.csv"

printf 'Plot1((Close + Close[1] + Close[2]) / 3); Plot2(Close);' > "$work/avg.txt"
"$probe" script compile --kind indicator --name AVG3 "$work/avg.txt" "$CORVANT_HOME/SCRIPTS/AVG3.itl" > /dev/null
printf 'Plot1(1.5); Plot2(1.5);' > "$work/flat.txt"
"$probe" script compile --kind indicator --name FLAT "$work/flat.txt" "$CORVANT_HOME/SCRIPTS/FLAT.itl" > /dev/null

# The values "script run" gives, its bar-number column aside.
"$probe" script run "$CORVANT_HOME/SCRIPTS/AVG3.itl" "$work/bars.csv" | cut -d, -f1,3- | tail -n +2 > "$work/run.txt"
"$probe" chart indicator AVG3 --bars "$work/bars.csv" --values > "$work/ind.txt"
[ "$(head -1 "$work/ind.txt")" = "bar,PLOT1,PLOT2,PLOT3,PLOT4" ] || fail "header $(head -1 "$work/ind.txt")"
tail -n +2 "$work/ind.txt" | diff - "$work/run.txt" > /dev/null || fail "values differ from script run"

# 40 bars, then 20 updates on a chart keeping 40: bars 20..59 of the full run.
"$probe" chart indicator AVG3 --bars "$work/bars.csv" --values --live-from 40 --keep 40 > "$work/live.txt"
[ "$(head -1 "$work/live.txt")" = "shift 20" ] || fail "live: $(head -1 "$work/live.txt")"
[ "$(wc -l < "$work/live.txt")" -eq 42 ] || fail "live rows"
diff <(tail -n +3 "$work/live.txt" | cut -d, -f2-) <(tail -n +21 "$work/run.txt" | cut -d, -f2-) > /dev/null ||
  fail "live values differ"

# A label with quotes and angle brackets keeps its bytes through load and save.
"$probe" chart indicator FLAT --bars "$work/bars.csv" --save "$work/flat.xml"
sed '0,/label=""/s//label="A \&quot;q\&quot; \&lt;b\&gt;"/' "$work/flat.xml" > "$work/label.xml"
grep -q 'label="A &quot;q&quot; &lt;b&gt;"' "$work/label.xml" || fail "label not planted"
"$probe" chart indicator --xml "$work/label.xml" --bars "$work/bars.csv" --save "$work/again.xml"
cmp -s "$work/label.xml" "$work/again.xml" || fail "element changed through --xml and --save"

# Two plots on the point: the first; the tooltip names the value and the bar.
out=$("$probe" chart indicator FLAT --bars "$work/bars.csv" --hit 5,1.5 --hit 5,1.6)
expected=$(printf '%s\n' 'hit 1 5' 'tooltip: FLAT' 'tooltip: ------------------------' \
  'tooltip: PLOT1 =  1.500000' 'tooltip: 15:00:00 / 05.01.2009' 'hit 0 5')
[ "$out" = "$expected" ] || fail "hit: $out"

# Rendered: both line plots drawn (a MoveTo and a LineTo per further value).
render() { "$probe" chart render --bars "$work/bars.csv" --type line --width 800 --height 500 "$@"; }
render --out "$work/plain.txt"
render --indicator AVG3 --out "$work/ind.rec.txt"
plain=$(grep -c '^LineTo' "$work/plain.txt" || true)
with=$(grep -c '^LineTo' "$work/ind.rec.txt" || true)
values=$(tail -n +2 "$work/ind.txt" | awk -F, '{ n += ($2 != "") + ($3 != "") } END { print n }')
[ $((with - plain)) -eq $((values - 2)) ] || fail "LineTo: $plain plain, $with with the indicator, $values values"
grep -q 'AVG3' "$work/ind.rec.txt" || fail "no label"

if ! fails_cleanly "$probe" chart indicator NOPE --bars "$work/bars.csv"; then fail "missing indicator placed"; fi

# A saved chart's indicator whose compiled file is gone, or damaged, is
# kept, not run: its element is saved back as it was read (here one with
# no "Properties", whose plots are the file's), and the words the
# terminal's start-up box has for it name the indicator and the file.
printf '<?xml version="1.0" encoding="windows-1251"?>\r\n<Gpp_UserIndicator class="2" pane="1"><name>FLAT</name></Gpp_UserIndicator>' > "$work/bare.xml"
"$probe" chart indicator --xml "$work/bare.xml" --bars "$work/bars.csv" --save "$work/bare.loaded.xml"
grep -q '<Properties>' "$work/bare.loaded.xml" || fail "a loaded indicator writes its properties"
mv "$CORVANT_HOME/SCRIPTS/FLAT.itl" "$work/FLAT.itl"
for damage in gone damaged; do
  [ "$damage" = damaged ] && head -c 40 "$work/FLAT.itl" > "$CORVANT_HOME/SCRIPTS/FLAT.itl"
  case "$damage" in
    gone) file="нет файла $CORVANT_HOME/SCRIPTS/FLAT.itl" ;;
    damaged) file="файл $CORVANT_HOME/SCRIPTS/FLAT.itl повреждён" ;;
  esac
  for element in label bare; do
    out=$("$probe" chart indicator --xml "$work/$element.xml" --bars "$work/bars.csv" --values --save "$work/kept.xml")
    grep -qF "not run: Индикатор FLAT не рассчитывается: $file." <<<"$out" || fail "$damage $element: not told: $out"
    if grep -q '^[0-9]*,[0-9]' <<<"$out"; then fail "$damage $element: it ran: $out"; fi
    "$probe" chart indicator --xml "$work/kept.xml" --bars "$work/bars.csv" --save "$work/kept.again.xml" > /dev/null
    cmp -s "$work/kept.xml" "$work/kept.again.xml" || fail "$damage $element: the element changed when saved again"
  done
  if grep -q '<Properties>' "$work/kept.xml"; then fail "$damage: properties written that the element did not have"; fi
  "$probe" chart indicator --xml "$work/label.xml" --bars "$work/bars.csv" --save "$work/kept.xml" > /dev/null
  cmp -s "$work/label.xml" "$work/kept.xml" || fail "$damage: the element changed: $(diff "$work/label.xml" "$work/kept.xml")"
done
mv "$work/FLAT.itl" "$CORVANT_HOME/SCRIPTS/FLAT.itl"
echo ok
