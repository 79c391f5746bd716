#!/usr/bin/env bash
# corvant-probe order and price: the order payload byte for byte, the price
# steps, prices that are no number refused, and an order road against corvant-dealer under a Russian locale
# (texts with decimal commas, numbers on the wire in the "C" format): a buy
# with a stop fills, the trade carries the stop, a stop change of the trade
# is sent as "%f" and changes it, the account state shows the margin; an
# order and a stop change answered too late are told as lost answers.
set -euo pipefail
source "$(dirname "$0")/lib/dealer.sh" "$1"

out=$("$probe" order encode --instrument 10 --side buy --price 1.2345 --amount 150000 --lot 100000)
want=0a000000018d976e1283c0f33f01000000000000000000f0bf000000000000f0bf000000000000000000208ce1400000000000010000000000000000
[[ "$out" == *"$want" ]] || fail "order encode: $out"
[ "${#out}" -eq $(( (20 + 60) * 2 )) ] || fail "order encode length: $out"
out=$("$probe" order encode --quote --instrument 10 --amount 150000 --lot 100000)
[ "${#out}" -eq $(( (20 + 43) * 2 )) ] || fail "quote encode length: $out"

step() { "$probe" price step "$1" "$2" | sed -n 's/^step: //p'; }
for c in "1.2345 up 1.2355" "1.2345 down 1.2335" "123.45 up 123.55" "2 up " "1.0009 up 1.0019" "0.8512 up 0.8522" \
         "9.9995 up 10.0005"; do
  read -r text dir want <<<"$c"
  got=$(step "$text" "$dir")
  [ "$got" = "${want:-}" ] || fail "price step $text $dir: '$got', not '${want:-}'"
done
out=$("$probe" price normalize " 1,23450 ")
grep -qx 'text: 1.2345' <<<"$out" && grep -qx 'scaled: 12345' <<<"$out" || fail "price normalize: $out"
# A price that is not wholly a number stays as typed, has no value, and the
# window refuses an order that uses it; nothing is encoded.
for text in 1.O800 1,08,20 abc -; do
  out=$("$probe" price normalize "$text") && fail "price normalize $text succeeded: $out"
  grep -qxF "text: $text" <<<"$out" && grep -qx 'scaled: none (not a number)' <<<"$out" || fail "price normalize $text: $out"
done
# The box names the field refused and quotes it.
while IFS='|' read -r fields box; do
  # shellcheck disable=SC2086
  out=$("$probe" order encode --instrument 10 --side buy --lot 100000 $fields) && \
    fail "order encode $fields succeeded: $out"
  grep -qxF "box: $box" <<<"$out" && grep -qx 'sent: nothing' <<<"$out" || fail "order encode $fields: $out"
done <<'CASES'
--pending --price 1.O800|Неверная цена в поле «Цена ордера»: «1.O800».
--pending --price 1,08,20|Неверная цена в поле «Цена ордера»: «1,08,20».
--price 1.2345 --stop abc|Неверная цена в поле «Стоп»: «abc».
--price 1.2345 --limit 1.O800|Неверная цена в поле «Лимит»: «1.O800».
--price 1.2345 --stop 1,0700 --inactive --activation 1..08|Неверная цена в поле «Активизировать»: «1..08».
CASES

if locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
  export LC_ALL=ru_RU.UTF-8
else
  echo "note: no ru_RU.UTF-8 locale here; the order road runs in the C locale"
fi

cat > "$work/data.dealer" <<'DATA'
account 1001 s3cr3t number=123456 kind=10 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853 lot=100000 margin=1000
balance 1001 100000
DATA
start_dealer "$work/data.dealer"
session=(--port "$port" --login 1001 --password s3cr3t)

out=$("$probe" order send "${session[@]}" --instrument 1 --side buy --price 1,0853 --amount 100000 --lot 100000 \
      --stop 1,0800)
order=$(sed -n 's/^order: status=10 id=\([0-9]*\) price=1.0853$/\1/p' <<<"$out")
[ -n "$order" ] || fail "order send: $out"
out=$("$probe" query 122 "${session[@]}")
grep -q 'STOP = 1\.0800,' <<<"$out" || fail "query 122: $out"

