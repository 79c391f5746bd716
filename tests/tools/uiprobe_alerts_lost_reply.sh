#!/usr/bin/env bash
# corvant-uiprobe alerts logged on to a dealer that never answers the
# profile writes (the subscription list): the run still ends at once, the
# session closed before the writer is waited for, as the terminal does;
# waiting first would run out the writes' time-outs (100 s each).
set -euo pipefail
source "$(dirname "$0")/lib/dealer_uiprobe.sh" "$1"
cat > "$work/data.dealer" <<'DATA'
account 1001 s3cr3t number=123456 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853 lot=100000 margin=1000
profile-writes silent
DATA
start_dealer "$work/data.dealer"
# The guard is far above a normal run (a second or two) and far below one
# time-out of the lost write.
set +e
out=$(kept timeout 60 "$uiprobe" alerts --port "$port" --login 1001 --password s3cr3t --add "EUR|USD above 1.2" \
      --dump)
status=$?
set -e
[ "$status" = 0 ] || fail "the run ended with $status (124: still waiting after 60 s): $out"
expect "logged on" "$out" '^logon: ok$'
expect "subscribed" "$out" '^subscription: add 1$'
expect "alert kept" "$out" $'^EUR\\|USD\t1\\.2\t'
grep -q "SEND_RATE_INSTRUMENT = .*, not answered as scripted" "$work/dealer.log" ||
  fail "the write did not reach the dealer: $(cat "$work/dealer.log")"
echo ok
