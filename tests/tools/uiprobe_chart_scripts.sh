#!/usr/bin/env bash
# corvant-uiprobe's chart view as a trader works its scripts, over the
# system library the program installs: MA_Crossover inserted (Ctrl+Insert)
# and its sheet confirmed as it stands back-tests with trades; SMA's Length
# changed from 10 to 40 through the chart's objects list (Space, "Объекты",
# "Свойства...", "Входные данные") recomputes every bar: its values are
# those `corvant-probe script run` gives over the same bars with Length 40.
# F5 and the indicator list's "Перезагрузить" read SMA again and keep the
# 40: the values stay, and the saved chart holds 40. A Renko chart takes no
# strategy: Ctrl+Insert is refused before the list opens, and one saved on
# it is not run and is told of.
set -euo pipefail
source "$(dirname "$0")/lib/uiprobe_home.sh" "$1"
fail() { echo "FAIL: $1"; exit 1; }
root="$CORVANT_TEST_DATA_DIR/../.."
cp "$root/tests/data/trading/views/ii.xml" "$CORVANT_HOME/"
bars="$CORVANT_TEST_DATA_DIR/strategy/system_library_bars.csv"
chart() { "$uiprobe" view --type 2 --feed "$bars" "$@" 2>&1; }
# SMA as `script run` computes it with Length 40; the probe puts the system
# library into the scripts folder, as the terminal does at start.
grep -v '^#' "$root/resources/sys/indicators/SMA.txt" >"$tmp/SMA.txt"
"$probe" script run "$tmp/SMA.txt" "$bars" --input Length=40 | awk -F, 'NR > 1 && $3 != "" { print $1 "," $3 }' \
  >"$tmp/run.csv"
[ "$(wc -l <"$tmp/run.csv")" = 121 ] || fail "script run: $(head -3 "$tmp/run.csv")"

out=$(chart --instrument 1 --period 60 --do "key Ctrl+Ins" --do "select 416 MA_Crossover" --do "press ok" \
  --do "press ok" --dump)
line=$(grep '^strategy ' <<<"$out") || fail "no strategy: $out"
[[ "$line" =~ ^strategy\ MA_CROSSOVER\ events=([0-9]+)\  ]] && [ "${BASH_REMATCH[1]}" -gt 1 ] ||
  fail "no back-test: $line"

# SMA on a saved hourly chart; its inputs' page is the sheet's third.
cat >"$tmp/sma.xml" <<'XML'
<?xml version="1.0" encoding="windows-1251"?>
<View type="2" name="Chart"><REFID>1</REFID><Graph version="2"><HRulers/><VRulers><PriceRuler id="7"/></VRulers>
<Objects><PriceChart class="1" pane="7"/><Gpp_UserIndicator class="2" pane="7"><name>SMA</name></Gpp_UserIndicator>
</Objects></Graph><ChartParams><Instrument>1</Instrument><Period>60</Period><BarsCount>560</BarsCount>
<IsHistorical>0</IsHistorical><IsUpTillNow>0</IsUpTillNow></ChartParams></View>
XML
out=$(chart --scr-view "$tmp/sma.xml" --do "key Space" --do "tab 3" --do "select-rows 0" --do "press 1146" \
  --do "tab 2" --do "select 1137 LENGTH" --do "press 1052" --do "set 1000 40" --do "press ok" --do "press ok" \
  --do "press 2" --plot-values --dump)
grep -qx 'indicator SMA pane=0 values=121' <<<"$out" || fail "not every bar from the 40th: $(grep '^indicator' <<<"$out")"
sed -n 's/^plot SMA \([0-9]*\) \(.*\)$/\1,\2/p' <<<"$out" >"$tmp/chart.csv"
cmp -s "$tmp/chart.csv" "$tmp/run.csv" || fail "the chart's values differ: $(diff "$tmp/chart.csv" "$tmp/run.csv" | head)"

# The same, then F5 (command 32882) and Перезагрузить (1147) from the list
# of the chart's indicators (command 32892), each after the run before it.
out=$(chart --scr-view "$tmp/sma.xml" --do "key Space" --do "tab 3" --do "select-rows 0" --do "press 1146" \
  --do "tab 2" --do "select 1137 LENGTH" --do "press 1052" --do "set 1000 40" --do "press ok" --do "press ok" \
  --do "press 2" --do idle --do "command 32882" --do idle --do "command 32892" --do "select 1148 SMA" \
  --do "press 1147" --plot-values --dump --save "$tmp/saved.xml")
sed -n 's/^plot SMA \([0-9]*\) \(.*\)$/\1,\2/p' <<<"$out" >"$tmp/reloaded.csv"
cmp -s "$tmp/reloaded.csv" "$tmp/run.csv" ||
  fail "reloaded, the chart's values differ: $(diff "$tmp/reloaded.csv" "$tmp/run.csv" | head)"
grep -q '<param name="LENGTH" value="40"/>' "$tmp/saved.xml" ||
  fail "the saved chart lost the 40: $(grep -a 'name="LENGTH"' "$tmp/saved.xml")"
# Renko: Ctrl+Insert refused with the type switch's box; a saved strategy
# kept from running, the notice the start-up box would show.
renko() {
  cat <<XML
<?xml version="1.0" encoding="windows-1251"?>
<View type="2" name="Chart"><REFID>1</REFID><Graph version="2"><HRulers/><VRulers><PriceRuler id="7"/></VRulers>
<Objects><PriceChart class="1" pane="7"><type>4</type></PriceChart>$1</Objects></Graph><ChartParams><Instrument>1</Instrument>
<Period>60</Period><BarsCount>560</BarsCount><IsHistorical>0</IsHistorical><IsUpTillNow>0</IsUpTillNow></ChartParams></View>
XML
}
renko "" >"$tmp/renko.xml"
out=$(chart --scr-view "$tmp/renko.xml" --do "key Ctrl+Ins" --dump --save "$tmp/renko-saved.xml")
grep -qx 'box: Corvant Pro Error | Нельзя переключиться на этот тип графиков при активной стратегии -> ok' <<<"$out" ||
  fail "Ctrl+Insert on Renko not refused: $out"
if grep -q '^dialog\|^window\|^strategy' <<<"$out"; then fail "a strategy list or strategy on Renko: $out"; fi
renko '<TradingStrategy class="12" pane="7"><name>MA_Crossover</name></TradingStrategy>' >"$tmp/renko-strategy.xml"
out=$(chart --scr-view "$tmp/renko-strategy.xml" --do idle --dump)
grep -q '^notice: Нельзя переключиться на этот тип графиков при активной стратегии. Стратегия MA_CROSSOVER не запущена' \
  <<<"$out" || fail "no notice: $out"
grep -qx 'strategy MA_CROSSOVER none' <<<"$out" || fail "the strategy ran on the bricks: $(grep '^strategy' <<<"$out")"
echo ok
