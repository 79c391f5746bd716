#!/usr/bin/env bash
# corvant-probe script backtest: trading signals run as a strategy over a
# bars file, the way a user back-tests them.
set -euo pipefail
probe="$1/corvant-probe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# Equal within 1e-6.
near() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; exit !(d < 1e-6 && d > -1e-6) }'; }
field() { sed -n "s/.*\"$1\": \([-0-9.e]*\).*/\1/p" <<< "$2" | head -1; }

cat > "$work/bars.csv" <<'EOF'
time,open,high,low,close
2024-01-01 00:00,1.1000,1.1010,1.0990,1.1005
2024-01-01 01:00,1.1010,1.1030,1.1000,1.1020
2024-01-01 02:00,1.1020,1.1040,1.1010,1.1030
2024-01-01 03:00,1.1050,1.1060,1.1040,1.1055
EOF
# CurrentBar counts from 1: the orders are issued on bars 0 and 2 and fill
# at the opens of bars 1 and 3.
printf 'If CurrentBar = 1 Then Buy ("L") next bar at market; If CurrentBar = 3 Then ExitLong ("X") next bar at market;' \
  > "$work/s.txt"

json=$("$probe" script backtest --json --buy-spread 1 --sell-spread 1 --signal "$work/s.txt" "$work/bars.csv")
grep -q '{"type": "entry", "side": "long", "bar": 1, "time": "2024-01-01 01:00", "name": "L", "signal": "S", "price": 1.1011, "quantity": 1, "net_after": 1, "pairs": \[\[1, 1\]\]}' <<< "$json" \
  || fail "entry: $json"
grep -q '{"type": "exit", "side": "long", "bar": 3, "time": "2024-01-01 03:00", "name": "X", "signal": "S", "price": 1.1049, "quantity": 0, "net_after": 0, "pairs": \[\[0, 1\]\], "kind": 0, "closed": 1, "from_entry": ""}' <<< "$json" \
  || fail "exit: $json"
near "$(field money "$json")" "$(awk 'BEGIN { print 100000 * (1.1049 - 1.1011) }')" || fail "money: $json"
near "$(field points "$json")" 38 || fail "points: $json"
near "$(field gross_profit "$json")" 380 || fail "gross profit: $json"
grep -q '"gross_loss": 0, "net_profit": 380.*"volume": 1, "events": 2, "discarded_exits": 0, "net_position": 0}' <<< "$json" \
  || fail "figures: $json"
grep -q '{"cells": \["1", "ПОКУПКА", "L", "S", "Янв 1", "01:00", "1.1011", "1", "380.00", "38"\], "sub_rows": \[\["", "ВЫХОД", "X", "S", "Янв 1", "03:00", "1.1049", "1", "380.00", "38"\]\]}' <<< "$json" \
  || fail "report row: $json"
grep -q '"totals": \["", "", "", "", "", "", "", "1", "380.00", "38"\]}' <<< "$json" || fail "totals: $json"
grep -q '"error": null}' <<< "$json" || fail "error: $json"

# Text form; lot units and pips scale the money and points.
out=$("$probe" script backtest --signal "$work/s.txt" "$work/bars.csv" --lot-units 1000 --pips 0.001)
grep -q '^0 entry long bar=1 time=2024-01-01 01:00 name=L signal=S price=1.101 quantity=1 net_after=1 pairs=1:1$' <<< "$out" \
  || fail "text entry: $out"
grep -q '^figures: money=4.0000000000000' <<< "$out" || fail "text figures: $out"
grep -q '^totals: .* | 1 | 4.00 | 4$' <<< "$out" || fail "text totals: $out"
grep -qx 'skipped_bars: 0' <<< "$out" || fail "text skipped bars: $out"

# A signal averaging three bars cannot run on the first two bars: they
# are skipped and counted, and the system library's AVERAGE is known
# without a function of that name in the folder.
printf 'If Close > Average(Close, 3) Then Buy ("L") next bar at market;' > "$work/Back.txt"
json=$("$probe" script backtest --json --signal "$work/Back.txt" "$work/bars.csv" --function-dir "$work")
grep -q '"skipped_bars": 2, "error": null}' <<< "$json" || fail "skipped bars: $json"
[ -f "$work/sys.tll" ] || fail "no system library in the scripts folder"
out=$("$probe" script backtest --signal "$work/Back.txt" "$work/bars.csv" --function-dir "$work")
grep -qx 'skipped_bars: 2' <<< "$out" || fail "text skipped bars: $out"

# Two signals, an input set by name, and a compiled signal.
printf 'Input: Len(9); If CurrentBar = Len Then Sell ("Sh") 2 Lots;' > "$work/Short.txt"
"$probe" script compile --kind signal "$work/Short.txt" "$work/Short.stl" > /dev/null
for signal in "$work/Short.txt" "$work/Short.stl"; do
  out=$("$probe" script backtest --signal "$work/s.txt" --signal "$signal" "$work/bars.csv" --input SHORT.LEN=2)
  # The sell on bar 1's close reverses the long bought at its open.
  grep -q '^0 entry long bar=1 .* signal=S ' <<< "$out" || fail "two signals ($signal): $out"
  grep -q '^1 entry short bar=1 .* name=Sh signal=SHORT price=1.102 quantity=2 net_after=-2 pairs=$' <<< "$out" \
    || fail "input ($signal): $out"
done

# CALL_SIGNAL finds a compiled signal in the scripts folder; the call's
# further arguments are its inputs.
mkdir "$work/scripts"
printf 'Input: Nth(1); If CurrentBar = Nth Then Buy ("Inc") 3 Lots;' > "$work/Inc.txt"
"$probe" script compile --kind signal "$work/Inc.txt" "$work/scripts/Inc.stl" > /dev/null
printf 'IncludeSignal: "Inc", 2;' > "$work/outer.txt"
out=$("$probe" script backtest --signal "$work/outer.txt" "$work/bars.csv" --function-dir "$work/scripts")
grep -q '^0 entry long bar=1 .* name=Inc signal=INC price=1.102 quantity=3 ' <<< "$out" || fail "included: $out"

# Mistakes are reported, nothing is run.
if "$probe" script backtest --signal "$work/s.txt" "$work/bars.csv" --input S.NOPE=1 2> "$work/err"; then
  fail "unknown input accepted"
fi
grep -q 'no input S.NOPE' "$work/err" || fail "unknown input: $(cat "$work/err")"
printf 'Buy (' > "$work/bad.txt"
if "$probe" script backtest --signal "$work/bad.txt" "$work/bars.csv" 2> "$work/err"; then fail "bad signal"; fi
grep -q "bad.txt:1:6: " "$work/err" || fail "bad signal: $(cat "$work/err")"

# A run error is reported with its bar; exit 2.
printf 'If CurrentBar = 2 Then IncludeSignal: "Missing";' > "$work/inc.txt"
set +e
"$probe" script backtest --signal "$work/inc.txt" "$work/bars.csv" --json > "$work/out" 2> "$work/err"
rc=$?
set -e
[ "$rc" = 2 ] || fail "run error: exit $rc: $(cat "$work/err")"
grep -q '"error": {"bar": 1, "kind": "EL_Exception_ExecutionError", "text": "Неизвестный сигнал: MISSING"}' "$work/out" \
  || fail "run error: $(cat "$work/out")"
echo OK
