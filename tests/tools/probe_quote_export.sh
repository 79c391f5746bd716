#!/usr/bin/env bash
# The quote export from outside: the data manager's DDE quote server
# against corvant-dealer (quotes with the user's decimal comma, no data for
# other formats and topics, the topic list, advise lines and a request that
# repeats the last of them); the exporter's listener (the endpoint and the
# table, the table again after a toggle, "export.cfg" byte for byte, a taken
# port, a killed client); a value of the registry store.
set -euo pipefail
source "$(dirname "$0")/lib/dealer.sh" "$1"

cat > "$work/data.dealer" <<'DATA'
account 7 pw number=7 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853
profile * SEND_RATE_INSTRUMENT ""
push rates every=100
DATA
start_dealer "$work/data.dealer"
sock="$work/run/dde"

# The data manager runs until its script (this fifo) ends.
mkfifo "$work/dm.in"
LC_ALL=ru_RU.UTF-8 "$probe" dm --port "$port" --login 7 --password pw --dde "$sock" <"$work/dm.in" >"$work/dm.out" 2>"$work/dm.err" &
dm_pid=$!
exec 3>"$work/dm.in"
wait_until [ -S "$sock" ] || true
[ -S "$sock" ] || fail "no DDE socket: $(cat "$work/dm.err")"
[ "$(stat -c %a "$sock")" = 600 ] || fail "socket mode $(stat -c %a "$sock")"

data=""
for _ in $(seq 100); do
  data=$("$probe" dde --socket "$sock" "REQUEST EUR/USD BID 1")
  [[ "$data" == DATA* ]] && break
  sleep 0.05
done
[[ "$data" =~ ^DATA\ EUR/USD\ BID\ 1,08[0-9]{4}$ ]] || fail "request: $data"
out=$("$probe" dde --socket "$sock" "REQUEST EUR/USD BID 13" "REQUEST XYZ ASK 1" "CONNECT VA2000 XYZ" "ADVSTART EUR/USD ASK 13" "BOGUS")
[ "$out" = $'NODATA EUR/USD BID\nNODATA XYZ ASK\nOK\nFAIL\nFAIL' ] || fail "refusals: $out"
out=$("$probe" dde --socket "$sock" "WILDCONNECT")
[ "$out" = $'PAIR VA2000 EUR/USD\nEND' ] || fail "wildconnect: $out"
out=$("$probe" dde --socket "$sock" "ADVSTART EUR/USD BID 1" "wait 700" "REQUEST EUR/USD BID 1")
advised=$(grep '^ADVDATA ' <<<"$out" | tail -1 | cut -d' ' -f4)
[ -n "$advised" ] || fail "no advise: $out"
[ "$(tail -1 <<<"$out")" = "DATA EUR/USD BID $advised" ] || fail "the request does not repeat the last advise: $out"
[[ "$advised" =~ ^1,08[0-9]{4}$ ]] || fail "advise text: $advised"
# A second copy on the same socket gets no DDE.
"$probe" dm --port "$port" --login 7 --password pw --dde "$sock" </dev/null >/dev/null 2>"$work/dm2.err" && fail "second copy served"
grep -q 'no DDE: another copy' "$work/dm2.err" || fail "second copy: $(cat "$work/dm2.err")"
exec 3>&-
wait "$dm_pid" || fail "dm: $(cat "$work/dm.err")"
stop_dealer

# The exporter's listener over one instrument.
cat > "$CORVANT_HOME/ii.xml" <<'XML'
<?xml version="1.0" encoding="windows-1251"?>
<INSTRUMENTS>
	<INSTRUMENT>
		<id>1</id>
		<currency>EUR/USD</currency>
		<pips>0.0001</pips>
		<label>EUR|USD</label>
	</INSTRUMENT>
</INSTRUMENTS>
XML
printf '[system]\nip main=127.0.0.1\n' >"$CORVANT_HOME/Velmora.ini"
export CORVANT_EXPORT_PORT=$((20000 + RANDOM % 20000))
# The listener flips EURUSD once it has served its first client: the reader
# (which tries again until the listener's thread has bound the port) gets
# the table, then the table again after the toggle.
"$probe" export listen --for 120000 --toggle-once-served EURUSD >"$work/listen.out" 2>"$work/listen.err" &
listen_pid=$!
"$probe" export read --for 60000 --bytes 112 >"$work/read.out" 2>"$work/read.err" || fail "read failed: $(cat "$work/read.err" "$work/listen.err")"
out=$(cat "$work/read.out")
lines=$(tr '\n' ' ' <<<"$out")
[ "$(head -1 <<<"$out")" = "bytes=112" ] || fail "read: $lines"
[[ "$(sed -n 2p <<<"$out")" == 020007da7f000001* ]] || fail "endpoint: $lines"
[[ "$(sed -n 3p <<<"$out")" == 0100000000000000* ]] || fail "first table: $lines"
[[ "$(sed -n 4p <<<"$out")" == 0100000001000000* ]] || fail "table after the toggle: $lines"
# A second listener on the taken port logs it once and idles without harm.
"$probe" export listen --for 120000 >/dev/null 2>"$work/taken.err" &
taken_pid=$!
wait_until grep -q "cannot listen on 127.0.0.1:$CORVANT_EXPORT_PORT" "$work/taken.err" ||
  fail "taken port not logged: $(cat "$work/taken.err")"
kill -0 "$taken_pid" 2>/dev/null || fail "taken port: $(cat "$work/taken.err")"
kill "$taken_pid"
wait "$taken_pid" 2>/dev/null || true
[ "$(grep -c 'cannot listen' "$work/taken.err")" = 1 ] || fail "logged more than once"
# A client killed while it is served does no harm.
"$probe" export read --for 60000 >/dev/null 2>"$work/killed.err" &
killed=$!
wait_until grep -q '^connected$' "$work/killed.err" || fail "the client to kill did not connect"
kill -9 "$killed"
wait "$killed" 2>/dev/null || true
[ "$("$probe" export read --for 60000 --bytes 64 | head -1)" = "bytes=64" ] || fail "no table after a killed client"
kill "$listen_pid"
wait "$listen_pid" 2>/dev/null || true
grep -qx 'toggle EURUSD flag=1' "$work/listen.out" || fail "toggle: $(cat "$work/listen.out")"
expected=$'\r\n[NAMES]\r\nEURUSD_BID=EURUSD_BID\r\nEURUSD_ASK=EURUSD_ASK\r\nEURUSD=1\r\n[\\NAMES]\r\n\r\n[ADDRESS]\r\nADDRESS=127.0.0.1\r\nPORT=2010\r\n[\\ADDRESS]\r\n'
[ "$(cat "$CORVANT_HOME/export.cfg"; echo x)" = "${expected}x" ] || fail "export.cfg: $(od -c "$CORVANT_HOME/export.cfg")"

# The registry store's values.
export CORVANT_REGISTRY="$work/registry"
fails_cleanly "$probe" registry get FxHvC_Reg PromoCode || fail "a missing value was found"
echo ok
