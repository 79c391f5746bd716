#!/usr/bin/env bash
# The system library as a new user meets it. The terminal, started on a new
# program folder against the local dealing server, puts the build's
# SCRIPTS/sys.tll there; its live daily EUR/USD chart, from a screen of
# ini.xml, carries the library's SMA and Bollinger bands on the prices, its
# RSI in a pane of its own and its MA_Crossover strategy, which back-tests
# over the demo history with trades and reports money, not price units (the
# screenshot shows it all; KEEP=1 keeps it in the scratch folder). Then, in
# that folder: the editor compiles a script calling AVERAGE, the indicator
# list shows the system indicators, the strategy list the system strategies
# with their SYS mark, and an import cannot replace a system script.
set -euo pipefail
source "$(dirname "$0")/lib/terminal.sh" "$1"
fail() { echo "$1"; exit 1; }
has() {  # output, line
  grep -qxF -- "$2" <<<"$1" || fail "missing '$2' in: $1"
}
start_demo_dealer
S="$CORVANT_HOME/SCRIPTS"
chart_screen <<'EOF'
							<VRulers>
								<PriceRuler id="7"><y1>0</y1><y2>420</y2></PriceRuler>
								<PriceRuler id="9"><y1>420</y1><y2>600</y2></PriceRuler>
							</VRulers>
							<Objects>
								<PriceChart class="1" pane="7"><type>2</type></PriceChart>
								<Gpp_UserIndicator class="2" pane="7"><name>SMA</name></Gpp_UserIndicator>
								<Gpp_UserIndicator class="2" pane="7"><name>Bollinger_Bands</name></Gpp_UserIndicator>
								<Gpp_UserIndicator class="2" pane="9"><name>RSI</name></Gpp_UserIndicator>
								<TradingStrategy class="12" pane="7"><name>MA_Crossover</name></TradingStrategy>
							</Objects>
EOF

CORVANT_AUTOLOGIN=1 CORVANT_EXIT_AFTER_MS=6000 CORVANT_DUMP_UI="$dir/ui.txt" CORVANT_SCREENSHOT="$dir/chart.png" \
  "$terminal" -L"demo" -P"demo" >"$dir/run.out" 2>&1 || fail "the run failed: $(cat "$dir/run.out")"
cmp -s "$S/sys.tll" "$tools/../SCRIPTS/sys.tll" || fail "the program folder has not the build's system library"

ui=$(cat "$dir/ui.txt")
line=$(grep '^chart 3 ' <<<"$ui") || fail "no chart line: $ui"
[[ "$line" =~ ^chart\ 3\ ([0-9]+)\  ]] || fail "chart: $line"
bars=${BASH_REMATCH[1]}
[ "$bars" -gt 100 ] || fail "only $bars bars"
# Each indicator plots every bar after its warm-up (10, 20 and 14 + 1 bars).
for want in "SMA pane=0 $((bars - 9))" "Bollinger_Bands pane=0 $((bars - 19))" "RSI pane=1 $((bars - 1))"; do
  read -r name pane values <<<"$want"
  has "$ui" "indicator $name $pane values=$values"
done
# The chart names its strategy as the script's name in capitals.
strategy=$(grep -i '^strategy MA_Crossover ' <<<"$ui") || fail "no strategy line: $ui"
[[ "$strategy" =~ ^strategy\ [Mm][Aa]_[Cc][Rr][Oo][Ss][Ss][Oo][Vv][Ee][Rr]\ events=([0-9]+)\ money=(-?[0-9]+\.[0-9][0-9])\ points=(-?[0-9]+)$ ]] ||
  fail "strategy: $strategy"
events=${BASH_REMATCH[1]} money=${BASH_REMATCH[2]} points=${BASH_REMATCH[3]}
[ "$events" -gt 1 ] || fail "no trades: $strategy"
# Money, not price units: a point of EUR/USD is worth far more than 0.0001
# of a unit of money for a lot, so the report's money outweighs its points.
awk -v m="$money" -v p="$points" 'BEGIN { if (m < 0) m = -m; if (p < 0) p = -p; exit !(p > 0 && m >= p) }' ||
  fail "the report's money is not in account money: $strategy"

# The same folder through the harness of single windows.
out=$(kept "$uiprobe" editor --open indicator MA --do 'type Plot1(Average(Close, 10), "MA");' --do "command 32874" \
  --dump)
has "$out" "status Скрипт успешно скомпилирован!"
[ -f "$S/MA.itl" ] || fail "MA.itl not written"
out=$(kept "$uiprobe" dialog indicators --dump)
for name in SMA EMA WMA Bollinger_Bands RSI MACD Stochastic Momentum ATR Price_Channel MA; do
  has "$out" "row 1125: $name"
done
out=$(kept "$uiprobe" dialog select-strategy --dump)
for name in MA_Crossover RSI_Reversal Channel_Breakout; do
  has "$out" "row 416: $name|SYS"
done
out=$(kept "$uiprobe" dialog open-script --dump)
has "$out" "row 1141: SMA|SYS"
has "$out" "row 1141: MA|CS"

# A library holding a script of a system name: the import refuses it.
mkdir "$dir/other"
printf 'Plot1(Close, "C");' >"$dir/other/SMA.txt"
"$probe" script compile --kind indicator --name SMA "$dir/other/SMA.txt" "$dir/other/SMA.itl" >/dev/null
"$probe" script lib export "$dir/other.tll" "$dir/other/SMA.itl" >/dev/null
out=$("$probe" script lib import "$dir/other.tll" --scripts "$S" --yes SMA.itl 2>&1 || true)
[ ! -e "$S/SMA.itl" ] || fail "a system script was replaced: $out"
grep -q 'Нельзя заменить системный скрипт' <<<"$out" || fail "no refusal: $out"
echo ok
