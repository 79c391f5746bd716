#!/usr/bin/env bash
# corvant-dealer and corvant-probe logon/query/rates on loopback: the logon
# works, the dealer's log shows the trading connection logged on with the
# login and, after a data query, the data connection with the session text;
# queries go to the connection they belong to; pushed rates arrive; a wrong
# password and a closed port fail.
set -euo pipefail
source "$(dirname "$0")/lib/dealer.sh" "$1"

cat > "$work/data.dealer" <<'DATA'
account 1001 s3cr3t number=123456 kind=10 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.2345 ask=1.2348
instrument 2 USD/JPY pips=0.01 bid=110.25 ask=110.28
row 133 ACCOUNT=100001 BEGBALANCE=1000 CURRBALANCE=1250.5 EQUITY=1300
push rates every=100
DATA

start_dealer "$work/data.dealer"
session=(--port "$port" --login 1001 --password s3cr3t)

out=$("$probe" logon "${session[@]}")
grep -qx 'logon: ok' <<<"$out" || fail "logon: $out"
grep -qx 'account: 123456' <<<"$out" || fail "account: $out"
grep -q "trading connection logged on with login '1001' and its password" "$work/dealer.log" ||
  fail "no trading logon in the dealer's log"

out=$("$probe" query 133 2009-01-01 "${session[@]}")
grep -qx 'query: 133 (data connection)' <<<"$out" || fail "query 133: $out"
grep -qx 'records: 1' <<<"$out" && grep -qx 'table: ACCOUNT_STATE, 1 rows' <<<"$out" || fail "query 133 reply: $out"
grep -q "data connection logged on with the session text of login '1001'" "$work/dealer.log" ||
  fail "no data logon in the dealer's log"
grep -q "(data): query 133 with 1 parameters" "$work/dealer.log" || fail "query 133 not on the data connection"

out=$("$probe" query 122 "${session[@]}")
grep -qx 'query: 122 (trading connection)' <<<"$out" && grep -qx 'status: 0' <<<"$out" || fail "query 122: $out"
grep -q "(trading): query 122" "$work/dealer.log" || fail "query 122 not on the trading connection"
if grep -q s3cr3t "$work/dealer.log"; then fail "the password reached the dealer's log"; fi

out=$("$probe" rates --for 1 --instruments 2 "${session[@]}")
messages=$(sed -n 's/^messages: //p' <<<"$out")
[ "${messages:-0}" -ge 2 ] || fail "rates: $out"
grep -q '^rate: USD/JPY 110\.[0-9][0-9] 110\.[0-9][0-9]$' <<<"$out" || fail "rates: $out"
if grep -q '^rate: EUR/USD' <<<"$out"; then fail "an instrument not subscribed was pushed"; fi

if out=$("$probe" logon --port "$port" --login 1001 --password wrong); then fail "a wrong password logged on"; fi
grep -qx 'logon: refused' <<<"$out" || fail "wrong password: $out"

stop_dealer
start=$(date +%s%N)
if out=$("$probe" logon "${session[@]}"); then fail "logged on to a closed port"; fi
took=$(( ($(date +%s%N) - start) / 1000000 ))
grep -qx 'connected: no' <<<"$out" || fail "closed port: $out"
[ "$took" -lt 5000 ] || fail "a closed port took $took ms to fail"
echo ok
