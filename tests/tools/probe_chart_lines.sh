#!/usr/bin/env bash
# corvant-probe chart graph: the news line's icons and tooltips, the trade
# lines' change test and labels, the tick picker's range, the cross-hairs.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
probe="$1/corvant-probe"
data="${CORVANT_TEST_DATA_DIR:-$(dirname "$0")/../data}/chart/graph"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
run() { printf '%s\n' "pricegraph $data/hourly.csv 60" "size 800 500" "$@" > "$work/script.txt"; "$probe" chart graph "$work/script.txt"; }

news=("newsline on" "news 2009-01-07T10:00 First news" "news 2009-01-07T10:00 Second news" "news 2009-01-08T15:00 Other")
out=$(run "${news[@]}" "render $work/n.txt" dump)
grep -qx "newsline 3" <<<"$out" || fail "news count: $out"
[ "$(grep -c '^newsicon ' <<<"$out")" = 2 ] || fail "icons: $out"
read -r _ index x top < <(grep '^newsicon 0 ' <<<"$out")
grep -q '^newsicon 2 ' <<<"$out" || fail "second icon: $out"
out=$(run "${news[@]}" "render $work/n.txt" "hover $((x + 4)) $((top + 4))")
grep -qx 'tooltip \[10:00\] First news\\n\[10:00\] Second news' <<<"$out" || fail "news tooltip: $out"

out=$(run "tradelines on" "trade 1 1 buy 1.0 0.99 0 20 0.9950" "trade 2 2 sell 95 96 0 0 0" "update 1" \
          "trade 2 2 sell 95 96 0 0 0" "trade 1 1 buy 1.0 0.99 0 20 0.9950" "update 1" \
          "trade 1 1 buy 1.0 0.99 0 20 0.9960" "update 1" "update 1" "trade 2 2 sell 95 96 0 0 0" "update 1" \
          "trade 1 1 buy 1.0 0.99 0 20 0.9950" "update 1" "render" dump)
[ "$(grep '^changed ' <<<"$out" | tr '\n' ' ')" = "changed 1 changed 0 changed 1 changed 1 changed 0 changed 1 " ] \
  || fail "trade changes: $(grep '^changed' <<<"$out")"
grep -qx "tradelines 1" <<<"$out" || fail "trade count: $out"
grep -q '^TextOut .*"Open"' <<<"$out" && grep -q '^TextOut .*"Stop"' <<<"$out" && grep -q '^TextOut .*"T0.9950"' <<<"$out" \
  || fail "trade labels: $(grep TextOut <<<"$out")"

out=$(run "gtclines on" "gtc 4 1 sell 1.01 1 1.02" "update 1" "render" dump)
grep -qx "gtclines 1" <<<"$out" && grep -q '^TextOut .*"T1.0200"' <<<"$out" || fail "pending orders: $out"

pick() { run "scope -10 130" "render" "tool tickpick" "down $1 200" "move $2 200" "up $2 200" dump; }
a=$(pick 200 400 | grep '^tickdata')
b=$(pick 400 200 | grep '^tickdata')
[ -n "$a" ] && [ "$a" = "$b" ] || fail "picks differ: '$a' '$b'"
grep -qx "tickdata 0 120" <<<"$(pick 9 715)" || fail "whole range: $(pick 9 715)"
pick 200 400 | grep -q "TickPickerRect" && fail "the picker stayed"

out=$(run "crosshairs on" "move 300 200" "render")
grep -q '^SetROP2 10' <<<"$out" || fail "cross-hairs drew nothing"
# The tick data dialog over two 5-minute bars: MetaStock copy of both, and
# an edit that normalises "1,2345" in the list it copies.
uiprobe="$1/corvant-uiprobe"
export CORVANT_HOME="$work/home"
mkdir -p "$CORVANT_HOME"
cp "${CORVANT_TEST_DATA_DIR:-$(dirname "$0")/../data}/trading/views/ii.xml" "$CORVANT_HOME/"
printf 'time,open,high,low,close,volume\n2009-01-15 09:30,1.2345,1.235,1.234,1.2348,12\n2009-01-15 09:35,1.2348,1.2352,1.2347,1.235,7\n' >"$work/ticks.csv"
ticks() { kept "$uiprobe" dialog ticks --feed "$work/ticks.csv" --instrument 1 --period 5 --first 0 --last 1 "$@" >/dev/null; }
ticks --do "press 1049" --do "press 1053" --clipboard "$work/ms.txt"
printf '<TICKER>,<PER>,<DTYYYYMMDD>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,\r\nEUR/USD,5,20090115,093000,1.2345,1.2350,1.2340,1.2348\r\nEUR/USD,5,20090115,093500,1.2348,1.2352,1.2347,1.2350\r\n' >"$work/ms.want"
cmp -s "$work/ms.txt" "$work/ms.want" || fail "MetaStock copy: $(od -c "$work/ms.txt" | head)"
ticks --do "press 1050" --clipboard "$work/none.txt"
[ ! -s "$work/none.txt" ] || fail "nothing selected copied: $(cat "$work/none.txt")"
ticks --focus 1 --edit "1,2345;1.3;1.2;1.25" --do "press 1052" --do "press 1049" --do "press 1050" --clipboard "$work/edit.txt"
grep -q '^15/01/2009 09:35:00   1.2345   1.3   1.2   1.25' "$work/edit.txt" || fail "edit: $(cat "$work/edit.txt")"
echo ok
