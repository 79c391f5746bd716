#!/usr/bin/env bash
# corvant-probe log: 8 threads x 10000 lines are 80000 whole lines after the
# run header, and a second run adds a second header.
set -euo pipefail
probe="$1/corvant-probe"
export CORVANT_HOME=$(mktemp -d)
trap 'rm -rf "$CORVANT_HOME"' EXIT
log="$CORVANT_HOME/Brimla.log"

"$probe" log --threads 8 --count 10000
headers=$(grep -c '^\*\*\*\*\*\*\*\*\*\*\*\*\*\*\*\*New Log\*' "$log")
lines=$(grep -cE '^[0-9]+: .+ probe thread [0-7] line [0-9]+$' "$log")
total=$(wc -l < "$log")
[ "$headers" = 1 ] && [ "$lines" = 80000 ] && [ "$total" = 80001 ] ||
  { echo "after one run: headers=$headers lines=$lines total=$total"; exit 1; }

"$probe" log --threads 2 --count 5
headers=$(grep -c 'New Log' "$log")
[ "$headers" = 2 ] || { echo "after two runs: headers=$headers"; exit 1; }
echo ok
