#!/usr/bin/env bash
# corvant-probe chart graph in price-graph mode: the Fibonacci tools make
# retracements, arcs and fans that save and load unchanged.
set -euo pipefail
probe="$1/corvant-probe"
data="${CORVANT_TEST_DATA_DIR:-$(dirname "$0")/../data}/chart/graph"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
run() { printf '%s\n' "pricegraph $data/hourly.csv 60" "size 800 500" render "$@" > "$work/script.txt"; "$probe" chart graph "$work/script.txt" | grep -v '^[A-Z][A-Za-z]* '; }

out=$(run "tool fibo" "down 300 300" "move 340 200" "up 340 200" "tool arcs" "down 200 300" "move 260 250" "up 260 250" \
  "tool fan" "down 100 300" "move 180 220" "up 180 220" dump "save $work/a.xml")
grep -qx "objects PriceChart#1@1 FibonacciRetracement#2@1 FibonacciArcs#3@1 FibonacciFan#4@1" <<<"$out" || fail "tools: $out"
flat=$(tr -d '\r\t\n' < "$work/a.xml")
grep -q '<isContinuous>true</isContinuous>' <<<"$flat" || fail "continuous: $flat"
levels='<Levels><Level><value>0.000000</value><label>0</label></Level><Level><value>23.600000</value><label>23.6</label></Level>'
grep -q "$levels" <<<"$flat" || fail "levels: $flat"
grep -q '<Level><value>423.600000</value><label>423.6</label></Level></Levels>' <<<"$flat" || fail "last level: $flat"
grep -q '<isEllipse>0</isEllipse><scale>1.000000</scale>' <<<"$flat" || fail "arcs: $flat"

run "load $work/a.xml" "save $work/b.xml" > /dev/null
run "load $work/b.xml" "save $work/c.xml" > /dev/null
cmp -s "$work/b.xml" "$work/c.xml" || fail "round trip: $(diff "$work/b.xml" "$work/c.xml")"
cmp -s "$work/a.xml" "$work/b.xml" || fail "first round: $(diff "$work/a.xml" "$work/b.xml")"

# The recording holds the arcs and the labels of the three objects.
run "load $work/a.xml" "render $work/r.txt" > /dev/null
[ "$(grep -c '^Arc ' "$work/r.txt")" = 10 ] || fail "arcs drawn: $(grep -c '^Arc ' "$work/r.txt")"
[ "$(grep -c '^TextOut .* "61.8"$' "$work/r.txt")" = 3 ] || fail "labels: $(grep '^TextOut' "$work/r.txt")"
echo ok
