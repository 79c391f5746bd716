#!/usr/bin/env bash
# corvant-probe decode and table-xml: replies encoded outside the program
# read as typed tables, refusals, and cache files written, read and written
# again byte for byte under a Russian locale.
set -euo pipefail
source "$(dirname "$0")/lib/errors.sh"
probe="$1/corvant-probe"
data="$CORVANT_TEST_DATA_DIR/data"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "$*"; exit 1; }

"$probe" decode TRADES "$data/trades_reply.bin" > "$tmp/trades.txt"
cmp "$data/trades_reply.txt" "$tmp/trades.txt" || fail "the trades reply decodes differently"

# Three records announced, the bytes of one: refused, nothing printed.
if "$probe" decode TRADES "$data/trades_short_reply.bin" > "$tmp/out" 2> "$tmp/err"; then fail "a short reply decoded"; fi
grep -q 'Not enough data in buffer' "$tmp/err" || fail "no shortage reported: $(cat "$tmp/err")"
[ ! -s "$tmp/out" ] || fail "a short reply printed records"

[ "$("$probe" decode TRADES "$data/trades_refused_reply.bin")" = "status=6: no table" ] || fail "status 6 gave a table"
if "$probe" decode GTC "$data/chart_reply.bin" 2> "$tmp/err"; then fail "a chart reply read as pending orders"; fi
if ! fails_cleanly "$probe" decode NOPE "$data/chart_reply.bin"; then fail "an unknown record type"; fi

out=$("$probe" decode BAR "$data/chart_reply.bin")
grep -qx 'Time - 2009-01-05 14:00:00; Open=1.23; Close=1.24; Hi=1.24; Lo=1.23; Vol=77' <<< "$out" || fail "bars: $out"
out=$("$probe" decode TICK "$data/rates_reply.bin" --pips 0.0001)
grep -qx 'InstrumentId=4  Ask=1.300300 Bid=1.300000 Time= 2009-01-05 14:03:07' <<< "$out" || fail "short tick: $out"
grep -qx 'InstrumentId=5  Ask=123.486700 Bid=123.456700 Time= 2009-01-05 14:03:08' <<< "$out" || fail "long tick: $out"

if locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
  export LC_ALL=ru_RU.UTF-8
else
  echo "note: no ru_RU.UTF-8 locale here; the cache files are checked in the C locale"
fi

"$probe" table-xml save TRADES "$data/trades_reply.bin" "$tmp/TRADES.xml"
grep -q '<PL>-12.500000</PL>' "$tmp/TRADES.xml" || fail "numbers not in the C format"
grep -q '<REASON>stop &lt;1&gt; &amp; "2"</REASON>' "$tmp/TRADES.xml" || fail "the reason is not escaped"
"$probe" table-xml load TRADES "$tmp/TRADES.xml" "$tmp/TRADES-again.xml" > "$tmp/loaded.txt"
cmp "$tmp/TRADES.xml" "$tmp/TRADES-again.xml" || fail "a saved table written again differs"
grep -q 'REASON = stop <1> & "2"' "$tmp/loaded.txt" || fail "the reason did not come back"

for kind in TRADES SETTLED GTC ACCOUNT_STATE HISTORY POSITION_REVIEW; do
  "$probe" table-xml load "$kind" "$data/$kind.xml" "$tmp/$kind-again.xml" > /dev/null
  cmp "$data/$kind.xml" "$tmp/$kind-again.xml" || fail "$kind written again differs"
done
if ! fails_cleanly "$probe" table-xml load GTC "$tmp/missing.xml"; then fail "a missing file loaded"; fi
if ! fails_cleanly "$probe" table-xml load TICK "$data/GTC.xml"; then fail "ticks have no cache file"; fi
echo ok