out=$("$probe" order trade-id "$order" "${session[@]}")
trade=$(sed -n 's/^result=\([0-9]*\)$/\1/p' <<<"$out")
[ -n "$trade" ] || fail "order trade-id: $out"
out=$("$probe" order sl-trade "$trade" --stop 1,0790 "${session[@]}")
grep -qx "query 129: $trade|1.079000|0.000000|1998-05-22 00:00:00|0|1|0|0.000000" <<<"$out" || fail "sl-trade: $out"
grep -qx 'result=2' <<<"$out" || fail "sl-trade result: $out"
out=$("$probe" query 122 "${session[@]}")
grep -q 'STOP = 1\.0790,' <<<"$out" || fail "query 122 after the change: $out"

out=$("$probe" query 133 "${session[@]}")
grep -q 'usedmargin = 1000\.00' <<<"$out" || fail "query 133: $out"
grep -q "book of '1001': order $order filled" "$work/dealer.log" || fail "the fill is not in the dealer's log"

out=$("$probe" order cancel 424242 "${session[@]}")
grep -qx 'query 121: 424242' <<<"$out" && grep -qx 'result=2' <<<"$out" || fail "cancel: $out"

# An automatic strategy order: two strategy lots on a tenfold account trade
# 20 lots, the trade is bound to the strategy order, the chart window hears.
out=$("$probe" order strategy buy --instrument 1 --qty 2 --auto "${session[@]}")
grep -q '^registry: strategy order 2 -> trade [0-9]*$' <<<"$out" || fail "order strategy: $out"
grep -qx 'sent: WM_USER+225 x 1' <<<"$out" || fail "order strategy message: $out"
grep -q "book of '1001': order [0-9]* filled: buy 20 EUR/USD" "$work/dealer.log" || fail "no 20-lot fill in the log"

# Without --lot the order window's lots: the wire counts the instrument's
# lots, and the amount the window starts with is the account's lot, ten of
# them on a tenfold account.
for c in "-:10" "100000:1" "1000000:10"; do
  amount=${c%%:*} lots=${c##*:}
  args=()
  [ "$amount" = - ] || args=(--amount "$amount")
  out=$("$probe" order send "${session[@]}" --instrument 1 --side buy --price 1,0853 "${args[@]}")
  id=$(sed -n 's/^order: status=10 id=\([0-9]*\) .*$/\1/p' <<<"$out")
  [ -n "$id" ] || fail "order send of $amount: $out"
  grep -q "book of '1001': order $id filled: buy $lots EUR/USD" "$work/dealer.log" || \
    fail "an amount of $amount is not $lots lots: $(grep "order $id " "$work/dealer.log")"
done

# Answers held past the requests' time-out: the dealer did the work, the
# probe tells the answer lost and what the trader reads of it.
stop_dealer
cat > "$work/late.dealer" <<'DATA'
account 1001 s3cr3t number=123456 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853 lot=100000 margin=1000
balance 1001 100000
trade 1001 5001 1 buy 1 1.0800
deal fill delay=2000
fault 129 delay=2000
DATA
start_dealer "$work/late.dealer"
session=(--port "$port" --login 1001 --password s3cr3t)
out=$("$probe" order send "${session[@]}" --instrument 1 --side buy --price 1.0853 --lot 100000 --wait 500) && \
  fail "a lost answer exited 0: $out"
grep -qx 'outcome: unknown' <<<"$out" || fail "late order outcome: $out"
grep -qx 'told: Ответ брокера не получен: ордер мог быть исполнен. Проверьте открытые позиции и журнал ордеров.' \
  <<<"$out" || fail "late order text: $out"
[ -n "$(log_value '/order [0-9]* filled/p')" ] || fail "the late order was not filled"
out=$("$probe" order sl-trade 5001 --stop 1.07 "${session[@]}" --wait 500) && fail "a lost answer exited 0: $out"
grep -qx 'outcome: unknown' <<<"$out" || fail "late change outcome: $out"
grep -qx 'told: Ответ брокера не получен: С/Л мог быть изменен. Проверьте открытые позиции.' <<<"$out" || \
  fail "late change text: $out"
out=$("$probe" order sl-trade 5001 --stop 1.06 "${session[@]}")
grep -qx 'outcome: answer' <<<"$out" && grep -qx 'told: S/L изменен.' <<<"$out" || fail "answered change: $out"
echo ok
