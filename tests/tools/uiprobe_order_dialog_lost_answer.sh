#!/usr/bin/env bash
# corvant-uiprobe order-dialog against corvant-dealer, the order's reply
# losing its header on the way: the window is fed the open trades as the
# terminal feeds them, finds the trade the dealer filled for it there, and
# names it as a candidate only (nothing proves a trade like the order's its
# own), its outcome left unknown. `idle` waits until the window tells it: at
# its time-out, which a lost answer does not shorten, so the order's is short.
set -euo pipefail
source "$(dirname "$0")/lib/dealer_uiprobe.sh" "$1"
cat > "$work/data.dealer" <<'DATA'
account 1001 s3cr3t number=123456 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853 lot=100000 margin=1000
balance 1001 100000
fault order drop
DATA
start_dealer "$work/data.dealer"

out=$(kept "$uiprobe" order-dialog --port "$port" --login 1001 --password s3cr3t --instrument 1 --answer-wait 30000 \
      --do "press 1006" --do "idle" --dump)
trade=$(log_value 's/^dealer: book of .*: order [0-9]* filled: buy 1 EUR\/USD at [0-9.]*, trade \([0-9]*\)$/\1/p')
[ -n "$trade" ] || fail "the dealer filled nothing"
grep -q 'the reply to command 11 its header dropped as scripted' "$work/dealer.log" || fail "the reply was not dropped"
expect "tables asked again" "$out" '^tables: asked again$'
expect "its trade, a candidate only" "$out" \
  "Ответ брокера не получен, но в открытых позициях появилась сделка N$trade того же инструмента, стороны и объема; Ваша ли она, неизвестно\. Проверьте открытые позиции\."
refuse "no fill told" "$out" 'Вы купили'
expect "outcome unknown" "$out" '^state: 5$'
[ "$(grep -c 'order [0-9]* filled' "$work/dealer.log")" -eq 1 ] || fail "not one order filled"
echo ok
