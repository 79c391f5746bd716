#!/usr/bin/env bash
# corvant-probe chart timegrid / calendar / nicestep: the time grid of
# minute and hour bars, box and tick series, calendar keys and price steps.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
probe="$1/corvant-probe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

# 61 one-minute bars from 10:00 and 48 hourly bars from 05:00 (local time).
for i in $(seq 0 60); do printf '2009-01-12 10:%02d,1,1,1,1\n' "$i" | sed 's/10:60/11:00/'; done > "$work/m1.csv"
for i in $(seq 0 47); do
  h=$(( (5 + i) % 24 )); d=$(( 12 + (5 + i) / 24 ))
  printf '2009-01-%02d %02d:00,1,1,1,1\n' "$d" "$h"
done > "$work/h1.csv"

out=$("$probe" chart timegrid --bars "$work/m1.csv" --width 600)
[ "$(head -1 <<<"$out")" = "unit=minutes every=5" ] || fail "minute bars: $(head -1 <<<"$out")"
mains=$(tail -n +2 <<<"$out" | awk '{print $3}' | tr -d '"' | tr '\n' ' ')
[ "$mains" = "10:00 10:05 10:10 10:15 10:20 10:25 10:30 10:35 10:40 10:45 10:50 10:55 11:00 " ] || fail "minute labels: $mains"

out=$("$probe" chart timegrid --bars "$work/h1.csv" --width 940 --period 60)
[ "$(head -1 <<<"$out")" = "unit=hours every=2" ] || fail "hour bars: $(head -1 <<<"$out")"
grep -qx '380 major "0" "13.1.2009" "0"' <<<"$out" || fail "no midnight label: $out"

[ "$("$probe" chart timegrid --bars "$work/m1.csv" --width 600 --box | head -1)" = "unit=tick every=1" ] || fail "box series"
[ "$("$probe" chart timegrid --bars "$work/m1.csv" --width 600 --period 0 | head -1)" = "unit=seconds every=1" ] || fail "tick chart"

out=$("$probe" chart calendar week 2009-01-11 2009-01-12 2009-01-31 2008-02-29 | tr '\n' ' ')
[ "$out" = "2009-01-12 2009-01-19 2009-02-02 2008-03-03 " ] || fail "week keys: $out"
[ "$("$probe" chart calendar quarter 2009-08-17)" = "2009-07-01" ] || fail "quarter key"

out=$("$probe" chart nicestep 0.03 0.06 3 7 7e10 | tr '\n' ',')
[ "$out" = "0.05 -2,0.1 -1,5 0,10 1,1e+11 11," ] || fail "nice steps: $out"
if ! fails_cleanly "$probe" chart nicestep -1; then fail "accepted a negative step"; fi
echo ok
