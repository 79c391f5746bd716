#!/usr/bin/env bash
# corvant-probe dm's chat steps against corvant-dealer: chat-post sends a
# line through query 2006 (words, or any bytes given in hex), chat-rows
# prints each row of a chat view once as it shows, await-rows counts them,
# counts says what failed; the dealer's log shows a line break of a text
# as \x0A. corvant-probe plant prints a crafted line in the forms the
# dealer and the dm script take, and refuses what cannot be planted.
set -euo pipefail
source "$(dirname "$0")/lib/dealer.sh" "$1"

cat > "$work/data.dealer" <<'DATA'
account ann pw number=1 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.2345 ask=1.2348
chat-user ann id=1 nick=ann
chat-message 0 bob first
query 2010 disconnect
DATA
start_dealer "$work/data.dealer"

out=$(kept "$probe" dm --port "$port" --login ann --password pw --reconnect-after 600000 <<'SCRIPT'
attach chat room=0
await 1 1
chat-rows 1
chat-post 0 hello   world
chat-post 0 hex=01410a42
chat-post 5 nobody       # no such room
await-rows 1 3
counts
send 2010 1 0 0          # the connection is closed instead of an answer
counts
SCRIPT
)
grep -qx 'chat-row view=1 b=1 at=[0-9]*ms time=[0-9:]* nick="bob" text="first"' <<<"$out" || fail "the first row: $out"
grep -qx 'chat-row view=1 b=2 at=[0-9]*ms time=[0-9:]* nick="ann" text="hello world"' <<<"$out" || fail "words: $out"
grep -qx 'chat-row view=1 b=3 at=[0-9]*ms time=[0-9:]* nick="ann" text="\\x01A\\x0AB"' <<<"$out" || fail "bytes: $out"
[ "$(grep -c '^chat-row ' <<<"$out")" = 3 ] || fail "each row once: $out"
[ "$(grep -c '^chat-post 0: sent$' <<<"$out")" = 2 ] || fail "sent: $out"
grep -qx 'chat-post 5: refused' <<<"$out" || fail "refused: $out"
grep -qx 'rows view=1: 3 of 3 shown' <<<"$out" || fail "await-rows: $out"
grep -qx 'counts: failed=0 lost=0 reconnects=0 catch-ups=0' <<<"$out" || fail "counts: $out"
grep -qx 'send 2010: no reply' <<<"$out" || fail "send: $out"
grep -q '^counts: failed=1 ' <<<"$out" || fail "the failed request counted: $out"
grep -qF 'dealer: chat 2006: 1|0|0|\x01A\x0AB' "$work/dealer.log" || fail "the log line of the bytes"

# plant: the forms of a crafted line, and what it refuses.
out=$("$probe" plant chat-line --nick ann --plant rates)
grep -qx 'plant: rates push (command 1, request 1)' <<<"$out" || fail "plant: $out"
grep -qx 'reply: query 2003, [0-9]* bytes scrambled; planted frame of [0-9]* bytes at [0-9]*, ending with the reply' <<<"$out" ||
  fail "plant reply: $out"
hex=$(sed -n 's/^hex: //p' <<<"$out")
grep -qx "dealer: chat-message 0 616e6e $hex colour=000000 hex=1" <<<"$out" || fail "plant dealer line: $out"
grep -qx "step: chat-post 0 hex=$hex" <<<"$out" || fail "plant step: $out"
grep -qx 'typed: yes' <<<"$out" || fail "a typeable rates line: $out"
out=$("$probe" plant nick --id 2 --user 1:ann:00FF00 --login bob --plant request=15)
grep -qx 'dealer: chat-user bob id=2 nick=[0-9a-f]* colour=000000 hex=1' <<<"$out" || fail "plant nick: $out"
fails_cleanly "$probe" plant chat-line --nick ann --plant request=2 || fail "a stream's id taken as a guessed request"
status=0
err=$("$probe" plant chat-line --nick "$(printf 'n%.0s' {1..70})" 2>&1) || status=$?
[ "$status" = 1 ] && grep -q 'compressed' <<<"$err" || fail "a nick too long: exit $status: $err"
