#!/usr/bin/env bash
# corvant-uiprobe view logged on to corvant-dealer, for the action views'
# other roads: a wrong pending price is refused before anything is sent, a
# pending order is cancelled and leaves the view, a trade's stop cell sends
# its change, the close of a trade opens the order window that settles it,
# a view-only login gets no dialog, and each answer of a stop change shows
# its own box; a change left unanswered says the stop may have been changed
# and asks the views' tables again.
set -euo pipefail
source "$(dirname "$0")/lib/dealer_uiprobe.sh" "$1"
# Login 1003's trades get scripted answers to their stop change (the
# parameters the dialog sends unchanged): -1, 0, 1, 2, 0.5 and silence.
answers=(-1 0 1 2 0.5)
{
  cat <<'DATA'
account 1001 s3cr3t number=123456 kind=2 access=0
account 1003 s3cr3t number=123458 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853 lot=100000 margin=1000
balance 1001 100000
trade 1001 1 1 buy 1 1.0840 trail=20
pending 1001 501 1 buy 1 1.0700
balance 1003 100000
DATA
  for i in 1 2 3 4 5 6; do
    echo "trade 1003 1$i 1 buy 1 1.0840 stop=1.0800"
    params="1$i|1.080000|0.000000|1998-05-22 00:00:00|0|1|0|0.000000"
    if [ "$i" -le 5 ]; then
      echo "row 129 params=\"$params\" Value=${answers[$((i - 1))]}"
    else
      echo "query 129 params=\"$params\" silent"
    fi
  done
} > "$work/data.dealer"
start_dealer "$work/data.dealer"
session=(--port "$port" --login 1001 --password s3cr3t)
run() {  # run OUT VIEW-ARGS...: one view session in the background
  local out=$1
  shift
  kept "$uiprobe" view "$@" --dump > "$work/$out" &
  pids+=($!)
}

# First round: nothing here changes what another run looks at.
pids=()
run zero --type 5 "${session[@]}" --do "wait 1000" --do "dblclick-cell 1,1" --do "set 1004 0" --do "press 1" \
    --do "wait 300"
run stop --type 4 "${session[@]}" --do "wait 1000" --do "dblclick-cell 1,13" --do "press 1" --do "wait 1000"
run viewonly --type 5 "${session[@]}" --mode 2 --do "wait 1000" --do "dblclick-cell 1,1"
for row in 1 2 3 4 5 6; do
  run "answer$row" --type 4 --port "$port" --login 1003 --password s3cr3t --answer-wait 500 \
      --do "wait 1000" --do "dblclick-cell $row,13" --do "press 1" --do "wait 1000"
done
wait "${pids[@]}"

out=$(cat "$work/zero")
expect "wrong price" "$out" '^box: .*\| Неверная цена в поле «Цена открытия»: «0»\. -> '
refuse "wrong price sent" "$out" '^query '
out=$(cat "$work/stop")
expect "stop dialog" "$out" '^dialog 172: 1024=20 1152=1 '
expect "stop query" "$out" '^query 129: 1\|20\.000000\|0\.000000\|1998-05-22 00:00:00\|2\|'
expect "stop changed" "$out" '^box: .*\| S/L изменен\. -> '
out=$(cat "$work/viewonly")
expect "view only" "$out" '^box: .*\| У Вас нет прав на заключение сделок -> '
refuse "view only dialog" "$out" '^dialog '
# Row R is trade 1R: -1, 0, 1, 2 and silence have their texts; 0.5 none.
texts=("С/Л не изменился! Рынок закрыт." "С/Л не изменился! Слишком близко к рынку."
       "S/L изменен частично! Слишком близко к рынку." "S/L изменен." ""
       "Ответ брокера не получен: С/Л мог быть изменен. Проверьте открытые позиции.")
for row in 1 2 3 4 5 6; do
  out=$(cat "$work/answer$row")
  expect "answer $row query" "$out" "^query 129: 1$row\\|"
  text=${texts[$((row - 1))]}
  if [ -n "$text" ]; then
    expect "answer $row" "$out" "^box: .*\\| ${text//./\\.} -> "
    [ "$(grep -c '^box: ' <<<"$out")" -eq 1 ] || fail "answer $row: more than one box: $out"
  else
    refuse "answer $row" "$out" '^box: '
  fi
  if [ "$row" -eq 6 ]; then
    expect "answer $row asks the tables again" "$out" '^tables: asked again$'
  else
    refuse "answer $row asks the tables again" "$out" '^tables: asked again$'
  fi
done

# Second round: the pending order is cancelled; the trade is closed through
# the order window its row opens. The views' tables are asked again after
# each answer: the waits leave that room on a loaded machine.
pids=()
run cancel --type 5 "${session[@]}" --do "wait 1000" --do "dblclick-cell 1,1" --do "press 1069" --do "wait 6000"
run close --type 4 "${session[@]}" --do "wait 1000" --do "dblclick-cell 1,5" --do "press 1007" --do "wait 6000"
wait "${pids[@]}"

out=$(cat "$work/cancel")
expect "cancel query" "$out" '^query 121: 501$'
expect "cancelled" "$out" '^box: .*\| Ордер отменен\. -> '
refuse "cancelled order shown" "$out" $'^123456\t501\t'
[ -n "$(log_value '/pending order 501 cancelled/p')" ] || fail "the dealer did not cancel order 501"

out=$(cat "$work/close")
expect "close order" "$out" '^order dialog: instrument=1 amount=100000 sell=1 close=1$'
refuse "closed trade shown" "$out" $'^123456\t1\tEUR'
out=$(kept "$probe" query 73 "${session[@]}")
expect "settled" "$out" 'Id = 1,.*Closeorderid = [1-9]'
out=$(kept "$probe" query 122 "${session[@]}")
expect "no open trade" "$out" '^table: TRADES, 0 rows$'
echo ok
