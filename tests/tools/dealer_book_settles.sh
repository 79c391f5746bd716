#!/usr/bin/env bash
# The local dealer's book settles what it is asked, and the probe's order
# road refuses what the windows refuse. Against corvant-dealer: a 2-lot buy
# with the instrument's commission shows the charge in the open trades and
# the account; closed one lot at a time it gives two settled rows of one lot
# and then no open trade, and the balance moves by the profit less the
# charge; a trade's levels change with the trailing flag its stop allows; a
# refused order carries its reason into the journal; a pending order changed
# from padded or comma texts is stored as a number, one changed to a price
# that is no number is not sent, and once cancelled it shows its done date
# in the orders journal.
set -euo pipefail
source "$(dirname "$0")/lib/dealer_uiprobe.sh" "$1"
cat > "$work/data.dealer" <<'DATA'
account 1001 s3cr3t number=123456 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853 lot=100000 margin=1000 comm=5
balance 1001 100000
DATA
start_dealer "$work/data.dealer"
session=(--port "$port" --login 1001 --password s3cr3t)
order() { kept "$probe" order "$@" "${session[@]}"; }
query() { kept "$probe" query "$1" "${session[@]}"; }

# A 2-lot buy: the lot is the account's (no --lot), the commission 5 a lot.
out=$(order send --instrument 1 --side buy --amount 200000)
id=$(sed -n 's/^order: status=10 id=\([0-9]*\) price=1.0853$/\1/p' <<<"$out")
[ -n "$id" ] || fail "2-lot buy: $out"
trade=$(order trade-id "$id" | sed -n 's/^result=\([0-9]*\)$/\1/p')
[ -n "$trade" ] || fail "no trade for order $id"
grep -q "order $id filled: buy 2 EUR/USD" "$work/dealer.log" || fail "the buy is not 2 lots"

trades=$(kept "$uiprobe" view --type 4 "${session[@]}" --do "wait 800" --dump)
expect "trade's commission" "$trades" $'^123456\t'"$trade"$'\tEUR\\|USD\tBUY\t200,000\t1\\.0853\t[0-9.]+\t-10 *\t0 *\t'
account=$(kept "$uiprobe" view --type 9 "${session[@]}" --do "wait 800" --dump)
expect "account's commission" "$account" $'^123456\t100000\t0 *\t0 *\t0 *\t0 *\t-10 *\t'

# A stop of 0,5 points with the trailing check: its whole part is 0, so it
# goes as a plain level.
out=$(order sl-trade "$trade" --stop 0,5 --trail 1)
grep -qx "query 129: $trade|0.500000|0.000000|1998-05-22 00:00:00|0|1|0|0.000000" <<<"$out" || fail "sl-trade: $out"

# Closed one lot at a time: the first close leaves one lot open under the
# same trade.
for left in 1 0; do
  out=$(order send --instrument 1 --side sell --amount 100000 --close "$trade")
  grep -q '^order: status=10 ' <<<"$out" || fail "closing one lot: $out"
  open=$(query 122)
  if [ "$left" = 1 ]; then
    grep -q "ID = $trade,.* LOTS = 1," <<<"$open" || fail "one lot should stay open: $open"
  else
    ! grep -q "ID = $trade," <<<"$open" || fail "the trade should be closed: $open"
  fi
done
settled=$(query 73)
[ "$(grep -c "Id = $trade,.* Lots = 1,.* Comm = 5\.00," <<<"$settled")" = 2 ] || fail "two settled lots: $settled"
# The balance moved by the two lots' profit less their commission.
want=$(sed -n 's/.* Pl = \(-\?[0-9.]*\),.*/\1/p' <<<"$settled" | awk '{ s += $1 } END { printf "%.2f", 100000 + s - 10 }')
grep -q "currbalance = $want," <<<"$(query 133)" || fail "balance after the closes, not $want: $(query 133)"

# More than the margin allows: refused, with its reason in the journal.
out=$(order send --instrument 1 --side buy --amount 20000000)
grep -q '^order: status=13 ' <<<"$out" || fail "a margin refusal: $out"
grep -q 'STATUS = Refused,.*REASON = Not enough margin,' <<<"$(query 79)" || fail "no reason: $(query 79)"

# A pending order: a price that is no number is not sent (the dialog's box,
# naming the field and what it holds); the limit cell's padding and a
# decimal comma are read as numbers.
out=$(order send --instrument 1 --side buy --pending --price 1,0700)
pending=$(sed -n 's/^order: status=1 id=\([0-9]*\) .*$/\1/p' <<<"$out")
[ -n "$pending" ] || fail "pending order: $out"
for price in abc 0 ""; do
  out=$(order change "$pending" --price "$price" || true)
  box="box: Неверная цена в поле «Цена открытия»: «$price»."
  [ -n "$price" ] || box="box: Неверная цена в поле «Цена открытия»: цена не указана."
  grep -qxF "$box" <<<"$out" && grep -qx 'sent: nothing' <<<"$out" || fail "change at '$price': $out"
done
out=$(order change "$pending" --price 1,0750 --limit "0   ")
grep -qx "query 131: $pending|1.0750||0|1998-05-22 00:00:00|0|1|0|0.000000" <<<"$out" || fail "change: $out"
grep -qx 'result=1' <<<"$out" || fail "change result: $out"
grep -q "Id = $pending,.*PRICE = 1\.0750," <<<"$(query 119)" || fail "the book's price: $(query 119)"
out=$(order send --instrument 1 --side buy --pending --price -1.5 || true)
grep -qxF 'box: Неверная цена в поле «Цена ордера»: «-1.5».' <<<"$out" || fail "pending at -1.5: $out"

out=$(order cancel "$pending")
grep -qx 'result=1' <<<"$out" || fail "cancel: $out"
journal=$(kept "$uiprobe" view --type 7 "${session[@]}" --do "wait 800" --dump)
day=$'[0-9]{2}/[0-9]{2}/20[0-9]{2}\t[0-9]{2}:[0-9]{2}:[0-9]{2}\t'
expect "cancelled with its done date" "$journal" $'^123456\t'"$pending"$'\t.*\tCancelled\t.*'"$day$day"
echo ok
