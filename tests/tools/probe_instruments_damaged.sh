#!/usr/bin/env bash
# corvant-probe instruments through a dealer that cuts the list's reply
# short (its header and half its payload, nothing more): the cut is found
# within seconds, not the request's endless wait, and the list is asked for
# again by the connection (twice at most), then once more by the probe, as
# the start-up does. Cut every time, the probe says the reply came damaged
# and keeps the saved list.
set -euo pipefail
source "$(dirname "$0")/lib/dealer.sh" "$1"

instruments() {
  { printf 'account 1001 s3cr3t\ninstrument 1 EUR/USD\ninstrument 2 USD/JPY pips=0.01\n'; printf '%s\n' "$@"; } \
    > "$work/data.dealer"
  start_dealer "$work/data.dealer"
  set +e
  # Far above a few seconds of a found cut, far below minutes of waiting.
  out=$(timeout 30 "$probe" instruments --port "$port" --login 1001 --password s3cr3t)
  rc=$?
  set -e
  stop_dealer
  [ "$rc" != 124 ] || fail "still waiting after 30 s: $out"
}
cache="$CORVANT_HOME/CACHE/ii.xml"

# Cut once: the connection asks the list again, and the probe gets it.
instruments 'fault instruments cut'
[ "$rc" = 0 ] || fail "cut once: exit $rc: $out"
grep -qx 'instruments: 2 (from the server)' <<<"$out" || fail "cut once: $out"
grep -qx "cache: written $cache" <<<"$out" || fail "cut once: $out"
grep -q 'the reply to command 4 cut as scripted' "$work/dealer.log" || fail "the dealer did not cut the list"

# Cut at each of the connection's asks: the probe asks once more itself.
instruments 'fault instruments cut count=3'
[ "$rc" = 0 ] || fail "cut three times: exit $rc: $out"
grep -qx "instruments: the server's reply came damaged; asked once more" <<<"$out" || fail "cut three times: $out"
grep -qx 'instruments: 2 (from the server)' <<<"$out" || fail "cut three times: $out"

before=$(cat "$cache")
instruments 'fault instruments cut count=6'
[ "$rc" = 1 ] || fail "cut six times: exit $rc: $out"
grep -qx 'instruments: none from the server (the reply came damaged)' <<<"$out" || fail "cut six times: $out"
grep -qx "cache: kept $cache (no instruments to write)" <<<"$out" || fail "cut six times: $out"
[ "$(cat "$cache")" = "$before" ] || fail "the damaged list changed ii.xml"
echo ok
