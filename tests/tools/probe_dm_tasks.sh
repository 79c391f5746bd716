#!/usr/bin/env bash
# corvant-probe dm with the program's tasks against corvant-dealer: rates
# flow once asked for, a server event after a scripted reply makes the
# trades and orders-history tasks ask again, system messages, a story and
# chat messages reach their views; the table caches (per login), the stores
# and the story are on disk afterwards; an offline run shows the cached
# tables at once, and a stored story is not asked for again.
set -euo pipefail
source "$(dirname "$0")/lib/dealer.sh" "$1"

cat > "$work/data.dealer" <<'DATA'
account 7 pw number=7 kind=2 access=0
instrument 3 GBP/USD pips=0.0001 bid=1.2650 ask=1.2654
instrument 7 AUD/USD pips=0.0001 bid=0.7000 ask=0.7003
instrument 12 NZD/USD pips=0.0001 bid=0.6000 ask=0.6003
push rates every=100
row 122 ID=5001 INSTRUMENT=3 SIDE=1 LOTS=1 OPENRATE=1.2
row 79 ID=701 INSTRUMENT=3 BUYSELL=B LOTS=1
row 3001 id=1 contents="Hello" time="2009-03-05 10:15:00"
row 22 params=12 Id=1 HdId=12 Body="Line one<br>Line two"
row 2003 b=11 nick=ann message=hello
query 3002 event=3
DATA

start_dealer "$work/data.dealer"
session=(--port "$port" --login 7 --password pw)
count() { grep -c "$1" "$work/dealer.log" || true; }

out=$("$probe" dm "${session[@]}" --dump <<'SCRIPT'
chat-user 77
subscribe 3,7,12
attach rates             # view 1
attach trades            # view 2
attach history from=2009-01-01 to=2009-01-31   # view 3
attach sysmsg            # view 4
attach story story=12    # view 5
attach chat room=5       # view 6
await 2 2                # the trades at start-up, then once more for the attach
await 3 1
await 4 1
await 5 1
await 6 1
await 1 3
send 3002                # answered, and followed by a trades event
await 2 3
await 3 2
sync
SCRIPT
)
grep -q '^view=1 msg=WM_USER+201 w=0 rows=3$' <<<"$out" || fail "rates: $out"
grep -q '^view=main msg=WM_USER+203 w=.* rows=-$' <<<"$out" || fail "the main window's new message: $out"
grep -q '^  2009-03-05 10:15 Hello$' <<<"$out" || fail "the message's text and time: $out"
grep -q '^view=4 msg=WM_USER+203 w=. rows=1$' <<<"$out" || fail "system messages: $out"
grep -q '^view=5 msg=WM_USER+202 w=12 rows=-$' <<<"$out" || fail "story: $out"
grep -q '^       Line two$' <<<"$out" || fail "story text: $out"
grep -q '^view=6 msg=WM_USER+206 w=. rows=1$' <<<"$out" || fail "chat: $out"
grep -q '^send 3002: status=0 records=0$' <<<"$out" || fail "send: $out"
[ "$(count 'query 122 with')" = 3 ] || fail "trades asked $(count 'query 122 with') times, not 3"
[ "$(count 'query 79 with')" = 2 ] || fail "history asked $(count 'query 79 with') times, not 2"
[ "$(count 'query 22 with')" = 1 ] || fail "story asked $(count 'query 22 with') times"
[ "$(count 'rates stream asked')" = 1 ] || fail "rates asked more than once"

cache="$CORVANT_HOME/CACHE"
for file in ACCOUNTS/7/TRADES.xml ACCOUNTS/7/HISTORY_20090101_20090131.xml SysMessages.xml N12.txt; do
  [ -f "$cache/$file" ] || fail "no $file: $(cd "$cache" && find . -type f)"
done
[ ! -e "$cache/TRADES.xml" ] || fail "a table cache outside the login's folder"

# Offline: the cached tables and the stored story at once, no traffic.
connections=$(count 'accepted')
out=$("$probe" dm --offline --login 7 <<'SCRIPT'
attach trades
attach history from=2009-01-01 to=2009-01-31
attach story story=12
sync
SCRIPT
)
grep -qx 'view=1 msg=WM_USER+210 w=1 rows=1' <<<"$out" || fail "offline trades: $out"
grep -qx 'view=2 msg=WM_USER+201 w=1 rows=1' <<<"$out" || fail "offline history: $out"
grep -qx 'view=3 msg=WM_USER+202 w=12 rows=-' <<<"$out" || fail "offline story: $out"
[ "$(count 'accepted')" = "$connections" ] || fail "the offline run connected"

out=$("$probe" dm --offline --login 8 <<<"attach trades
sync")
if grep -q '^view=1 ' <<<"$out"; then fail "another login saw login 7's trades: $out"; fi

# Online again: the story comes from its file.
"$probe" dm "${session[@]}" <<<"attach story story=12
await 1 1" > /dev/null
[ "$(count 'query 22 with')" = 1 ] || fail "the stored story was asked for again"
echo ok
