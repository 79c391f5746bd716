#!/usr/bin/env bash
# corvant-probe instruments | subscriptions | reports | daily-hilo against
# corvant-dealer: the instruments are listed and "ii.xml" written; offline the
# same list comes back from the file; a refused list keeps the old file;
# subscribing 5 and 3 writes "3,5", releasing both "0", and an unchanged list
# writes nothing; both client reports reach the dealer; the daily highs and
# lows come from the dealer's data.
set -euo pipefail
source "$(dirname "$0")/lib/dealer.sh" "$1"

cat > "$work/data.dealer" <<'DATA'
account 1001 s3cr3t number=123456 kind=10 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.2345 ask=1.2348 high=1.2400 low=1.2300
instrument 2 USD/JPY pips=0.01 bid=110.25 ask=110.28 lot=10000
instrument 3 "GOLD SPOT" pips=0.01 bid=900 ask=901 plid=2 plinv=1
instrument 5 EUR/JPY pips=0.01 bid=136 ask=136.05
user 1001 id=42 name=1001 lname="Петров" email=p@example.org
DATA
start_dealer "$work/data.dealer"
session=(--port "$port" --login 1001 --password s3cr3t)
cache="$CORVANT_HOME/CACHE/ii.xml"

out=$("$probe" instruments --user-info "${session[@]}") || fail "instruments: $out"
grep -qx 'instruments: 4 (from the server)' <<<"$out" || fail "instruments: $out"
grep -q '^  3 GOLD SPOT label=GOLDSPOT pips=0.01 digits=2 lot=100000 .* plid=2 plinv=yes$' <<<"$out" ||
  fail "instrument 3: $out"
grep -qx 'user: id=42 login=1001' <<<"$out" && grep -q '^  name: Петров' <<<"$out" || fail "user: $out"
grep -qx "cache: written $cache" <<<"$out" || fail "cache: $out"
grep -q '<currency>GOLD SPOT</currency>' "$cache" || fail "ii.xml: $(cat "$cache")"
online=$(grep '^  [0-9]' <<<"$out")

out=$("$probe" instruments --offline) || fail "offline: $out"
grep -qx "instruments: 4 (from $cache)" <<<"$out" || fail "offline: $out"
[ "$(grep '^  [0-9]' <<<"$out")" = "$online" ] || fail "the offline list differs: $out"

out=$("$probe" subscriptions +5 +3 publish -5 -3 publish publish "${session[@]}") || fail "subscriptions: $out"
grep -qx 'publish: written "3,5"' <<<"$out" || fail "subscriptions: $out"
grep -qx 'publish: written "0"' <<<"$out" || fail "subscriptions: $out"
grep -qx 'publish: unchanged "0"' <<<"$out" || fail "subscriptions: $out"
grep -qx 'profile: "0"' <<<"$out" || fail "subscriptions: $out"
[ "$(grep -c "profile of '1001': SEND_RATE_INSTRUMENT = " "$work/dealer.log")" = 2 ] ||
  fail "the dealer got other than two profile writes"
grep -q "profile of '1001': SEND_RATE_INSTRUMENT = \"3,5\"" "$work/dealer.log" || fail "no 3,5 at the dealer"

out=$("$probe" reports "${session[@]}") || fail "reports: $out"
grep -q '^system: sent volume serial [0-9A-F]*, system ".* ServicePack 0 Build [0-9]*", product ' <<<"$out" ||
  fail "reports: $out"
grep -q '^dealer: connection [0-9]*: client report: volume serial [0-9A-F]*, system ' "$work/dealer.log" ||
  fail "no system report at the dealer"
if grep -q '^mac: sent' <<<"$out"; then
  mac=$(sed -n 's/^mac: sent //p' <<<"$out")
  grep -Eqx '([0-9a-f]{2}-){5}[0-9a-f]{2}' <<<"$mac" || fail "MAC address form: $mac"
  grep -q "client report: MAC address $mac\$" "$work/dealer.log" || fail "no MAC report at the dealer"
fi

out=$("$probe" daily-hilo --reload "${session[@]}") || fail "daily-hilo: $out"
grep -qx '  1 EUR/USD high=1.2400 low=1.2300' <<<"$out" || fail "daily-hilo: $out"
grep -qx '  2 USD/JPY high=0.00 low=0.00' <<<"$out" || fail "daily-hilo: $out"
[ "$(grep -c '(data): query 3000 with 1 parameters' "$work/dealer.log")" = 2 ] || fail "not two loads"
if grep -q s3cr3t "$work/dealer.log"; then fail "the password reached the dealer's log"; fi

# A refused list: nothing listed, the old file stays.
stop_dealer
before=$(cat "$cache")
printf 'account 1001 s3cr3t\ninstrument 9 X/Y\ninstruments status=13\n' > "$work/refusing.dealer"
start_dealer "$work/refusing.dealer"
session=(--port "$port" --login 1001 --password s3cr3t)
if out=$("$probe" instruments "${session[@]}"); then fail "a refused list succeeded: $out"; fi
grep -qx 'instruments: none from the server (refused or unanswered)' <<<"$out" || fail "refused: $out"
grep -q 'instrument list refused as scripted (status 13)' "$work/dealer.log" || fail "no refusal at the dealer"
grep -qx "cache: kept $cache (no instruments to write)" <<<"$out" || fail "refused: $out"
[ "$(cat "$cache")" = "$before" ] || fail "the refused list changed ii.xml"
echo ok
