#!/usr/bin/env bash
# The chart view against the local dealing server, offscreen: the terminal
# with a screen from ini.xml holding one live daily EUR/USD chart (REFID 3)
# asks for its bars once, shows them (the UI dump's chart line, the
# Standard scheme's colour in the screenshot), saves the chart back with
# REFID, Graph and ChartParams in that order, and a run from the saved
# screen does the same. Then the uiprobe's chart view fed from two bars
# files, its insert dialogs, a placed text, and a cancelled initialisation.
set -euo pipefail
source "$(dirname "$0")/lib/terminal.sh" "$1"
start_demo_dealer
chart_screen </dev/null

# Whether a PNG holds a pixel of the colour R,G,B (Qt writes 8-bit RGB or
# RGBA, non-interlaced).
has_colour() {
  python3 - "$1" "$2" "$(dirname "$0")/lib" <<'PY'
import sys
sys.path.insert(0, sys.argv[3])
from png_rows import rows
want = bytes(int(v) for v in sys.argv[2].split(','))
width, height, lines, bpp = rows(sys.argv[1])
sys.exit(0 if any(line[x * bpp:x * bpp + 3] == want for line in lines for x in range(width)) else 1)
PY
}

check_run() {  # check_run NAME: one chart request, the dump's chart line, the colour, the saved order
  local name="$1" before after
  before=$(grep -c 'chart instrument 1 period 1440' "$dir/dealer.log" || true)
  CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=4000 CORVANT_DUMP_UI="$dir/$name.txt" CORVANT_SCREENSHOT="$dir/$name.png" \
    kept "$terminal" -L"demo" -P"demo" >/dev/null || fail "$name: the run failed"
  after=$(grep -c 'chart instrument 1 period 1440' "$dir/dealer.log" || true)
  [ $((after - before)) = 1 ] || fail "$name: $((after - before)) chart requests"
  line=$(grep '^chart ' "$dir/$name.txt") || fail "$name: no chart line in the dump"
  [[ "$line" =~ ^chart\ 3\ ([0-9]+)\ graph\ \|\ График\ EUR/USD\ \ ДЕНЬ$ ]] || fail "$name: $line"
  [ "${BASH_REMATCH[1]}" -gt 100 ] || fail "$name: only ${BASH_REMATCH[1]} bars"
  has_colour "$dir/$name.png" 252,172,1 || fail "$name: no Standard chart colour in the screenshot"
  order=$(grep -o '<REFID>3</REFID>\|<Graph version="2">\|<ChartParams>' "$CORVANT_HOME/demo_Chart.scr" | tr '\n' ' ')
  [ "$order" = '<REFID>3</REFID> <Graph version="2"> <ChartParams> ' ] || fail "$name: saved $order"
}
check_run first
check_run again

# The uiprobe's chart: two feeds, the second one's bars; one attach.
bars() {  # bars FILE COUNT
  local i
  { echo "time,open,high,low,close,volume"
    for i in $(seq 0 $(($2 - 1))); do
      echo "$((1231977600 + i * 86400)),1.30$((i % 10)),1.31,1.29,1.30$(((i + 3) % 10)),10"
    done; } >"$1"
}
bars "$dir/a.csv" 50
bars "$dir/b.csv" 80
cp "$root/tests/data/trading/views/ii.xml" "$CORVANT_HOME/"
out=$("$uiprobe" view --type 2 --instrument 1 --period 1440 --feed "$dir/a.csv,$dir/b.csv" --dump)
[ "$(grep -c '^dm attach 1$' <<<"$out")" = 1 ] || fail "uiprobe: $out"
grep -qx 'bars 80' <<<"$out" || fail "uiprobe bars: $out"
grep -qx 'painter graph' <<<"$out" || fail "uiprobe painter: $out"
grep -qx 'caption График EUR/USD  ДЕНЬ' <<<"$out" || fail "uiprobe caption: $out"
# Logged on with a Graph holding the news and open-trade lines: their keys
# are joined once each, and the lines hold the chart instrument's trade
# only (the demo book has one EUR/USD trade and one of another instrument).
cat >"$dir/lines.xml" <<'XML'
<?xml version="1.0" encoding="windows-1251"?>
<View type="2" name="Chart"><REFID>1</REFID><Graph version="2"><HRulers/><VRulers><PriceRuler id="1"/></VRulers><Objects>
<PriceChart class="1" pane="1"/><NewsLine class="11" pane="1"/><OpenTradeLines class="13" pane="1"/></Objects></Graph>
<ChartParams><Instrument>1</Instrument><Period>1440</Period><BarsCount>100</BarsCount><IsHistorical>0</IsHistorical>
<IsUpTillNow>0</IsUpTillNow></ChartParams></View>
XML
out=$("$uiprobe" view --type 2 --port "$port" --login demo --password demo --scr-view "$dir/lines.xml" --wait 1500 --dump)
[ "$(grep -c '^dm attach 10$' <<<"$out")" = 1 ] && [ "$(grep -c '^dm attach 4$' <<<"$out")" = 1 ] || fail "line keys: $out"
grep -qx 'tradelines 1' <<<"$out" || fail "trade lines: $out"
grep -q '^newsline ' <<<"$out" || fail "news line: $out"
# The insert commands and keys open the terminal's own dialogs (over an
# empty scripts folder), which the steps reach and the dump shows.
mkdir -p "$CORVANT_HOME/SCRIPTS"
for step in "command 32875" "key Ins" "command 32961" "key Ctrl+Ins"; do
  case "$step" in
    *32961*|*Ctrl*) title='Выберите торговую стратегию' ;;
    *) title='Выберите индикатор' ;;
  esac
  out=$("$uiprobe" view --type 2 --instrument 1 --period 1440 --feed "$dir/a.csv" --do "$step" --dump 2>&1) ||
    fail "uiprobe $step: $out"
  grep -qx "window $title" <<<"$out" || fail "uiprobe $step: no '$title' dialog: $out"
done
# The text tool and a click on the price pane: the dump lists the text.
out=$("$uiprobe" view --type 2 --instrument 1 --period 1440 --feed "$dir/a.csv" --do "command 32923" \
      --do "click 300,150" --dump 2>&1) || fail "uiprobe text: $out"
grep -q '^objects .* TextLabel#[0-9]*@1\( \|$\)' <<<"$out" || fail "uiprobe text: not listed: $out"
# No parameters chosen: no request, the loading display.
out=$("$uiprobe" view --type 2 --dump)
! grep -q '^dm attach' <<<"$out" || fail "cancelled: $out"
grep -qx 'painter loading' <<<"$out" || fail "cancelled painter: $out"
echo ok
