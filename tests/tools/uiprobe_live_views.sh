#!/usr/bin/env bash
# corvant-uiprobe view logged on to corvant-dealer: the position review is
# filled by the data manager's live task, and a stop change made from it
# goes to the server and comes back confirmed; so does a pending order's
# price change typed with a decimal comma, whose row then shows the new price.
# A position whose limit only one of its trades holds shows no limit, and
# its dialog says, from the live open trades, whose limit an empty «Лимит»
# removes.
set -euo pipefail
source "$(dirname "$0")/lib/dealer_uiprobe.sh" "$1"
cat > "$work/data.dealer" <<'DATA'
account 1001 s3cr3t number=123456 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853 lot=100000 margin=1000
balance 1001 100000
trade 1001 1 1 buy 1 1.0840 trail=20
pending 1001 501 1 buy 1 1.0700
instrument 2 GBP/USD pips=0.0001 bid=1.2500 ask=1.2503 lot=100000 margin=1000
trade 1001 5030 2 buy 1 1.2480 limit=1.2550
trade 1001 5034 2 buy 1 1.2490
DATA
start_dealer "$work/data.dealer"

out=$(kept "$uiprobe" view --type 8 --port "$port" --login 1001 --password s3cr3t \
      --do "wait 1500" --do "dblclick-cell 1,7" --do "press 1" --do "wait 1000" --dump)
expect "logon" "$out" '^logon: ok$'
expect "live row" "$out" $'^EUR\\|USD\tBUY\t100,000\t'
expect "stop dialog" "$out" '^dialog 172: 1024=20 1152=1 '
expect "stop query" "$out" '^query 124: 1\|20\.000000\|'
expect "confirmed" "$out" 'S/L изменен\.'
expect "attached" "$out" '^attached 1$'

out=$(kept "$uiprobe" view --type 8 --port "$port" --login 1001 --password s3cr3t \
      --do "wait 1500" --do "dblclick-cell 2,0" --do "press 2" --dump)
expect "no limit shown" "$out" $'^GBP\\|USD\tBUY\t200,000\t([^\t]*\t){6}\t'
expect "empty limit" "$out" '^dialog 172: 1024= 1152=0 1025= '
expect "what it removes" "$out" '^note: Поле «Лимит» пусто: «Применить» снимет лимиты сделок этой позиции \(№5030: 1\.2550\)\.$'

out=$(kept "$uiprobe" view --type 5 --port "$port" --login 1001 --password s3cr3t \
      --do "wait 1500" --do "dblclick-cell 1,1" --do "set 1004 1,0710" --do "press 1" --do "wait 2500" --dump)
expect "order dialog" "$out" '^dialog 169: 1070=501 1004=1\.0700 '
expect "order query" "$out" '^query 131: 501\|1\.0710\|'
expect "order confirmed" "$out" 'Ордер изменен\.'
# The server's change event brings the new price into the row.
expect "row refreshed" "$out" $'^123456\t501\tEUR\\|USD\tBUY\t100,000\t1\.071\t'
[ -n "$(log_value '/pending order 501 changed: price 1.0710,/p')" ] || fail "the dealer did not change order 501"

out=$(fails_cleanly "$uiprobe" view --type 8 --port "$port" --login 1001 --password wrong) || fail "a refused logon succeeded (or crashed)"
expect "refused" "$out" '^logon: refused$'
echo ok
