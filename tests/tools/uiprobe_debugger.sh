#!/usr/bin/env bash
# corvant-uiprobe debugger and debug-output: an indicator and a strategy
# stepped through on a headless chart as a user does it, a watch, stopping;
# the debug output window showing and clearing a chart's output.
set -euo pipefail
source "$(dirname "$0")/lib/uiprobe_home.sh" "$1"
source "$(dirname "$0")/lib/errors.sh"

printf 'Value1 = Close; Value2 = Value1 * 2; Plot1(Value2);' >"$tmp/ind.txt"
"$probe" script compile --kind indicator --name IND "$tmp/ind.txt" "$CORVANT_HOME/SCRIPTS/IND.itl" >/dev/null
printf 'time,open,high,low,close,volume\n2009-01-05 10:00,1.5,1.7,1.4,1.6,10\n2009-01-05 10:01,1.6,1.8,1.5,1.55,10\n2009-01-05 10:02,1.55,1.6,1.5,1.58,10\n' >"$tmp/bars.csv"

out=$(kept "$uiprobe" debugger IND --bars "$tmp/bars.csv" --dump)
grep -q '^line [0-9]* \* *VALUE1 = CLOSE' <<<"$out" || { echo "first stop: $out"; exit 1; }
has "$out" "field 1263 1"
has "$out" "field 1271 1.5"
# The bar's date and time read whole from their start.
has "$out" "field 1041 2009/01/05   10 ч  00 мин  00 сек"
has "$out" "stack IND"
has "$out" "run stopped"

out=$(kept "$uiprobe" debugger IND --bars "$tmp/bars.csv" --do "press 1260" --do "set 1268 Close > Open" \
  --do "press 1270" --dump)
grep -q '^line [0-9]* \* *VALUE2 = VALUE1 \* 2' <<<"$out" || { echo "second stop: $out"; exit 1; }
has "$out" "local VALUE1=1.6"
has "$out" "result true"

out=$(kept "$uiprobe" debugger IND --bars "$tmp/bars.csv" --do "press 2" --dump)
has "$out" "run ended"

# A variable read as a series (R, by Average), a simple one and an array,
# stepped over EUR/USD bars: every local shows its value from the first stop,
# the series' while Average still reaches before the first bar.
printf 'Inputs: Length(3); Vars: R(0), A(0); Array: Last[1](0); R = High - Low; A = Average(R, Length) / Close * 10000; Last[0] = R; Plot1(A);' >"$tmp/range.txt"
"$probe" script compile --kind indicator --name RANGE "$tmp/range.txt" "$CORVANT_HOME/SCRIPTS/RANGE.itl" >/dev/null
{ echo 'time,open,high,low,close,volume'
  echo '2023-11-14 22:14,1.0890,1.0899,1.0881,1.0895,12'
  echo '2023-11-14 22:15,1.0895,1.0902,1.0890,1.0899,12'
  echo '2023-11-14 22:16,1.0899,1.0905,1.0893,1.0894,12'
  echo '2023-11-14 22:17,1.0894,1.0897,1.0885,1.0886,12'; } >"$tmp/eurusd.csv"
out=$(kept "$uiprobe" debugger RANGE --bars "$tmp/eurusd.csv" --dump)
has "$out" "local R=0; ..."
has "$out" "local A=0"
has "$out" "local LAST=0; 0"
out=$(kept "$uiprobe" debugger RANGE --bars "$tmp/eurusd.csv" --do "press 1259" --dump)
grep -q '^line [0-9]* \* *A = (AVERAGE(R, LENGTH)' <<<"$out" || { echo "past R = HIGH - LOW: $out"; exit 1; }
has "$out" "local R=0.0018; ..."
steps=()
for _ in 1 2 3 4 5 6; do steps+=(--do "press 1259"); done
out=$(kept "$uiprobe" debugger RANGE --bars "$tmp/eurusd.csv" "${steps[@]}" --do "set 1268 R" --do "press 1270" --dump)
grep -q '^line [0-9]* \* *LAST\[0\] = R' <<<"$out" || { echo "third bar: $out"; exit 1; }
has "$out" "local R=0.0012; 0.0012; 0.0018; ..."
has "$out" "local A=12.8511"
has "$out" "result 0.0012"
# Under a Russian locale the values carry the chart's decimal comma, apart by
# "; " so that the list reads.
if locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
  out=$(LC_ALL=ru_RU.UTF-8 kept "$uiprobe" debugger RANGE --bars "$tmp/eurusd.csv" "${steps[@]}" \
        --do "set 1268 R" --do "press 1270" --dump)
  has "$out" "local R=0,0012; 0,0012; 0,0018; ..."
  has "$out" "result 0,0012"
fi

# A new strategy of two signals, debugged from its properties: the signals
# run in order on each bar, watches read the names of the one that runs.
printf 'Value1 = Close; Value2 = Value1 * 2; If Value2 > 0 Then Buy Next Bar at Market;' >"$tmp/s1.txt"
printf 'Value1 = Open; Value2 = Value1;' >"$tmp/s2.txt"
"$probe" script compile --kind signal --name S1 "$tmp/s1.txt" "$CORVANT_HOME/SCRIPTS/S1.stl" >/dev/null
"$probe" script compile --kind signal --name S2 "$tmp/s2.txt" "$CORVANT_HOME/SCRIPTS/S2.stl" >/dev/null
# The definition: no notes, the two signal names.
{ printf 'QVCS\x40\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x00\x00'
  printf '\x02\x00\x00\x00S1\x02\x00\x00\x00S2\x00\x00\x00\x00\x00\x00\x00\x00'; } >"$CORVANT_HOME/SCRIPTS/STRAT.qvs"

out=$(kept "$uiprobe" debugger STRAT --strategy --bars "$tmp/bars.csv" --dump)
grep -q '^line [0-9]* \* *VALUE1 = CLOSE' <<<"$out" || { echo "strategy's first stop: $out"; exit 1; }
has "$out" "field 1263 1"
has "$out" "stack S1"
has "$out" "run stopped"

out=$(kept "$uiprobe" debugger STRAT --strategy --bars "$tmp/bars.csv" --do "press 1260" --do "set 1268 Close > Open" \
  --do "press 1270" --dump)
grep -q '^line [0-9]* \* *VALUE2 = VALUE1 \* 2' <<<"$out" || { echo "strategy's second stop: $out"; exit 1; }
has "$out" "local VALUE1=1.6"
has "$out" "result true"

steps=()
for _ in 1 2 3 4 5; do steps+=(--do "press 1259"); done
out=$(kept "$uiprobe" debugger STRAT --strategy --bars "$tmp/bars.csv" "${steps[@]}" --do "set 1268 Value1" \
  --do "press 1270" --dump)
has "$out" "stack S2"
has "$out" "result 1.5"

out=$(kept "$uiprobe" debugger STRAT --strategy --bars "$tmp/bars.csv" --do "press 2" --dump)
has "$out" "run ended"
if ! fails_cleanly "$uiprobe" debugger NONE --strategy --bars "$tmp/bars.csv" >/dev/null; then
  echo "a missing strategy was debugged"; exit 1
fi

out=$(kept "$uiprobe" debug-output --text a --append b --dump)
has "$out" 'text a\nb'
out=$(kept "$uiprobe" debug-output --text a --append b --do "press 1232" --dump)
has "$out" 'text '
has "$out" 'chart '
exit 0
