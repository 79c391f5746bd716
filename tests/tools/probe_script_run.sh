#!/usr/bin/env bash
# corvant-probe script run / eval: indicators over bars files the way a user
# runs them.
set -euo pipefail
probe="$1/corvant-probe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Ten hourly bars: close = index + 1.5.
for i in $(seq 0 9); do
  printf '2024-01-02 %02d:00,%d,%d,%d.5,%d.5,%d\n' "$i" $((i + 1)) $((i + 2)) "$i" $((i + 1)) $((10 * i))
done > "$work/bars10.csv"

printf 'Plot1(Close[5]);' > "$work/close5.txt"
out=$("$probe" script run "$work/close5.txt" "$work/bars10.csv")
[ "$(sed -n 1p <<< "$out")" = "bar,barnumber,PLOT1,PLOT2,PLOT3,PLOT4" ] || fail "header: $out"
[ "$(sed -n 2p <<< "$out")" = "0,1,,,," ] || fail "bar 0: $out"
[ "$(sed -n 6p <<< "$out")" = "4,1,,,," ] || fail "bar 4: $out"
[ "$(sed -n 7p <<< "$out")" = "5,1,1.5,,," ] || fail "bar 5: $out"
[ "$(sed -n 8p <<< "$out")" = "6,2,2.5,,," ] || fail "bar 6: $out"
json=$("$probe" script run "$work/close5.txt" "$work/bars10.csv" --json)
grep -q '"PLOT1": \[null, null, null, null, null, 1.5, 2.5' <<< "$json" || fail "json: $json"
grep -q '"skipped_bars": 5, "ignored_bars": 0, "evaluated_bars": 5, "error": null' <<< "$json" || fail "json: $json"

# Inputs, the period and pips.
printf 'Inputs: Len(1), Tag("x"); Plot1(Close[Len] + 1 Points); Plot2(BarInterval); If Tag = "y" Then Plot3(1);' \
  > "$work/inputs.txt"
out=$("$probe" script run "$work/inputs.txt" "$work/bars10.csv" --input Len=2 --input 'Tag="y"' --pips 0.5)
[ "$(sed -n 4p <<< "$out")" = "2,1,2,60,1," ] || fail "inputs: $out"
out=$("$probe" script run "$work/inputs.txt" "$work/bars10.csv" --period 15)
[ "$(sed -n 3p <<< "$out")" = "1,1,1.5001,15,," ] || fail "period: $out"
if "$probe" script run "$work/inputs.txt" "$work/bars10.csv" --input Nope=1 2> "$work/err"; then fail "unknown input"; fi

# The history limit of a series ends the run.
for i in $(seq 0 1099); do
  printf '%d,1,2,0.5,%d\n' $((1704067200 + 60 * i)) "$i"
done > "$work/bars1100.csv"
printf 'Plot1(Value1[1024]);' > "$work/far.txt"
set +e
"$probe" script run "$work/far.txt" "$work/bars1100.csv" > /dev/null 2> "$work/err"
rc=$?
set -e
[ "$rc" = 2 ] || fail "far: exit $rc: $(cat "$work/err")"
grep -q '^run error: bar=1024 kind=EL_Exception_OutOfHistory' "$work/err" || fail "far: $(cat "$work/err")"

# An endless loop stops when asked (exit 3 from the stop, not 124 from timeout).
printf 'While True Begin End;' > "$work/loop.txt"
set +e
timeout 10 "$probe" script run "$work/loop.txt" "$work/bars10.csv" --stop-after-ms 200 > /dev/null 2> "$work/err"
rc=$?
set -e
[ "$rc" = 3 ] || fail "loop: exit $rc: $(cat "$work/err")"
grep -qx 'run stopped: bar=0' "$work/err" || fail "loop: $(cat "$work/err")"

# A compiled indicator runs like its source.
"$probe" script compile --kind indicator "$work/close5.txt" "$work/close5.itl" > /dev/null
[ "$("$probe" script run "$work/close5.itl" "$work/bars10.csv")" = "$("$probe" script run "$work/close5.txt" "$work/bars10.csv")" ] ||
  fail "compiled run differs"

# One expression at the last bar.
[ "$("$probe" script eval 'Close + Close[1]' "$work/bars10.csv")" = 20 ] || fail "eval close"
[ "$("$probe" script eval '"a" + "b"')" = ab ] || fail "eval text"
[ "$("$probe" script eval 'LastBarOnChart' "$work/bars10.csv")" = true ] || fail "eval flag"
set +e
"$probe" script eval '"a" - "b"' 2> "$work/err"
rc=$?
set -e
[ "$rc" = 2 ] || fail "eval error exit $rc: $(cat "$work/err")"
grep -qx 'run error: bar=0 kind=EL_Exception_ExecutionError text=Wrong Exp Type' "$work/err" || fail "$(cat "$work/err")"
if "$probe" script eval 'Close[20]' "$work/bars10.csv" 2> "$work/err"; then fail "eval past the chart"; fi
grep -qx 'no value at the last bar' "$work/err" || fail "$(cat "$work/err")"
echo ok
