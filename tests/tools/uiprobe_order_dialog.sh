#!/usr/bin/env bash
# corvant-uiprobe order-dialog against corvant-dealer: after a requote on a
# sell only the sell side shows, with the offered price and the countdown;
# a view-only login opens no order window; without an instrument the
# choice stays open; a mistyped pending price is refused as typed; an order filled but answered after its time-out is told
# as an answer lost, the window final.
set -euo pipefail
source "$(dirname "$0")/lib/dealer_uiprobe.sh" "$1"
cat > "$work/data.dealer" <<'DATA'
account 1001 s3cr3t number=123456 kind=2 access=0
account 1002 look number=300 kind=2 access=2
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853 lot=100000 margin=1000
balance 1001 100000
deal requote price=1.0848
DATA
start_dealer "$work/data.dealer"
row() { printf '^%s\t[^\t]*\t[^\t]*\t-?[0-9]+\t-?[0-9]+\t[0-9]+\t[0-9]+\t%s\t%s\t' "$1" "$2" "$3"; }

out=$(kept "$uiprobe" order-dialog --port "$port" --login 1001 --password s3cr3t --instrument 1 --sell \
      --do "press 1007" --do "wait 1500" --dump)
expect "offered" "$out" '^state: 2$'
for id in 1006 1011 1110; do expect "$id hidden" "$out" "$(row $id 0 '[01]')"; done
expect "1113 shown" "$out" "$(row 1113 1 1)"
expect "1007 enabled" "$out" "$(row 1007 1 1)"
expect "offered price" "$out" $'^1010\tlabel\t1.0848\t'
expect "countdown" "$out" $'^1111\tlabel\tУ Вас есть 1?[0-9] сек. на принятие решения\t'
expect "instrument fixed" "$out" "$(row 102 1 0)"

out=$(kept "$uiprobe" order-dialog --port "$port" --login 1002 --password look --instrument 1)
expect "view only" "$out" '^box: .*У Вас нет прав на заключение сделок'
expect "view only" "$out" '^dialog: not opened$'

out=$(kept "$uiprobe" order-dialog --port "$port" --login 1001 --password s3cr3t --dump)
expect "open choice" "$out" $'^102\tcombo\tEUR\\|USD\t'
expect "open choice" "$out" "$(row 102 1 1)"
# The amount is set by its arrows and the x1/x5/x10 buttons and takes no
# typing: keys typed into it change nothing and send nothing; one lot
# (x1: 100000 units of a lot of 100000) goes to the dealer as 1 lot.
out=$(kept "$uiprobe" order-dialog --port "$port" --login 1001 --password s3cr3t --instrument 1 --dump)
read -r ax ay aw ah < <(awk -F'\t' '$1 == "1015" {print $4, $5, $6, $7}' <<<"$out")
[ -n "$ax" ] || fail "no amount field: $out"
expect "amount read-only look" "$out" $'^1015\tedit\t100000\t'
out=$(kept "$uiprobe" order-dialog --port "$port" --login 1001 --password s3cr3t --instrument 1 \
      --do "click $((ax + aw / 2)),$((ay + ah / 2))" --do "key Ctrl+A" --do "type abc" --do "key Backspace" --dump)
expect "typed keys change nothing" "$out" $'^1015\tedit\t100000\t'
expect "typed keys send nothing" "$out" '^state: 0$'
out=$(kept "$uiprobe" order-dialog --port "$port" --login 1001 --password s3cr3t --instrument 1 \
      --do "press 1020" --do "press 1019" --do "press 1006" --do "wait 500" --dump)
expect "one lot sent" "$(log_value '/order [0-9]* filled: buy/p')" 'filled: buy 1 EUR/USD'
[ "$(grep -c 'filled: buy' "$work/dealer.log")" -eq 1 ] || fail "not one order filled"
expect "one lot logged" "$out" 'В нем указано КУПИТЬ 100000 EUR за USD по 1\.08'
# A pending price typed with a letter O stays as typed and is refused with the
# box: nothing reaches the dealer; mended with a decimal comma, it goes.
out=$(kept "$uiprobe" order-dialog --port "$port" --login 1001 --password s3cr3t --instrument 1 --pending \
      --do "set 1004 1.O800" --do "press 1006" --do "wait 300" --dump)
expect "refused" "$out" '^box: .*Неверная цена в поле «Цена ордера»: «1\.O800»\.'
expect "kept as typed" "$out" $'^1004\tedit\t1\.O800\t'
expect "nothing sent" "$out" '^state: 0$'
grep -q 'pending order [0-9]* placed' "$work/dealer.log" && fail "a refused price reached the dealer"
out=$(kept "$uiprobe" order-dialog --port "$port" --login 1001 --password s3cr3t --instrument 1 --pending \
      --do "set 1004 1,0800" --do "press 1006" --do "wait 500" --dump)
expect "shown as typed, all its decimals" "$out" $'^1004\tedit\t1\.0800\t'
expect "placed" "$(log_value '/pending order [0-9]* placed/p')" 'placed: buy'

stop_dealer
cat > "$work/late.dealer" <<'DATA'
account 1001 s3cr3t number=123456 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853 lot=100000 margin=1000
balance 1001 100000
deal fill delay=3000
DATA
start_dealer "$work/late.dealer"
out=$(kept "$uiprobe" order-dialog --port "$port" --login 1001 --password s3cr3t --instrument 1 --answer-wait 500 \
      --do "press 1006" --do "wait 1500" --dump)
expect "lost answer" "$out" 'Ответ брокера не получен: ордер мог быть исполнен\. Проверьте открытые позиции и журнал ордеров\.'
expect "tables asked again" "$out" '^tables: asked again$'
expect "final" "$out" '^state: 5$'
expect "filled all the same" "$(log_value '/order [0-9]* filled: buy/p')" 'filled: buy 1 EUR/USD'
echo ok
